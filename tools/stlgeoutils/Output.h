// What the tool prints for a checked file: one line of text, or one JSON
// object on one line.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
#define QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H

#include <string>

#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// "PATH: single body, 12 triangles (0.01 ms)" or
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
// order.
std::string ResultJson(const CheckResult& result);

// {"path": PATH, "error": WHAT}; `message` is the whole error line, whose
// "PATH: " prefix is dropped.
std::string ErrorJson(const std::string& path, const std::string& message);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
