// gmEdgeJoin: triangles joined across shared edges, from the dense node ids
// of their corners (gmPositionWeld, gmIndexWeld).
//
// Each triangle's three edges are filed under their larger node, in one
// counting-sort pass: the triangles of an edge then stand together in its
// node's group, found by their smaller node through a mark per node, and
// every one is joined with the first in a union-find of triangles. No hash:
// the work is linear whatever the ids are.
//
// An edge is a pair of nodes in either order (a triangle with a repeated
// corner has the edge from that node to itself), triangles are neighbours
// through an edge they share, and a triangle given twice shares all its
// edges with itself, so merging equal triangles changes no set.
#ifndef QSTLGEO_MESH_GMEDGEJOIN_H
#define QSTLGEO_MESH_GMEDGEJOIN_H

#include <cstddef>
#include <cstdint>

#include "mesh/gmScratch.h"
#include "mesh/gmUnionFind.h"

class gmEdgeJoin {
 public:
  // The union-find of `tri3s` triangles, from `arena`.
  gmEdgeJoin(std::size_t tri3s, gmArena& arena) : tri3s_(tri3s), sets_(tri3s, arena) {}
  // What the constructor takes from an arena for `tri3s` triangles, and
  // what Join takes for them and `nodes` nodes. The caller sizes its arena
  // for both before any input is read, so that a count too large for memory
  // fails first; Join's part may be a place the weld is done with.
  static std::size_t ArenaBytes(std::size_t tri3s) { return gmScratch<std::uint32_t>::Room(tri3s); }
  static std::size_t JoinBytes(std::size_t tri3s, std::size_t nodes) {
    return gmScratch<std::uint64_t>::Room(3 * tri3s) + 2 * gmScratch<std::uint32_t>::Room(nodes + 1);
  }

  // `corners[c]` is the node id, below `nodes`, of corner c, three to a
  // triangle. Runs once; its tables come from `arena` when it has room.
  void Join(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena);

  std::size_t Sets() const noexcept { return sets_.Sets(); }
  // Ends the joining: each triangle's set, numbered in the order of their
  // first triangles (gmUnionFind::Number).
  gmScratch<std::uint32_t> Number() && noexcept { return std::move(sets_).Number(); }

  // After Join: calls visit(tri3s, t) once for every edge, with the number of
  // triangles on it that `skip` does not name (each counted once, also when
  // it holds the edge twice) and the first of them; edges with none are
  // passed over. `skip[t]` is nonzero for a triangle to leave out. Its
  // tables of nodes come from `arena` when it has room.
  template <class Visit>
  void ForEachEdge(const std::uint8_t* skip, gmArena& arena, Visit visit) const;

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  std::size_t tri3s_;
  // An edge of triangle t filed at its larger node: t in the high half, the
  // smaller node in the low one.
  gmScratch<std::uint64_t> edges_;
  // After Join: the end of each node's group of edges in edges_.
  gmScratch<std::uint32_t> groupEnd_;
  gmUnionFind sets_;
};

template <class Visit>
void gmEdgeJoin::ForEachEdge(const std::uint8_t* skip, gmArena& arena, Visit visit) const {
  const std::size_t nodes = groupEnd_.size();
  // By smaller node, within one group: the triangles counted on the edge, the
  // last one counted and the first.
  gmScratch<std::uint32_t> on(nodes, arena), last(nodes, arena), first(nodes, arena);
  for (std::size_t v = 0; v < nodes; ++v) {
    on[v] = 0;
    last[v] = kNone;
  }
  std::size_t from = 0;
  for (std::size_t v = 0; v < nodes; ++v) {
    const std::size_t to = groupEnd_[v];
    // A triangle's entries in a group are next to one another, so a
    // triangle that holds an edge twice is counted once.
    for (std::size_t e = from; e < to; ++e) {
      const auto other = static_cast<std::uint32_t>(edges_[e]);
      const auto t = static_cast<std::uint32_t>(edges_[e] >> 32);
      if (skip[t] != 0 || last[other] == t) continue;
      last[other] = t;
      if (on[other]++ == 0) first[other] = t;
    }
    for (std::size_t e = from; e < to; ++e) {
      const auto other = static_cast<std::uint32_t>(edges_[e]);
      if (on[other] == 0) continue;
      visit(on[other], first[other]);
      on[other] = 0;
      last[other] = kNone;
    }
    from = to;
  }
}

#endif  // QSTLGEO_MESH_GMEDGEJOIN_H
