#include "MeshBodies.h"

#include "api/gmEntryPoint.h"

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

}  // namespace stlgeo_python
