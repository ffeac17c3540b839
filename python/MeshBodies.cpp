#include "MeshBodies.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "mesh/gmTriangleMesh.h"
#include "readers/MeshData.h"
#include "stlgeoutils/BodyTable.h"

namespace stlgeo_python {

namespace {

using Id = std::int32_t;

// The distinct triangle of each input triangle. The first occurrences are
// known from the table; a repeat is found again in the mesh, which then adds
// nothing. The mesh is the table's own, held for this call alone: finding
// entities in it changes no record the table was made from.
template <class Nodes>
std::vector<Id> Tri3OfInput(const gmTriangleMesh& built, const std::vector<std::uint32_t>& firstInput,
                            std::int64_t tri3s, Nodes nodes) {
  std::vector<Id> ids(static_cast<std::size_t>(tri3s), 0);
  for (std::size_t t = 1; t < firstInput.size(); ++t) ids[firstInput[t]] = static_cast<Id>(t);
  if (built.Tri3Count() == tri3s) return ids;
  gmTriangleMesh& mesh = const_cast<gmTriangleMesh&>(built);
  for (std::int64_t i = 0; i < tri3s; ++i) {
    if (ids[static_cast<std::size_t>(i)] != 0) continue;
    Id n[3];
    nodes(mesh, i, n);
    ids[static_cast<std::size_t>(i)] = mesh.FindOrAddTri3(n[0], n[1], n[2]).id;
  }
  return ids;
}

template <class Nodes>
MeshBodies Label(stlgeo::BodyCount&& count, std::int64_t tri3s, Nodes nodes) {
  MeshBodies bodies;
  bodies.openEdges = count.edges.open;
  bodies.nonmanifoldEdges = count.edges.nonmanifold;
  for (const stlgeo::BodyRow& from : count.rows) {
    BodyRow row;
    row.triangles = from.triangles;
    row.firstTriangle = static_cast<std::int64_t>(from.firstTriangle);
    for (int d = 0; d < 3; ++d) {
      row.bboxMin[d] = from.min[static_cast<std::size_t>(d)];
      row.bboxMax[d] = from.max[static_cast<std::size_t>(d)];
    }
    row.area = from.area;
    row.closed = from.closed;
    row.volume = from.volume;
    row.openEdges = from.edges.open;
    row.nonmanifoldEdges = from.edges.nonmanifold;
    bodies.rows.push_back(row);
  }
  // AllocTables refuses only an empty mesh, which the module never passes.
  if (!count.mesh) throw std::logic_error("no body mesh");
  const stlgeo::BodyMesh& ranked = *count.mesh;
  std::vector<Id> index(static_cast<std::size_t>(ranked.Mesh().Tri3Count()) + 1, -1);
  for (std::size_t rank = 1; rank <= ranked.Bodies(); ++rank) {
    for (const Id* t = ranked.BodyBegin(rank); t != ranked.BodyEnd(rank); ++t) {
      index[static_cast<std::size_t>(*t)] = static_cast<Id>(rank - 1);
    }
  }
  const std::vector<Id> ids = Tri3OfInput(ranked.Mesh(), count.firstInput, tri3s, nodes);
  bodies.labels.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) bodies.labels[i] = index[static_cast<std::size_t>(ids[i])];
  return bodies;
}

}  // namespace

// The table is the tool's own (`check --bodies`), made from copies of the
// arrays, as the tool makes it from what it read.
MeshBodies SoupBodies(const double* xyz, std::int64_t tri3s) {
  stlgeo::MeshData data;
  data.format = stlgeo::MeshFormat::StlBinary;
  data.soup.assign(xyz, xyz + 9 * tri3s);
  stlgeo::BodyCount count = stlgeo::CountBodies(data, true, stlgeo::BodyDetail::Mesh);
  return Label(std::move(count), tri3s, [&](gmTriangleMesh& mesh, std::int64_t i, Id n[3]) {
    for (int k = 0; k < 3; ++k) n[k] = mesh.FindOrAddNode(data.soup.data() + 9 * i + 3 * k).id;
  });
}

MeshBodies IndexedBodies(const double* vertices, std::int64_t vertexCount,
                         const std::int32_t* faces, std::int64_t tri3s) {
  stlgeo::MeshData data;
  data.format = stlgeo::MeshFormat::Obj;
  data.indices.assign(faces, faces + 3 * tri3s);
  // Checked on the copy, not only by the caller: the arrays are read with
  // the interpreter unlocked, and another thread may write to them.
  for (std::size_t k = 0; k < data.indices.size(); ++k) {
    const std::int32_t v = data.indices[k];
    if (v < 0 || v >= vertexCount) {
      throw FaceIndexError("face " + std::to_string(k / 3) + " has the vertex index " + std::to_string(v) +
                           ", outside 0 .. " + std::to_string(vertexCount - 1));
    }
  }
  data.positions.assign(vertices, vertices + 3 * vertexCount);
  stlgeo::BodyCount count = stlgeo::CountBodies(data, false, stlgeo::BodyDetail::Mesh);
  return Label(std::move(count), tri3s, [&](gmTriangleMesh&, std::int64_t i, Id n[3]) {
    for (int k = 0; k < 3; ++k) n[k] = data.indices[static_cast<std::size_t>(3 * i + k)];
  });
}

}  // namespace stlgeo_python
