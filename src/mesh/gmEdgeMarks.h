// gmEdgeMarks: one bit per edge, for the walks that collect an edge's
// triangles at most once.
#ifndef QSTLGEO_MESH_GMEDGEMARKS_H
#define QSTLGEO_MESH_GMEDGEMARKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Edges whose triangles have all been collected once. Every triangle on such
// an edge is visited or queued from then on (flags are never reset), so a
// second collection would push nothing: skipping it keeps a walk linear on
// an edge shared by many triangles, without changing what it does.
class gmEdgeMarks {
 public:
  explicit gmEdgeMarks(std::int32_t edgeCount)
      : bits_(static_cast<std::size_t>(edgeCount) / 64 + 1) {}
  // True the first time for each edge.
  bool Mark(std::int32_t edge) noexcept {
    std::uint64_t& word = bits_[static_cast<std::size_t>(edge) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (edge % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

#endif  // QSTLGEO_MESH_GMEDGEMARKS_H
