// gmEdgeJoin: whether triangles form one body across shared edges, from
// the dense node ids of their corners (gmNodeWeld).
//
// Each triangle's three edges are filed under their larger node, in one
// counting-sort pass: the triangles of an edge then stand together in its
// node's group, found by their smaller node through a mark per node, and
// every one is joined with the first in a union-find of triangles. No hash:
// the work is linear whatever the ids are.
//
// The triangles are all joined exactly when the mesh's walk from its first
// triangle reaches every triangle it registered: an edge is a pair of nodes
// in either order (a triangle with a repeated corner has the edge from that
// node to itself), triangles are neighbours through an edge they share, and a
// triangle given twice shares all its edges with itself, so merging equal
// triangles changes no answer.
#ifndef QSTLGEO_MESH_GMEDGEJOIN_H
#define QSTLGEO_MESH_GMEDGEJOIN_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mesh/gmScratch.h"

// gmTri3Sets: triangles joined into sets, each set named by its smallest
// triangle; a union-find with path halving.
class gmTri3Sets {
 public:
  gmTri3Sets(std::size_t tri3s, gmArena& arena) : parent_(tri3s, arena), sets_(tri3s) {
    for (std::size_t t = 0; t < tri3s; ++t) parent_[t] = static_cast<std::uint32_t>(t);
  }
  void Join(std::uint32_t a, std::uint32_t b) noexcept {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (a < b) {
      parent_[b] = a;
    } else {
      parent_[a] = b;
    }
    --sets_;
  }
  std::size_t Count() const noexcept { return sets_; }

 private:
  std::uint32_t Root(std::uint32_t t) noexcept {
    while (parent_[t] != t) {
      parent_[t] = parent_[parent_[t]];
      t = parent_[t];
    }
    return t;
  }

  gmScratch<std::uint32_t> parent_;
  std::size_t sets_;
};

// Made for a triangle count, it holds what depends on that count only, so
// that a count too large for memory fails before any input is read.
class gmEdgeJoin {
 public:
  gmEdgeJoin(std::size_t tri3s, gmArena& arena)
      : tri3s_(tri3s), edges_(3 * tri3s, arena), sets_(tri3s, arena) {}
  // What it takes from an arena for `tri3s` triangles, and what IsOneBody
  // takes for `nodes` nodes.
  static std::size_t ArenaBytes(std::size_t tri3s) {
    return gmScratch<std::uint64_t>::Room(3 * tri3s) + gmScratch<std::uint32_t>::Room(tri3s);
  }
  static std::size_t ArenaBytesOfNodes(std::size_t nodes) {
    return gmScratch<std::uint32_t>::Room(nodes + 1) + gmScratch<std::uint32_t>::Room(nodes);
  }

  // `corners[c]` is the node id (below `nodes`) of corner c, three to a
  // triangle. True when the triangles are one body. Runs once; its tables
  // of nodes come from `arena` when it has room.
  template <class Corners>
  bool IsOneBody(const Corners& corners, std::uint32_t nodes, gmArena& arena);

 private:
  std::size_t tri3s_;
  // An edge of triangle t filed at its larger node: t in the high half, the
  // smaller node in the low one.
  gmScratch<std::uint64_t> edges_;
  gmTri3Sets sets_;
};

template <class Corners>
bool gmEdgeJoin::IsOneBody(const Corners& corners, std::uint32_t nodes, gmArena& arena) {
  // group[v] counts, then starts, then ends the edges filed at node v.
  gmScratch<std::uint32_t> group(std::size_t{nodes} + 1, arena);
  std::memset(group.get(), 0, sizeof(std::uint32_t) * (std::size_t{nodes} + 1));
  const std::size_t cornerCount = 3 * tri3s_;
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    ++group[std::max(a, b)];
    ++group[std::max(b, d)];
    ++group[std::max(d, a)];
  }
  std::uint32_t start = 0;
  for (std::size_t v = 0; v <= nodes; ++v) {
    const std::uint32_t size = group[v];
    group[v] = start;
    start += size;
  }
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    const std::uint64_t t = static_cast<std::uint64_t>(c / 3) << 32;
    edges_[group[std::max(a, b)]++] = t | std::min(a, b);
    edges_[group[std::max(b, d)]++] = t | std::min(b, d);
    edges_[group[std::max(d, a)]++] = t | std::min(d, a);
  }

  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  gmScratch<std::uint32_t> firstOn(nodes, arena);  // by smaller node, within a group
  std::memset(firstOn.get(), 0xff, sizeof(std::uint32_t) * nodes);
  std::size_t from = 0;
  for (std::size_t v = 0; v < nodes; ++v) {
    const std::size_t to = group[v];
    for (std::size_t e = from; e < to; ++e) {
      const auto other = static_cast<std::uint32_t>(edges_[e]);
      const auto t = static_cast<std::uint32_t>(edges_[e] >> 32);
      const std::uint32_t first = firstOn[other];
      if (first == kNone) {
        firstOn[other] = t;
      } else {
        sets_.Join(first, t);
      }
    }
    for (std::size_t e = from; e < to; ++e) firstOn[static_cast<std::uint32_t>(edges_[e])] = kNone;
    from = to;
  }
  return sets_.Count() == 1;
}

#endif  // QSTLGEO_MESH_GMEDGEJOIN_H
