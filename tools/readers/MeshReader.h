// Reading mesh files: STL (binary and ASCII), OBJ, OFF and PLY, told apart
// by their content, with the file name's extension only as a hint.
#ifndef QSTLGEO_TOOLS_READERS_MESHREADER_H
#define QSTLGEO_TOOLS_READERS_MESHREADER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "readers/MeshData.h"

namespace stlgeo {

// The whole file ("-": standard input), read and parsed in one pass. Throws ReadError, whose
// message names `path`, for every file that cannot be read or is not a mesh
// of at least one triangle.
MeshData ReadMeshFile(const std::string& path);

// The same on bytes in memory; `name` is used in messages and for its
// extension. Reads nothing outside [data, data + size).
MeshData ReadMeshBytes(std::string_view name, const char* data, std::size_t size);

// The format the bytes would be read as; throws ReadError when none fits.
MeshFormat DetectFormat(std::string_view name, const char* data, std::size_t size);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_MESHREADER_H
