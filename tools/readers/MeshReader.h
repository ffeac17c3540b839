// Reading mesh files: STL (binary and ASCII), OBJ, OFF and PLY, and the
// formats of several objects, 3MF, AMF and glTF (.gltf and .glb), told apart
// by their content, with the file name's extension only as a hint.
#ifndef QSTLGEO_TOOLS_READERS_MESHREADER_H
#define QSTLGEO_TOOLS_READERS_MESHREADER_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/MeshData.h"

namespace stlgeo {

// The whole file ("-": standard input), read and parsed in one pass. Throws ReadError, whose
// message names `path`, for every file that cannot be read or is not a mesh
// of at least one triangle. A file of several objects comes as one mesh of
// all their triangles, each object's vertices numbered after the last's.
MeshData ReadMeshFile(const std::string& path);

// The same on bytes in memory; `name` is used in messages and for its
// extension. Reads nothing outside [data, data + size).
MeshData ReadMeshBytes(std::string_view name, const char* data, std::size_t size);

// Called with a path relative to the glTF file's directory (never absolute,
// never with ".."): the bytes of a side-car buffer, or throws ReadError.
using SidecarLoader = std::function<std::vector<unsigned char>(const std::string& path)>;

// Every object of the file with triangles, in the file's order: one object
// without name or id for the single-mesh formats. Side-car buffers of a
// glTF file are read next to it (none for standard input). Throws
// ReadError as ReadMeshFile does, and for a file of no object with
// triangles.
std::vector<MeshObject> ReadMeshObjects(const std::string& path);

// The same on bytes in memory; `sidecars` null reads no side-car buffer.
std::vector<MeshObject> ReadMeshObjectsBytes(std::string_view name, const char* data, std::size_t size,
                                             const SidecarLoader* sidecars = nullptr);

// Whether the name's extension is one of a format of several objects
// (.3mf, .amf, .gltf, .glb, any case): a hint for callers that name their
// output before the file is read.
bool NamesObjectFormat(std::string_view name);

// The format the bytes would be read as; throws ReadError when none fits.
MeshFormat DetectFormat(std::string_view name, const char* data, std::size_t size);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_MESHREADER_H
