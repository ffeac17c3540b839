// MeshData: what a mesh file reader hands to the tool, and the error it
// throws when a file cannot be read.
#ifndef QSTLGEO_TOOLS_READERS_MESHDATA_H
#define QSTLGEO_TOOLS_READERS_MESHDATA_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuelvarSTLGeoutils.h"

namespace stlgeo {

enum class MeshFormat : std::uint8_t {
  StlBinary,
  StlAscii,
  Obj,
  Off,
  PlyAscii,
  PlyBinaryLittle,
  PlyBinaryBig,
  // Formats of several named objects, each an indexed mesh.
  ThreeMf,
  Amf,
  AmfZip,
  Gltf,
  Glb,
};

// Whether files of the format hold objects, each checked on its own.
constexpr bool HoldsObjects(MeshFormat format) noexcept { return format >= MeshFormat::ThreeMf; }

// Short lower-case name, as printed in JSON ("stl-binary", "ply-ascii", ...).
const char* FormatName(MeshFormat format) noexcept;

// A soup call passes nine doubles per triangle in one unsigned 32-bit count.
constexpr std::uint64_t kMaxSoupTri3s = 0xFFFFFFFFull / 9;
// An indexed call may make 3T distinct nodes and edges, and the mesh numbers
// them with signed 32-bit ids counted from 1.
constexpr std::uint64_t kMaxIndexedTri3s = QuelvarSTLGeoUtils::kMaxIndexedTri3s;

// STL files fill `soup`; the indexed formats fill `indices` (0-based, into
// `positions`) and `positions`, with polygons split into a fan.
struct MeshData {
  MeshFormat format = MeshFormat::StlBinary;
  std::vector<double> soup;           // nine per triangle
  std::vector<std::int32_t> indices;  // three per triangle
  std::vector<double> positions;      // three per vertex

  bool Indexed() const noexcept {
    return format != MeshFormat::StlBinary && format != MeshFormat::StlAscii;
  }
  std::uint64_t Tri3Count() const noexcept {
    return Indexed() ? indices.size() / 3 : soup.size() / 9;
  }
};

// One object of a file: the whole mesh of a single-mesh format (no name, no
// id), or one of the objects of a 3MF, AMF or glTF file.
struct MeshObject {
  std::string name;  // as the file names it; may be empty
  std::string id;    // 3MF and AMF: its id attribute; glTF: the mesh's index
  MeshData mesh;

  // The name, or without one the id.
  const std::string& Label() const noexcept { return name.empty() ? id : name; }
};

// What kind of failure ended the check of a file, as its error row names it
// ("class"): the file could not be read (io), is no mesh file this tool
// reads or is damaged (format), is past a limit of the library or of this
// tool (limit), or needed more memory than there was (memory). A batch run
// adds the check that ended with its process (crashed) or did not end in
// time (timeout).
enum class ErrorClass : std::uint8_t { Io, Format, Limit, Memory, Timeout, Crashed };

// "io", "format", "limit", "memory", "timeout", "crashed".
const char* ErrorClassName(ErrorClass kind) noexcept;

// what() is the whole line the tool prints after "stlgeoutils: ":
// "FILE: what is wrong" or "FILE: line N: what is wrong". Name() and
// Detail() are its two halves, so that the name can be shown quoted.
class ReadError : public std::runtime_error {
 public:
  ReadError(std::string_view name, const std::string& detail, ErrorClass kind = ErrorClass::Format,
            int systemError = 0)
      : std::runtime_error(std::string(name) + ": " + detail),
        name_(name),
        detail_(detail),
        class_(kind),
        errno_(systemError) {}

  const std::string& Name() const noexcept { return name_; }
  const std::string& Detail() const noexcept { return detail_; }
  ErrorClass Class() const noexcept { return class_; }
  // The errno of an io error that the system gave (0: none), so that a
  // caller can name it as its own (Python's OSError subclasses).
  int Errno() const noexcept { return errno_; }

 private:
  std::string name_;
  std::string detail_;
  ErrorClass class_;
  int errno_;
};

[[noreturn]] void Fail(std::string_view name, const std::string& what, ErrorClass kind = ErrorClass::Format);
// The system's refusal: io, strerror(systemError) as the detail.
[[noreturn]] void FailErrno(std::string_view name, int systemError);
[[noreturn]] void FailAt(std::string_view name, std::uint64_t line, const std::string& what,
                         ErrorClass kind = ErrorClass::Format);

// A token as it appears in an error message: quoted, at most 32 characters,
// bytes outside printable ASCII as \xNN.
std::string Quoted(std::string_view token);

// The soup of an indexed mesh, for calls where equal positions should merge.
// Throws ReadError (naming `name`) when the soup would exceed kMaxSoupTri3s.
std::vector<double> SoupFromIndexed(const MeshData& mesh, std::string_view name);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_MESHDATA_H
