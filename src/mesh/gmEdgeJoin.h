// gmEdgeJoin: triangles joined across shared edges, from the dense node ids
// of their corners (gmPositionWeld, gmIndexWeld).
//
// Each triangle's three edges are filed under their smaller node, in one
// counting-sort pass: the triangles of an edge then stand together in its
// node's group, found by their larger node through a mark per node, and
// every one is joined with the first in a union-find of triangles. No hash
// for the join: the work is linear whatever the ids are. A tallied join
// finds the repeated triangles in the same groups (each triangle whole in
// the group of its smallest node), with a seeded table only for a node that
// is the smallest of many triangles.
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
  // The bits of a triangle's mark (JoinTallied): it repeats an earlier
  // triangle; the number of edges with one triangle, and of those with three
  // or more, that it is the first triangle counted on (at most three each).
  static constexpr std::uint8_t kRepeat = 1;
  static constexpr unsigned kOpenShift = 1;
  static constexpr unsigned kNonmanifoldShift = 3;
  static unsigned OpenEdges(std::uint8_t mark) noexcept { return (mark >> kOpenShift) & 3u; }
  static unsigned NonmanifoldEdges(std::uint8_t mark) noexcept { return (mark >> kNonmanifoldShift) & 3u; }

  // The union-find of `tri3s` triangles, from `arena`.
  gmEdgeJoin(std::size_t tri3s, gmArena& arena) : tri3s_(tri3s), sets_(tri3s, arena) {}
  // What the constructor takes from an arena for `tri3s` triangles, and
  // what Join (or JoinTallied) takes for them and `nodes` nodes. The caller
  // sizes its arena for both before any input is read, so that a count too
  // large for memory fails first; Join's part may be a place the weld is
  // done with.
  static std::size_t ArenaBytes(std::size_t tri3s) { return gmScratch<std::uint32_t>::Room(tri3s); }
  static std::size_t JoinBytes(std::size_t tri3s, std::size_t nodes) {
    return gmScratch<std::uint64_t>::Room(3 * tri3s) + gmScratch<std::uint32_t>::Room(nodes + 1) +
           gmScratch<std::uint32_t>::Room(nodes + 1);
  }

  // `corners[c]` is the node id, below `nodes`, of corner c, three to a
  // triangle. Runs once; its tables come from `arena` when it has room.
  void Join(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena);
  // Join, and in the same pass the repeated triangles and the edges by
  // their triangles: `marks` (zeroed, one a triangle) gets kRepeat on each
  // triangle with the nodes of an earlier one; each other one is counted
  // once on an edge, also when it holds the edge twice, and each edge with
  // one such triangle, or three or more, adds one to the open or
  // non-manifold count of the first of them, in its mark. Returns the
  // number of repeats.
  // `factor` (odd, from the call's seed) keys the table of a group's
  // triangles where a node is the smallest of many.
  std::size_t JoinTallied(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena, std::uint64_t factor,
                          std::uint8_t* marks);

  std::size_t Sets() const noexcept { return sets_.Sets(); }
  // Ends the joining: each triangle's set, numbered in the order of their
  // first triangles (gmUnionFind::Number).
  gmScratch<std::uint32_t> Number() && noexcept { return std::move(sets_).Number(); }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // What a tallied join knows of a larger node within one group, in one
  // word (kNone: nothing yet): the first triangle on the edge in the low
  // bits, and how many distinct ones, up to three, in the top two. A
  // mesh has fewer than 2^30 - 1 triangles (kMaxIndexedTri3s, and nine
  // doubles a triangle in a soup).
  static constexpr unsigned kOnShift = 30;
  static constexpr std::uint32_t kFirstMask = (std::uint32_t{1} << kOnShift) - 1;


  // Files every edge at its smaller node; returns each node's group's end.
  gmScratch<std::uint32_t> FileEdges(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena);
  // Calls visit(t, rest) for each triangle t whose smallest node is the one
  // of the group edges_[from .. to), in input order, with its other two
  // nodes as one number, the larger in the high half.
  template <class Visit>
  void ForEachSmallest(std::size_t from, std::size_t to, Visit visit) const;
  struct RestAndTri3 {
    std::uint64_t rest;
    std::uint32_t t;
  };
  // No two nodes of a triangle's are ever both 2^32 - 1.
  static constexpr std::uint64_t kNoRest = ~std::uint64_t{0};

  std::size_t tri3s_;
  // An edge of triangle t filed at its smaller node: t in the high half, the
  // larger node in the low one.
  gmScratch<std::uint64_t> edges_;
  gmUnionFind sets_;
};

#endif  // QSTLGEO_MESH_GMEDGEJOIN_H
