#include "MeshBodies.h"

#include <cstring>

#include "api/gmEntryPoint.h"
#include "mesh/gmArena.h"
#include "mesh/gmPositionWeld.h"

namespace stlgeo_python {

namespace {

// The road of the calls, without their messages: the table is no call of
// the library's. The arrays are read as the calls read them, without a
// copy: with the interpreter unlocked another thread may write to them,
// which the road bounds.
MeshBodies Describe(const gmMeshInput& input) {
  gmBodies bodies(input, gmDetail::kTables, gmEntryPoint::CallSeed(gmPlatform::ReadCounter()));
  bodies.Describe();
  MeshBodies out;
  out.openEdges = static_cast<std::int64_t>(bodies.Edges().open);
  out.nonmanifoldEdges = static_cast<std::int64_t>(bodies.Edges().nonmanifold);
  for (const gmBodyFacts& facts : bodies.Facts()) {
    BodyRow row;
    row.triangles = facts.tri3s;
    row.firstTriangle = std::int64_t{facts.first} + 1;
    for (int d = 0; d < 3; ++d) {
      row.bboxMin[d] = facts.min[d];
      row.bboxMax[d] = facts.max[d];
    }
    row.area = facts.area;
    row.closed = facts.Closed();
    row.volume = facts.volume;
    row.openEdges = static_cast<std::int64_t>(facts.edges.open);
    row.nonmanifoldEdges = static_cast<std::int64_t>(facts.edges.nonmanifold);
    out.rows.push_back(row);
  }
  out.labels.resize(bodies.Tri3s());
  for (std::size_t t = 0; t < bodies.Tri3s(); ++t) out.labels[t] = static_cast<std::int32_t>(bodies.BodyOf(t));
  return out;
}

}  // namespace

MeshBodies SoupBodies(const double* xyz, std::int64_t tri3s) {
  gmMeshInput input;
  input.tri3s = static_cast<std::size_t>(tri3s);
  input.xyz = xyz;
  return Describe(input);
}

MeshBodies IndexedBodies(const double* vertices, std::int64_t vertexCount,
                         const std::int32_t* faces, std::int64_t tri3s) {
  gmMeshInput input;
  input.tri3s = static_cast<std::size_t>(tri3s);
  input.indices = faces;
  input.vertices = vertices;
  input.vertexCount = static_cast<std::size_t>(vertexCount);
  return Describe(input);
}

WeldedSoup WeldSoup(const double* xyz, std::int64_t tri3s) {
  const auto cornerCount = static_cast<std::size_t>(3 * tri3s);
  // The slots from the heap (an empty arena), sized for a closed mesh as
  // the calls size them; the weld grows past that.
  gmArena none;
  gmPositionWeld weld(static_cast<std::size_t>(tri3s) / 2 + 8, cornerCount, gmHashFactors(gmEntryPoint::CallSeed(gmPlatform::ReadCounter())),
                      none);
  WeldedSoup out;
  out.faces.resize(cornerCount);
  // Ids are below the corner count, which a soup the library takes keeps
  // below 2^31: they are int32 faces as they are.
  static_assert(sizeof(std::int32_t) == sizeof(std::uint32_t), "ids and faces share their layout");
  weld.FindAll(xyz, cornerCount, reinterpret_cast<std::uint32_t*>(out.faces.data()));
  out.vertices.resize(3 * std::size_t{weld.Count()});
  for (std::uint32_t id = 0; id < weld.Count(); ++id) {
    const gmPosition& p = weld.Position(id);
    std::memcpy(&out.vertices[3 * std::size_t{id}], &p.x, sizeof(double));
    std::memcpy(&out.vertices[3 * std::size_t{id} + 1], &p.y, sizeof(double));
    std::memcpy(&out.vertices[3 * std::size_t{id} + 2], &p.z, sizeof(double));
  }
  return out;
}

}  // namespace stlgeo_python
