/*
 * Turns the result of a body check, a gmBodies, into plain counts, rows and a mesh that can be
 * looked up by body. TableOf fills as much as the requested detail asks for and creates the
 * BodyMesh only for the fullest one. BodyMesh then shares ownership of the gmBodies, and takes
 * vertices from its nodes for a soup or from the MeshData arrays otherwise.
 */
#include "stlgeoutils/BodyTable.h"

#include <utility>

namespace stlgeo {

namespace {

EdgeTally TallyOf(const gmEdgeTally& tally) {
  return {static_cast<std::int64_t>(tally.open), static_cast<std::int64_t>(tally.nonmanifold)};
}

BodyRow RowOf(const gmBodyFacts& facts) {
  BodyRow row;
  row.triangles = facts.tri3s;
  // Counted from 1 in the row, from 0 in the facts; widened before the addition.
  row.firstTriangle = std::uint64_t{facts.first} + 1;
  for (std::size_t a = 0; a < 3; ++a) {
    row.min[a] = facts.min[a];
    row.max[a] = facts.max[a];
  }
  row.area = facts.area;
  row.closed = facts.Closed();
  row.volume = facts.volume;
  row.edges = TallyOf(facts.edges);
  return row;
}

}  // namespace

// The distinct triangles ranked in one counting pass over their bodies.
BodyMesh::BodyMesh(std::shared_ptr<const gmBodies> bodies, MeshData mesh)
    : bodies_(std::move(bodies)), mesh_(std::move(mesh)) {
  const gmBodies& b = *bodies_;
  // Running sums: bodies of 3, 1 and 2 triangles give 0, 3, 4, 6, so body r owns byRank_ from
  // offsets_[r] up to, not including, offsets_[r + 1].
  offsets_.assign(b.Facts().size() + 1, 0);
  for (std::size_t r = 0; r < b.Facts().size(); ++r) offsets_[r + 1] = offsets_[r] + b.Facts()[r].tri3s;
  // The next free place of each body. Going through the triangles in order keeps them ascending
  // within a body. Repeats are skipped, so the facts must count distinct triangles only, or the
  // places would not fit.
  std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
  byRank_.resize(b.DistinctTri3s());
  for (std::size_t t = 0; t < b.Tri3s(); ++t) {
    if (!b.IsRepeat(t)) byRank_[fill[b.BodyOf(t)]++] = static_cast<std::uint32_t>(t);
  }
}

std::size_t BodyMesh::VertexCount() const noexcept {
  return bodies_->IsSoup() ? bodies_->Nodes() : mesh_.positions.size() / 3;
}

// Corners are numbered three to a triangle: corner 2 of triangle 4 is 14. The vertex returned is
// meant for Position, which makes the same choice between soup and indexed mesh.
std::size_t BodyMesh::VertexOf(std::uint32_t tri3, std::size_t corner) const noexcept {
  const std::size_t c = 3 * std::size_t{tri3} + corner;
  return bodies_->IsSoup() ? bodies_->NodeOf(c) : static_cast<std::size_t>(mesh_.indices[c]);
}

std::array<double, 3> BodyMesh::Position(std::size_t vertex) const noexcept {
  if (!bodies_->IsSoup()) {
    const double* p = mesh_.positions.data() + 3 * vertex;
    return {p[0], p[1], p[2]};
  }
  const gmPosition& p = bodies_->Position(static_cast<std::uint32_t>(vertex));
  return {gmDoubleOf(p.x), gmDoubleOf(p.y), gmDoubleOf(p.z)};
}

BodyCount TableOf(std::shared_ptr<const gmBodies> bodies, MeshData mesh, BodyDetail detail) {
  const gmBodies& b = *bodies;
  BodyCount out;
  out.distinct = static_cast<std::int64_t>(b.DistinctTri3s());
  out.bodies = static_cast<std::int64_t>(b.Count());
  // Relies on the facts being ordered with the largest body first, and on there being at least
  // one.
  out.largest = b.Facts().front().tri3s;
  // With 12 distinct triangles and 8 in the body at FirstRank(), 4 are unreached.
  out.unreached = out.distinct - b.Facts()[b.FirstRank()].tri3s;
  out.edges = TallyOf(b.Edges());
  if (detail == BodyDetail::Count) return out;
  out.rows.reserve(b.Facts().size());
  for (const gmBodyFacts& facts : b.Facts()) out.rows.push_back(RowOf(facts));
  // For a soup the arrays are dropped and only the format is kept, which is why BodyMesh must not
  // read mesh_ for one. `b` refers to the object, not the pointer, so it must not be used once the
  // moved pointer has a new owner that could let go of it.
  if (detail == BodyDetail::Mesh) {
    // A soup's positions are the check's own nodes.
    if (b.IsSoup()) mesh = MeshData{mesh.format, {}, {}, {}};
    out.mesh = std::make_shared<BodyMesh>(std::move(bodies), std::move(mesh));
  }
  return out;
}

}  // namespace stlgeo
