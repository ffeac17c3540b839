// gmEdge: one distinct pair of node ids, and the triangles that use it.
#ifndef QSTLGEO_MESH_GMEDGE_H
#define QSTLGEO_MESH_GMEDGE_H

#include <cstddef>
#include <cstdint>

#include "mesh/gmMeshEntity.h"
#include "mesh/gmSmallIdSet.h"

struct gmEdge : gmMeshEntity, gmUnwalked {
  std::int32_t nodes[2];  // in the order first given
  gmSmallIdSet tri3s;     // ids of the triangles on this edge, ascending
  std::int32_t hi;        // index into nodes of the larger id
  std::int32_t lo;        // index into nodes of the smaller id

  gmEdge(std::int32_t a, std::int32_t b) noexcept
      : nodes{a, b}, hi(a <= b ? 1 : 0), lo(a <= b ? 0 : 1) {}

  std::int32_t Hi() const noexcept { return nodes[hi]; }
  std::int32_t Lo() const noexcept { return nodes[lo]; }

  // Larger node id first, then the smaller: (a, b) and (b, a) are one edge.
  bool operator<(const gmEdge& other) const noexcept {
    if (Hi() != other.Hi()) return Hi() < other.Hi();
    return Lo() < other.Lo();
  }

  void AddTri3(std::int32_t tri3Id) { tri3s.Insert(tri3Id); }

  // Appends the triangle ids in ascending order, leaving out `exclude` when
  // it is not negative.
  void CollectTri3s(gmIdList& list, std::int32_t exclude) const {
    for (std::int32_t t : tri3s) {
      if (exclude < 0 || t != exclude) list.push_back(t);
    }
  }
};

// The edge lookups of the batch adds load an edge as two cache-line
// prefetches, one at its nodes and one at the last byte of its set, and the
// edge table packs edges without padding: both rest on this layout.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(sizeof(gmEdge) == 32, "two edges to a cache line");
static_assert(offsetof(gmEdge, tri3s) == offsetof(gmEdge, nodes) + sizeof(gmEdge::nodes),
              "an edge's set follows its nodes");
static_assert(offsetof(gmEdge, tri3s) + sizeof(gmSmallIdSet) - offsetof(gmEdge, nodes) <= 64,
              "an edge's nodes and set span at most a cache line");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif  // QSTLGEO_MESH_GMEDGE_H
