// gmBodies on hand-worked meshes: which triangles are one body, which repeat
// one another, the edges by their triangles, the bodies' ranks and facts,
// and the merging rule of corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "mesh/gmBodies.h"

namespace {

using namespace qstlgeo_test;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
using Ranks = std::vector<std::uint32_t>;

// A non-null soup wins and the indices are then ignored, which is why soup callers pass {}. The
// input only points into the caller's vector, and every caller here keeps that vector alive while
// it uses the returned bodies. The fixed seed makes each run hash alike.
gmBodies Tables(const Indexed& indices, const Soup* soup = nullptr) {
  gmMeshInput input;
  if (soup != nullptr) {
    input.tri3s = soup->size() / 9;
    input.xyz = soup->data();
  } else {
    input.tri3s = indices.size() / 3;
    input.indices = indices.data();
  }
  gmBodies bodies(input, gmDetail::kTables, gmHashFactors::kFixedSeed);
  bodies.Describe();
  return bodies;
}

// Entry t belongs to input triangle t. Repeats get an entry too, so the result is as long as the
// input and compares directly with a case's list.
Ranks RanksOf(const gmBodies& bodies) {
  Ranks ranks;
  for (std::size_t t = 0; t < bodies.Tri3s(); ++t) ranks.push_back(bodies.BodyOf(t));
  return ranks;
}

std::vector<bool> RepeatsOf(const gmBodies& bodies) {
  std::vector<bool> repeats;
  for (std::size_t t = 0; t < bodies.Tri3s(); ++t) repeats.push_back(bodies.IsRepeat(t));
  return repeats;
}

TEST(gmBodies, HandWorkedIndexedMeshes) {
  struct Case {
    const char* name;
    Indexed indices;
    Ranks ranks;  // the body of each triangle, largest first
    // True where the same three corners, in any order, came earlier; the first occurrence stays
    // false.
    std::vector<bool> repeats;
    // Edges held by exactly one distinct triangle, and by three or more. An edge with two is in
    // neither count, and repeats add nothing.
    std::uint64_t open, nonmanifold;
  };
  // In the worked example four triangles have 12 sides; edges 2-3, 3-4 and 1-3 are each shared by
  // two, which takes away 6 and leaves 6 open. In the larger-body case the lone triangle gives 3
  // open edges and the pair on edge 1-2 gives 4, hence 7, and the pair takes rank 0 although it
  // comes later.
  const Case cases[] = {
      {"worked example", {1, 2, 3, 2, 4, 3, 3, 4, 5, 1, 3, 6}, {0, 0, 0, 0}, {false, false, false, false}, 6, 0},
      {"a triangle given again in other corner orders", {1, 2, 3, 3, 2, 1, 2, 3, 1}, {0, 0, 0},
       {false, true, true}, 3, 0},
      // The self edge {1,1} and the edge {1,2}, held twice, count it once.
      {"two equal corners", {1, 1, 2}, {0}, {false}, 2, 0},
      {"three equal corners", {7, 7, 7}, {0}, {false}, 1, 0},
      {"three triangles on one edge", {1, 2, 3, 1, 2, 4, 2, 1, 5}, {0, 0, 0}, {false, false, false}, 6, 1},
      {"one shared corner: the earlier body ranks first", {1, 2, 3, 3, 4, 5}, {0, 1}, {false, false}, 6, 0},
      {"a point triangle is reached only through its self edge", {1, 1, 1, 1, 2, 3}, {0, 1}, {false, false}, 4, 0},
      {"point triangles joined by their self edge", {1, 2, 3, 1, 1, 1, 1, 5, 1}, {1, 0, 0},
       {false, false, false}, 4, 0},
      {"the larger body ranks first", {10, 11, 12, 1, 2, 3, 1, 2, 4}, {1, 0, 0}, {false, false, false}, 7, 0},
      {"indices are only keys", {kMin, kMax, 0, kMax, kMin, -1}, {0, 0}, {false, false}, 4, 0},
      {"repeats on a busy edge", {1, 2, 3, 1, 2, 4, 3, 2, 1, 2, 1, 4, 1, 2, 5}, {0, 0, 0, 0, 0},
       {false, false, true, true, false}, 6, 1},
  };
  for (const Case& c : cases) {
    const gmBodies bodies = Tables(c.indices);
    EXPECT_EQ(RanksOf(bodies), c.ranks) << c.name;
    EXPECT_EQ(RepeatsOf(bodies), c.repeats) << c.name;
    EXPECT_EQ(bodies.IsOneBody(), bodies.Count() == 1) << c.name;
    EXPECT_EQ(bodies.Edges().open, c.open) << c.name;
    EXPECT_EQ(bodies.Edges().nonmanifold, c.nonmanifold) << c.name;
    // The expected count follows from the repeat flags: each triangle not marked as a repeat is
    // distinct.
    std::uint64_t distinct = 0;
    for (bool repeat : c.repeats) distinct += repeat ? 0 : 1;
    EXPECT_EQ(bodies.DistinctTri3s(), distinct) << c.name;
  }
}

TEST(gmBodies, NeighboursOnlyAcrossASharedEdge) {
  struct Case {
    const char* name;
    Soup soup;
    bool single;
  };
  // Nine numbers make a triangle. Only values near zero snap: 1 and 1 + 1e-10 stay apart, as do 0
  // and 1e-9, while -5e-10, 3e-10 and 1e-12 all become zero and so close the shared edge.
  const Case cases[] = {
      {"shared edge, opposite winding", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, -1, 0}, true},
      {"shared edge, same winding", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, -1, 0}, true},
      {"one shared corner", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0}, false},
      {"corners a tenth of a nano apart", {1, 0, 0, 2, 0, 0, 1, 1, 0, 1 + 1e-10, 0, 0, 2, 0, 0, 2, -1, 0}, false},
      {"0 and 1e-9 are two nodes", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1e-9, 0, 0, 1, 0, 0, 1, -1, 0}, false},
      {"tiny values snap together", {-5e-10, 0, 0, 1, 0, 0, 0, 1, 0, 3e-10, -0.0, 1e-12, 1, 0, 0, 1, -1, 0}, true},
  };
  for (const Case& c : cases) {
    // The answer is read without a call to Describe, so construction alone must settle it, and
    // alike at every detail.
    for (gmDetail detail : {gmDetail::kAnswer, gmDetail::kReport, gmDetail::kTables}) {
      gmMeshInput input;
      input.tri3s = c.soup.size() / 9;
      input.xyz = c.soup.data();
      EXPECT_EQ(gmBodies(input, detail, 7).IsOneBody(), c.single) << c.name;
    }
  }
}

TEST(gmBodies, CornersMergeOnSnappedBitwiseEqualPositions) {
  for (const CornerPair& c : CornerPairs()) {
    // One triangle a, b, a: one node or two.
    Soup soup(c.a, c.a + 3);
    soup.insert(soup.end(), c.b, c.b + 3);
    soup.insert(soup.end(), c.a, c.a + 3);
    const gmBodies bodies = Tables({}, &soup);
    EXPECT_EQ(bodies.Nodes(), c.same ? 1u : 2u) << c;
    // Corner 1 is b. Node ids follow first occurrence, so b gets a's id 0 when the two merge and
    // the next new id, 1, when they don't.
    EXPECT_EQ(bodies.NodeOf(1), c.same ? 0u : 1u) << c;
  }
  // The merged tiny corner sits at +0.0, not at either input.
  const Soup tiny = {-3e-10, -0.0, 5e-10, 1, 0, 0, 0, 1, 0, 5e-10, 0.0, -0.0, 1, 0, 0, 0, 0, 1};
  const gmBodies bodies = Tables({}, &tiny);
  // Six corners give four nodes: corners 0 and 3 merge at the origin, and corners 1 and 4 are both
  // (1, 0, 0).
  EXPECT_EQ(bodies.Nodes(), 4u);
  const gmPosition& p = bodies.Position(0);
  // Positions are held as bit patterns. Comparing with integer 0 tells +0.0 from -0.0, which
  // comparing doubles would not.
  EXPECT_EQ(p.x, 0u);
  EXPECT_EQ(p.y, 0u);
  EXPECT_EQ(p.z, 0u);
}

TEST(gmBodies, FactsOfClosedAndOpenBodies) {
  // A unit cube, the same cube far from the origin with its faces wound the
  // other way, and a loose triangle.
  Soup soup = CubeSoup({0, 0, 0}, 1);
  Soup far = CubeSoup({1e6, 1e6, 1e6}, 2);
  // Swapping the second and third corners of each triangle reverses its winding and leaves its
  // edges as they were.
  for (std::size_t t = 0; t < far.size(); t += 9) {
    for (std::size_t k = 0; k < 3; ++k) std::swap(far[t + 3 + k], far[t + 6 + k]);
  }
  soup.insert(soup.end(), far.begin(), far.end());
  AddTriangle(soup, {5, 5, 5}, {6, 5, 5}, {5, 6, 5});
  const gmBodies bodies = Tables({}, &soup);
  // Stops the test here on a wrong count, since the lines below index three entries.
  ASSERT_EQ(bodies.Count(), 3u);
  const std::vector<gmBodyFacts>& f = bodies.Facts();
  // Ties of size go to the body whose first triangle comes first.
  EXPECT_EQ(f[0].first, 0u);
  // Each cube has 12 triangles, so the second starts at triangle 12 and the loose one is triangle
  // 24.
  EXPECT_EQ(f[1].first, 12u);
  EXPECT_EQ(f[2].first, 24u);
  EXPECT_TRUE(f[0].Closed());
  EXPECT_DOUBLE_EQ(f[0].area, 6.0);
  EXPECT_DOUBLE_EQ(f[0].volume, 1.0);
  EXPECT_TRUE(f[1].Closed());
  // Side 2 gives 8, positive in spite of the reversed winding and exact enough a million units
  // from the origin.
  EXPECT_DOUBLE_EQ(f[1].volume, 8.0);
  EXPECT_DOUBLE_EQ(f[1].min[0], 1e6);
  EXPECT_DOUBLE_EQ(f[1].max[2], 1e6 + 2);
  EXPECT_FALSE(f[2].Closed());
  EXPECT_EQ(f[2].edges.open, 3u);
  // A body with open edges reports a volume of exactly zero, but its area still counts.
  EXPECT_EQ(f[2].volume, 0.0);
  EXPECT_DOUBLE_EQ(f[2].area, 0.5);
  EXPECT_EQ(bodies.FirstRank(), 0u);
}

TEST(gmBodies, IndexedFactsComeFromTheVertices) {
  const Indexed cube = CubeIndexed(0);
  std::vector<double> vertices;
  for (const auto& corner : kCubeCorners) {
    // Scaling the corners to side 3 gives volume 27 and area 6 * 9 = 54, so the facts must come
    // from these vertices and not from the index values.
    for (int k = 0; k < 3; ++k) vertices.push_back(3.0 * corner[k]);
  }
  gmMeshInput input;
  input.tri3s = cube.size() / 3;
  input.indices = cube.data();
  input.vertices = vertices.data();
  input.vertexCount = 8;
  gmBodies bodies(input, gmDetail::kTables, 1);
  bodies.Describe();
  EXPECT_DOUBLE_EQ(bodies.Facts()[0].volume, 27.0);
  EXPECT_DOUBLE_EQ(bodies.Facts()[0].area, 54.0);
  // Two vertices at one position join nothing here, but would with the
  // positions merged.
  EXPECT_FALSE(gmBodies::CountWithPositionsMerged(input, 1).has_value());
  const Indexed apart = {0, 1, 2, 3, 4, 5};
  // Vertices 3 and 4 repeat the positions of 1 and 0. By index the two triangles share nothing;
  // with positions merged they share that edge and count as one body.
  const std::vector<double> seam = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, -1, 0};
  gmMeshInput split;
  split.tri3s = 2;
  split.indices = apart.data();
  split.vertices = seam.data();
  split.vertexCount = 6;
  EXPECT_EQ(gmBodies::CountWithPositionsMerged(split, 1), std::optional<std::size_t>(1));
}

}  // namespace
