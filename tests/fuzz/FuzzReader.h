// What every reader target checks on its bytes, once through its reader
// alone and once the way the tool reads a file (ReadMeshBytes: format told
// by content, the extension a hint, no triangles refused). Each either
// throws ReadError with one line that names the file, or hands over a mesh
// that the library can take as it is: within the count limits, every index
// naming a vertex, and from ReadMeshBytes at least one triangle. A mesh with
// triangles then goes through the library and its answer is held to the
// reference model, so that reader output of every shape reaches the entry
// points too. Anything else (another exception, a
// crash, a sanitizer report, an allocation beyond libFuzzer's limit for an
// enormous declared count) is a finding.
#ifndef QSTLGEO_TESTS_FUZZ_FUZZREADER_H
#define QSTLGEO_TESTS_FUZZ_FUZZREADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "QuelvarSTLGeoutils.h"
#include "ReferenceMesh.h"
#include "readers/MeshData.h"
#include "readers/MeshReader.h"
#include "readers/Readers.h"

namespace qstlgeo_fuzz {

using ReaderFunction = void (*)(const stlgeo::ReaderInput&, stlgeo::MeshData&);

inline void CheckMesh(const stlgeo::MeshData& mesh) {
  const std::uint64_t tri3s = mesh.Tri3Count();
  if (!mesh.Indexed()) {
    if (mesh.soup.size() % 9 != 0 || tri3s > stlgeo::kMaxSoupTri3s || !mesh.indices.empty()) {
      Finding("reader", "soup of " + std::to_string(mesh.soup.size()) + " doubles");
    }
    std::vector<double> soup = mesh.soup;
    const bool answer =
        QuelvarSTLGeoUtils::IsSingleBody(static_cast<std::uint32_t>(soup.size()), soup.data());
    if (answer != qstlgeo::reference::ReferenceMesh::FromSoup(soup.data(), soup.size()).Answer()) {
      Finding("IsSingleBody on a read soup differs from the reference", "");
    }
    return;
  }
  if (mesh.indices.size() % 3 != 0 || mesh.positions.size() % 3 != 0 ||
      tri3s > stlgeo::kMaxIndexedTri3s || !mesh.soup.empty()) {
    Finding("reader", std::to_string(mesh.indices.size()) + " indices, " +
                          std::to_string(mesh.positions.size()) + " coordinates");
  }
  const std::size_t vertices = mesh.positions.size() / 3;
  for (std::int32_t index : mesh.indices) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertices) {
      Finding("reader", "index " + std::to_string(index) + " of " + std::to_string(vertices) +
                            " vertices");
    }
  }
  std::vector<std::int32_t> indices = mesh.indices;
  const bool answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(
      static_cast<std::uint32_t>(tri3s), indices.data());
  if (answer != qstlgeo::reference::ReferenceMesh::FromIndices(indices.data(), tri3s).Answer()) {
    Finding("IsSingleBodyQuick on read indices differs from the reference", "");
  }
}

inline void CheckError(const stlgeo::ReadError& e, std::string_view name) {
  const std::string what = e.what();
  const std::string prefix = std::string(name) + ": ";
  if (what.compare(0, prefix.size(), prefix) != 0 || what.size() == prefix.size() ||
      what.find_first_of("\r\n") != std::string::npos) {
    Finding("error message is not one line naming the file", "[" + what + "]");
  }
}

inline int FuzzReader(ReaderFunction read, std::string_view name, const std::uint8_t* data,
                      std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  try {
    stlgeo::MeshData mesh;
    read({name, bytes, size}, mesh);
    if (mesh.Tri3Count() > 0) CheckMesh(mesh);
  } catch (const stlgeo::ReadError& e) {
    CheckError(e, name);
  }
  try {
    const stlgeo::MeshData mesh = stlgeo::ReadMeshBytes(name, bytes, size);
    if (mesh.Tri3Count() == 0) Finding("ReadMeshBytes", "a mesh without triangles was accepted");
    CheckMesh(mesh);
  } catch (const stlgeo::ReadError& e) {
    CheckError(e, name);
  }
  return 0;
}

using ObjectReaderFunction = void (*)(const stlgeo::ReaderInput&, std::vector<stlgeo::MeshObject>&);

// The same for the readers of several objects: each object read must be a
// mesh with triangles that the library can take, and so must the mesh that
// ReadMeshBytes makes of them all.
inline int FuzzObjectReader(ObjectReaderFunction read, std::string_view name, const std::uint8_t* data,
                            std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  try {
    std::vector<stlgeo::MeshObject> objects;
    read({name, bytes, size}, objects);
    for (const stlgeo::MeshObject& object : objects) {
      if (object.mesh.Tri3Count() == 0) Finding("object reader", "an object without triangles");
      CheckMesh(object.mesh);
    }
  } catch (const stlgeo::ReadError& e) {
    CheckError(e, name);
  }
  try {
    const stlgeo::MeshData mesh = stlgeo::ReadMeshBytes(name, bytes, size);
    if (mesh.Tri3Count() == 0) Finding("ReadMeshBytes", "a mesh without triangles was accepted");
    CheckMesh(mesh);
  } catch (const stlgeo::ReadError& e) {
    CheckError(e, name);
  }
  return 0;
}

}  // namespace qstlgeo_fuzz

#endif  // QSTLGEO_TESTS_FUZZ_FUZZREADER_H
