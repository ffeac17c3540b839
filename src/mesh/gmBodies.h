// gmBodies: the bodies of one mesh, on the one road of every answer, every
// report and every table of bodies.
//
// The weld gives each corner a dense node (gmPositionWeld for a soup,
// gmIndexWeld for indices), the join unites the triangles that share an
// edge (gmEdgeJoin); the answer is whether one set is left. From the sets
// come, as far as a caller asks (gmDetail), each triangle's body, which
// triangles repeat an earlier one, the edges by how many triangles they
// have, and the facts of each body, in a few passes over flat arrays.
//
// Triangles are merged as the mesh model merges them: corners by snapped
// position or by index, a triangle given again (in any corner order) is the
// same triangle, counted once, with the corners of its first occurrence.
// Bodies are told apart across shared edges only.
#ifndef QSTLGEO_MESH_GMBODIES_H
#define QSTLGEO_MESH_GMBODIES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "mesh/gmArena.h"
#include "mesh/gmEdgeJoin.h"
#include "mesh/gmHash.h"
#include "mesh/gmPositionWeld.h"
#include "mesh/gmScratch.h"

// A soup handed over in pieces, for a caller that reads it as it goes (a
// file too large to hold twice): the corners in order.
class gmSoupSource {
 public:
  // The next corners, three doubles each, into xyz[0 .. 3 max): how many,
  // `max` unless the soup ends. May throw; the exception leaves the call.
  virtual std::size_t Read(double* xyz, std::size_t max) = 0;

 protected:
  ~gmSoupSource() = default;
};

// One mesh as a caller hands it over: `tri3s` (at least 1) triangles of
// nine doubles at `xyz` or from `source`, or of three node indices at
// `indices`. For indices, `vertices` may give the positions that the facts
// of bodies are measured on, three doubles for each of `vertexCount`
// vertices, which the indices then count from 0 (the caller has checked
// that they do).
struct gmMeshInput {
  std::size_t tri3s = 0;
  const double* xyz = nullptr;
  gmSoupSource* source = nullptr;
  const std::int32_t* indices = nullptr;
  const double* vertices = nullptr;
  std::size_t vertexCount = 0;

  bool IsSoup() const noexcept { return xyz != nullptr || source != nullptr; }
};

// How much a caller needs beyond the answer.
enum class gmDetail : std::uint8_t {
  kAnswer,  // whether the triangles are one body: nothing is kept
  kReport,  // and each triangle's body; a soup's node positions are kept
  kCounts,  // and the repeats, the edge tallies, the bodies ranked by size
  kTables,  // and the bodies' shapes: bounding box, area, volume
};

// Edges by the number of distinct triangles on them: one is open, three or
// more is non-manifold.
struct gmEdgeTally {
  std::uint64_t open = 0;
  std::uint64_t nonmanifold = 0;
};

// What is known of one body (kCounts; the shape from kTables on).
struct gmBodyFacts {
  std::uint32_t tri3s = 0;  // distinct
  std::uint32_t first = 0;  // 0-based input position of its first triangle
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
  double area = 0;
  double volume = 0;  // enclosed, when closed
  gmEdgeTally edges;
  // Every edge has exactly two triangles.
  bool Closed() const noexcept { return edges.open == 0 && edges.nonmanifold == 0; }
};

class gmBodies {
 public:
  // Welds and joins. `seed` keys the hashes (a different one changes how
  // long lookups take, never a result). Reads each value of the input once,
  // or each index at most twice (gmIndexWeld). Throws std::bad_alloc.
  gmBodies(const gmMeshInput& input, gmDetail detail, std::uint64_t seed);

  // The answer: every triangle reached from the first across shared edges.
  bool IsOneBody() const noexcept { return sets_ == 1; }

  // What the detail asks for beyond the answer, after it. Runs once.
  // Throws std::bad_alloc.
  void Describe();

  bool IsSoup() const noexcept { return input_.IsSoup(); }
  std::size_t Tri3s() const noexcept { return tri3s_; }

  // From kReport on, after Describe:
  std::size_t Count() const noexcept { return sets_; }
  // The body of input triangle t. kReport: numbered from 0 in the order of
  // their first triangles, so the first triangle's body is 0. From kCounts on: its
  // rank, largest first (ties to the body whose first triangle comes first).
  std::uint32_t BodyOf(std::size_t t) const noexcept { return bodyOf_[t]; }
  // The node of corner c (3 t + k), a dense id below Nodes().
  std::uint32_t NodeOf(std::size_t c) const noexcept { return corners_[c]; }
  std::uint32_t Nodes() const noexcept { return nodes_; }
  // A soup's node position, snapped.
  const gmPosition& Position(std::uint32_t node) const noexcept { return weld_->Position(node); }
  // The key of triangle t: its nodes from the largest to the smallest.
  // Triangles with equal keys are one triangle.
  void KeyOf(std::size_t t, std::uint32_t key[3]) const noexcept;


  // From kCounts on, after Describe:
  // Whether an earlier triangle has the same nodes.
  bool IsRepeat(std::size_t t) const noexcept { return (marks_[t] & gmEdgeJoin::kRepeat) != 0; }
  std::size_t DistinctTri3s() const noexcept { return distinct_; }
  // By rank, from 0.
  const std::vector<gmBodyFacts>& Facts() const noexcept { return facts_; }
  std::uint32_t FirstRank() const noexcept { return bodyOf_[0]; }
  const gmEdgeTally& Edges() const noexcept { return edges_; }

  // The bodies of indexed triangles if vertices at equal positions were one
  // node, as a soup of the same triangles would have them; nothing when no
  // two vertices share a position. Needs `vertices`.
  static std::optional<std::size_t> CountWithPositionsMerged(const gmMeshInput& input,
                                                             std::uint64_t seed);

 private:
  friend void gmKeyOrder(const gmBodies& bodies, std::vector<std::uint32_t>& tri3s);
  // Triangle t's two smaller nodes, larger first, as one number.
  std::uint64_t RestOf(std::uint32_t t) const noexcept;
  // The `n` triangles at(0), at(1), ... into sorted[0 .. n) by their
  // largest node, each node's in the order given; next[v] (Nodes() + 1 of
  // them) then ends node v's run.
  template <class At>
  void DistributeByLargest(std::size_t n, At at, std::uint32_t* sorted, std::uint32_t* next) const;
  // Sorts each run of sorted[0 .. n) (as DistributeByLargest left it) by the
  // two smaller nodes, equal ones in the order given (ascending), and calls
  // visit(run, size) with its triangles and their rests in that order.
  using RestAndTri3 = std::pair<std::uint64_t, std::uint32_t>;
  template <class Visit>
  void SortRuns(std::uint32_t* sorted, const std::uint32_t* next, std::size_t n, Visit visit) const;
  void WeldSource(std::size_t cornerCount);
  void Tabulate(gmScratch<std::uint32_t> component);
  template <bool kShapes, class Place, class Ahead>
  void Sum(const gmScratch<std::uint32_t>& component, std::vector<gmBodyFacts>& facts, Place place,
           Ahead ahead) const;

  gmMeshInput input_;
  gmDetail detail_;
  std::size_t tri3s_;
  gmArena arena_;
  gmScratch<std::uint32_t> corners_;  // node of each corner
  std::optional<gmPositionWeld> weld_;  // a soup's, kept beyond kAnswer
  std::optional<gmEdgeJoin> join_;
  std::uint32_t nodes_ = 0;
  std::size_t sets_ = 0;
  gmScratch<std::uint32_t> bodyOf_;
  gmArena describe_;  // from kCounts on
  gmScratch<std::uint8_t> marks_;  // each triangle's gmEdgeJoin mark
  std::size_t distinct_ = 0;
  std::vector<gmBodyFacts> facts_;
  gmEdgeTally edges_;
};

// The triangles `tri3s` of `bodies` in key order: by their node ids from the
// largest to the smallest, equal keys (repeats of one triangle) in the order
// given. The order of the report.
void gmKeyOrder(const gmBodies& bodies, std::vector<std::uint32_t>& tri3s);

#endif  // QSTLGEO_MESH_GMBODIES_H
