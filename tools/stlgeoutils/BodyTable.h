// BodyTable: what the tool tells of a checked mesh's bodies, read from the
// one result of its check (gmBodies): the counts, the table of --bodies, and
// the bodies with their triangles that split and view write out. Nothing
// here finds a triangle or a node again.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H
#define QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/gmBodies.h"
#include "readers/MeshData.h"

namespace stlgeo {

// Edges by the number of triangles on them: one is open, three or more is
// non-manifold (the mesh joins all of them; edge pairing would not).
struct EdgeTally {
  std::int64_t open = 0;
  std::int64_t nonmanifold = 0;
};

struct BodyRow {
  std::int64_t triangles = 0;       // distinct
  std::uint64_t firstTriangle = 0;  // 1-based position in the file of its first triangle
  std::array<double, 3> min{};
  std::array<double, 3> max{};
  double area = 0;
  bool closed = false;  // every edge has exactly two triangles
  double volume = 0;    // enclosed, when closed
  EdgeTally edges;
};

// How much of the check is kept.
enum class BodyDetail : std::uint8_t {
  Count,  // the counts and the edge tally
  Table,  // and the rows
  Mesh,   // and the bodies with their triangles, for writing them out
};

// The bodies of a check with their distinct triangles: what split and view
// write out. Corner positions are those the check merged by: a soup's
// snapped nodes, or an indexed file's own vertices.
class BodyMesh {
 public:
  // `mesh` keeps an indexed file's indices and positions (a soup needs none).
  BodyMesh(std::shared_ptr<const gmBodies> bodies, MeshData mesh);

  std::size_t Bodies() const noexcept { return bodies_->Facts().size(); }
  // The distinct triangles (input positions from 0, ascending) of the body
  // of rank r (from 1).
  const std::uint32_t* BodyBegin(std::size_t rank) const noexcept { return byRank_.data() + offsets_[rank - 1]; }
  const std::uint32_t* BodyEnd(std::size_t rank) const noexcept { return byRank_.data() + offsets_[rank]; }
  // Rank (from 1) of the body that holds the first triangle.
  std::size_t FirstBodyRank() const noexcept { return std::size_t{bodies_->FirstRank()} + 1; }

  // A vertex number from 0 for every corner: a soup's node, or the file's
  // vertex.
  std::size_t VertexCount() const noexcept;
  std::size_t VertexOf(std::uint32_t tri3, std::size_t corner) const noexcept;
  std::array<double, 3> Position(std::size_t vertex) const noexcept;

 private:
  std::shared_ptr<const gmBodies> bodies_;
  MeshData mesh_;
  std::vector<std::uint32_t> byRank_;  // triangles, body after body
  std::vector<std::size_t> offsets_;   // body r is [offsets_[r-1], offsets_[r])
};

struct BodyCount {
  std::int64_t distinct = 0;   // distinct triangles
  std::int64_t bodies = 0;
  std::int64_t largest = 0;    // distinct triangles in the largest body
  std::int64_t unreached = 0;  // distinct triangles outside the first one's body
  EdgeTally edges;             // of the whole mesh
  std::vector<BodyRow> rows;   // Table and Mesh: largest first, ties to the earlier triangle
  std::shared_ptr<BodyMesh> mesh;  // Mesh only
};

// What the tool tells of `bodies` (described at kCounts, at kTables for
// Table and Mesh), the check of `mesh`, which it keeps with Mesh.
BodyCount TableOf(std::shared_ptr<const gmBodies> bodies, MeshData mesh, BodyDetail detail);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H
