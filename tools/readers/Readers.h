// The format readers behind ReadMeshBytes, one file each. Each fills `out`
// (format included) or throws ReadError naming `in.name`.
#ifndef QSTLGEO_TOOLS_READERS_READERS_H
#define QSTLGEO_TOOLS_READERS_READERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "readers/MeshData.h"
#include "readers/MeshReader.h"

namespace stlgeo {

struct ReaderInput {
  std::string_view name;  // for messages
  const char* data;
  std::size_t size;
};

void ReadStlBinary(const ReaderInput& in, MeshData& out);
// Throws when a binary STL of `count` triangles is more than a soup call
// can carry.
void RefuseStlCount(std::string_view name, std::uint64_t count);
void ReadStlAscii(const ReaderInput& in, MeshData& out);
void ReadObj(const ReaderInput& in, MeshData& out);
void ReadOff(const ReaderInput& in, MeshData& out);
void ReadPly(const ReaderInput& in, MeshData& out);

// The formats of several objects append each object with triangles to
// `objects`, in the file's order.
void ReadThreeMf(const ReaderInput& in, std::vector<MeshObject>& objects);
void ReadAmf(const ReaderInput& in, std::vector<MeshObject>& objects);  // plain or zipped
// A glTF file's side-car buffers come from `sidecars` (null: none can be
// read), called with a relative path below the file's own directory only.
void ReadGltf(const ReaderInput& in, const SidecarLoader* sidecars, std::vector<MeshObject>& objects);
bool LooksLikeGlb(std::string_view bytes) noexcept;

// Appends the fan (c0, ci, ci+1) of a polygon of n >= 3 corners; throws
// when the mesh would pass kMaxIndexedTri3s. `line` 0 means no line.
void AddFan(std::vector<std::int32_t>& indices, const std::int32_t* corners, std::size_t n,
            std::string_view name, std::uint64_t line);

// a * b + c, saturating at UINT64_MAX: size checks on untrusted counts.
std::uint64_t MulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c) noexcept;

// Whether a file of `size` bytes whose first 84 bytes are `head` is a binary
// STL as DetectFormat decides: no PLY magic (after a UTF-8 byte order mark),
// and 84 bytes and 50 a triangle of the header's count.
bool IsBinaryStlHead(std::string_view head, std::uint64_t size);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_READERS_H
