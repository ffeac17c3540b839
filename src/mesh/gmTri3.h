// gmTri3: one distinct triple of node ids, and its three edges.
#ifndef QSTLGEO_MESH_GMTRI3_H
#define QSTLGEO_MESH_GMTRI3_H

#include <cstdint>
#include <utility>

#include "mesh/gmEdge.h"
#include "mesh/gmMeshEntity.h"

struct gmTri3 : gmMeshEntity {
  std::int32_t queued = -1;     // 1: the walk has pushed it
  std::int32_t visited = -1;    // 1: the walk has expanded it
  std::int32_t nodes[3];        // corner order of the first registration
  std::int32_t edges[3] = {0, 0, 0};  // set by LinkTri3Edges
  std::int32_t order[3];        // nodes[order[0]] >= nodes[order[1]] >= nodes[order[2]]

  gmTri3(std::int32_t a, std::int32_t b, std::int32_t c) noexcept
      : nodes{a, b, c}, order{0, 1, 2} {
    if (nodes[order[0]] < nodes[order[1]]) std::swap(order[0], order[1]);
    if (nodes[order[0]] < nodes[order[2]]) std::swap(order[0], order[2]);
    if (nodes[order[1]] < nodes[order[2]]) std::swap(order[1], order[2]);
  }

  // The key: node ids from the largest to the smallest.
  std::int32_t Key(std::int32_t i) const noexcept { return nodes[order[i]]; }

  // Lexicographic over the keys, so every corner order of one triple is one
  // triangle, whichever the winding.
  bool operator<(const gmTri3& other) const noexcept {
    for (std::int32_t i = 0; i < 3; ++i) {
      if (Key(i) != other.Key(i)) return Key(i) < other.Key(i);
    }
    return false;
  }

  // Appends edges[index] for an index of 0, 1 or 2, all three otherwise.
  void CollectEdges(gmIdList& list, std::int32_t index) const {
    if (index >= 0 && index <= 2) {
      list.push_back(edges[index]);
    } else {
      list.insert(list.end(), edges, edges + 3);
    }
  }

  void GetNodes(std::int32_t& n0, std::int32_t& n1, std::int32_t& n2) const noexcept {
    n0 = nodes[0];
    n1 = nodes[1];
    n2 = nodes[2];
  }
};

// Records the three edges in the triangle and the triangle on each edge. On a
// repeated triangle this rewrites `edges` in the new call's order; the edge
// sets already hold the id and stay as they are. The batch add knows the ids
// from the index and passes them, so that it never reads an edge's first
// line for them.
inline void LinkTri3Edges(gmTri3& t, gmEdge* const e[3], const std::int32_t edgeIds[3]) {
  for (std::int32_t i = 0; i < 3; ++i) {
    t.edges[i] = edgeIds[i];
    e[i]->AddTri3(t.id);
  }
}

inline void LinkTri3Edges(gmTri3& t, gmEdge& e0, gmEdge& e1, gmEdge& e2) {
  gmEdge* const e[3] = {&e0, &e1, &e2};
  const std::int32_t ids[3] = {e0.id, e1.id, e2.id};
  LinkTri3Edges(t, e, ids);
}

#endif  // QSTLGEO_MESH_GMTRI3_H
