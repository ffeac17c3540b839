// What the tool prints for a checked file: one line of text, or one JSON
// object on one line. A path is printed so that one file stays one line and
// two files never print alike (see TextPath and JsonString).
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
#define QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "readers/MeshData.h"
#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// The result's name: "PATH", or for an object of a file of several "PATH
// [object 'NAME']" (the name quoted as TextPath quotes) or, without a name,
// "PATH [object ID]" (quoted unless all digits).
std::string ResultName(const CheckResult& result);

// "NAME: single body, 12 triangles (0.01 ms)" or
// "PATH: not a single body: 2 bodies, 24 triangles, 12 not reached from the
// first, largest body 12 (0.02 ms)", then "; report OUT" when one was written.
// A mesh with non-manifold edges ends with a hint that they join their
// triangles: "; 3 non-manifold edges join all their triangles, where edge
// pairing would not". An indexed mesh that --merge-positions would count
// differently says so: "; vertices repeat positions: --merge-positions would
// give 1 body".
std::string ResultLine(const CheckResult& result);

// The body table under the result line, one line per body, largest first:
// "  body 1: 12 triangles from triangle 1, box (0, 0, 0) to (1, 1, 1),
// area 6, volume 1, 0 open edges, 0 non-manifold edges"; "open" stands for
// the volume of a body with an open or non-manifold edge. Each line ends in
// a newline; empty without a table.
std::string BodyLines(const CheckResult& result);

// With a body table, "body_list" holds one object per body in the table's
// order. An object of a file of several adds "object" after "path": its
// name, or without one its id (a number when all digits).
std::string ResultJson(const CheckResult& result);

// One body of the table as "body_list" holds it: triangles,
// first_triangle, bbox, area, volume (null when open), open_edges,
// nonmanifold_edges.
nlohmann::ordered_json BodyJson(const BodyRow& row);

// "NAME: what is wrong", the name as TextPath shows it.
std::string ErrorLine(const ReadError& error);

// {"path": PATH, "error": WHAT, "class": CLASS}; WHAT drops the error's
// name when it is PATH, CLASS is ErrorClassName of the error's class.
std::string ErrorJson(const std::string& path, const ReadError& error);

// A path as text output shows it: as it is, unless it holds a control
// character (see ControlLength) or starts with a single quote. Then it is
// put in single quotes with C escapes: \n \t \r \\ \' and \xNN for each
// byte of any other control character.
std::string TextPath(std::string_view path);

// The bytes of the control character at text[i], or 0 when there is none:
// C0 (bytes 0x00-0x1F), DEL, C1 as UTF-8 (U+0080-U+009F, C2 80 to C2 9F),
// and a byte 0x80-0x9F that is not part of valid UTF-8 (C1 itself in an
// 8-bit locale). A terminal acts on any of them.
// Step from character to character with CharacterLength.
std::size_t ControlLength(std::string_view text, std::size_t i);

// The bytes from text[i] to the next character: one well-formed UTF-8
// sequence, or one byte that is not part of one. Stepping by it never lands
// inside a sequence, whose continuation bytes (0x80-0xBF) would pass for C1.
std::size_t CharacterLength(std::string_view text, std::size_t i);

// A JSON string of any bytes, lossless: valid UTF-8 passes as it is (with
// JSON's escapes for '"', '\' and control characters); each byte that is
// not part of valid UTF-8 becomes "\udcNN", the lone low surrogate U+DC00 +
// the byte (the surrogateescape scheme; valid UTF-8 never holds a
// surrogate, so no two byte strings give the same JSON).
std::string JsonString(std::string_view bytes);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
