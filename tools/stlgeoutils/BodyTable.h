// BodyTable: where the bodies of a checked mesh are. Built on the one mesh
// that the body count registers, from its public records, so that the table
// and the count can never follow different merging rules.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H
#define QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/gmTriangleMesh.h"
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

// How much the body count keeps of its mesh.
enum class BodyDetail : std::uint8_t {
  Count,  // the count and the edge tally
  Table,  // and the rows
  Mesh,   // and the mesh, with each triangle's body, for writing bodies out
};

// The mesh of the count with each distinct triangle's body: what split and
// view write out. Corner positions are those the mesh merged by.
class BodyMesh {
 public:
  BodyMesh(std::unique_ptr<gmTriangleMesh> mesh, std::vector<double> positions, bool soup);

  const gmTriangleMesh& Mesh() const noexcept { return *mesh_; }
  std::array<double, 3> Position(std::int32_t node) const noexcept;
  // A vertex number from 0 for each node; the node ids of an indexed mesh
  // are the file's vertex numbers already.
  std::int64_t VertexCount() const noexcept;
  std::int64_t VertexOf(std::int32_t node) const noexcept { return soup_ ? node - 1 : node; }

  // Triangle ids of the body of rank r (from 1), ascending.
  const std::int32_t* BodyBegin(std::size_t rank) const noexcept;
  const std::int32_t* BodyEnd(std::size_t rank) const noexcept;
  std::size_t Bodies() const noexcept { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  // Rank (from 1) of the body that holds triangle 1.
  std::size_t FirstBodyRank() const noexcept { return firstRank_; }

 private:
  friend struct BodyCounter;
  std::unique_ptr<gmTriangleMesh> mesh_;
  std::vector<double> positions_;  // indexed meshes: three per vertex
  bool soup_;
  std::vector<std::int32_t> byRank_;   // triangle ids, body after body
  std::vector<std::size_t> offsets_;   // body r is [offsets_[r-1], offsets_[r])
  std::size_t firstRank_ = 0;
};

struct BodyCount {
  gmBodies counted;
  EdgeTally edges;              // of the whole mesh
  std::vector<BodyRow> rows;    // Table and Mesh: largest first, ties to the earlier triangle
  std::shared_ptr<BodyMesh> mesh;  // Mesh only
  // Mesh only: for each distinct triangle id (index 0 unused), the 0-based
  // position in the input of its first occurrence.
  std::vector<std::uint32_t> firstInput;
  // An indexed mesh whose vertices repeat positions: the bodies there would
  // be with equal positions joined, when that differs from counted.count;
  // else -1.
  std::int64_t mergedBodies = -1;
};

// Registers the triangles of `data` (the soup, or the indices when !soup) in
// one mesh and counts its bodies. `data` must outlive the call; with Mesh an
// indexed mesh's positions are copied out of it.
BodyCount CountBodies(const MeshData& data, bool soup, BodyDetail detail);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_BODYTABLE_H
