// gmTriangleMesh on hand-worked meshes: ids in first-registration order, the
// edge and triangle records, and the order in which the walk expands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/gmTriangleMesh.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
using Ids = std::vector<std::int32_t>;

struct Corners {
  std::int32_t a, b, c;
};

// Sizes the mesh for the given triples, repeats included, and adds them one by one. gtest allows
// ASSERT only in functions returning void, and a failed one leaves this helper but not the calling
// test.
void AddIndexed(gmTriangleMesh& mesh, const std::vector<Corners>& tri3s) {
  ASSERT_TRUE(mesh.AllocTables(static_cast<std::int32_t>(tri3s.size())));
  for (const Corners& t : tri3s) ASSERT_TRUE(mesh.AddTri3ByIndices(t.a, t.b, t.c));
}

void AddSoup(gmTriangleMesh& mesh, const std::vector<double>& soup) {
  // Nine doubles make one triangle, with its corners at i, i + 3 and i + 6. A length such as 20
  // would send the last round past the end of the vector.
  ASSERT_EQ(soup.size() % 9, 0u);
  ASSERT_TRUE(mesh.AllocTables(static_cast<std::int32_t>(soup.size() / 9)));
  for (std::size_t i = 0; i < soup.size(); i += 9) {
    ASSERT_TRUE(mesh.AddTri3ByPoints(&soup[i], &soup[i + 3], &soup[i + 6]));
  }
}

// Runs the walk, checks its answer and returns the triangle ids in the order they were expanded.
// The mesh is not const because the walk leaves its visited and queued marks in the triangles;
// each mesh here is walked once.
Ids Walk(gmTriangleMesh& mesh, bool expectAnswer) {
  gmIdList expanded;
  EXPECT_EQ(mesh.IsConnected(&expanded), expectAnswer);
  return expanded;
}

// Returns the two ends in stored order, which is the direction of the first add: an edge first
// given as (3, 1) still reads {3, 1} after (1, 3) has found it.
Ids EdgeNodes(const gmTriangleMesh& mesh, std::int32_t id) {
  return {mesh.Edge(id).nodes[0], mesh.Edge(id).nodes[1]};
}
Ids Tri3Nodes(const gmTriangleMesh& mesh, std::int32_t id) {
  const gmTri3& t = mesh.Tri3(id);
  return {t.nodes[0], t.nodes[1], t.nodes[2]};
}
// Slot i is the edge from corner i to the next, the last slot closing the loop, as seen by the
// latest add of the triangle. A repeat in another corner order permutes these slots but not the
// nodes.
Ids Tri3Edges(const gmTriangleMesh& mesh, std::int32_t id) {
  const gmTri3& t = mesh.Tri3(id);
  return {t.edges[0], t.edges[1], t.edges[2]};
}
Ids EdgeTri3s(const gmTriangleMesh& mesh, std::int32_t id) {
  return {mesh.Edge(id).tri3s.begin(), mesh.Edge(id).tri3s.end()};
}

TEST(gmTriangleMesh, WorkedExample) {
  gmTriangleMesh mesh;
  // Triangle 2 brings the edges {2, 4} = 4 and {4, 3} = 5, and its last side (3, 2) finds edge 2.
  // Triangle 3 then reuses edge 5 and triangle 4 reuses edge 3, so 12 sides make 9 edges.
  AddIndexed(mesh, {{1, 2, 3}, {2, 4, 3}, {3, 4, 5}, {1, 3, 6}});
  ASSERT_EQ(mesh.Tri3Count(), 4);
  ASSERT_EQ(mesh.EdgeCount(), 9);
  EXPECT_EQ(mesh.NodeCount(), 0);
  const std::vector<Ids> edgeNodes = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 3},
                                      {4, 5}, {5, 3}, {3, 6}, {6, 1}};
  for (std::int32_t id = 1; id <= 9; ++id) {
    EXPECT_EQ(EdgeNodes(mesh, id), edgeNodes[static_cast<std::size_t>(id - 1)]) << "edge " << id;
    EXPECT_EQ(mesh.Edge(id).id, id);
  }
  EXPECT_EQ(Tri3Edges(mesh, 1), (Ids{1, 2, 3}));
  EXPECT_EQ(Tri3Edges(mesh, 2), (Ids{4, 5, 2}));
  EXPECT_EQ(Tri3Edges(mesh, 3), (Ids{5, 6, 7}));
  EXPECT_EQ(Tri3Edges(mesh, 4), (Ids{3, 8, 9}));
  EXPECT_EQ(EdgeTri3s(mesh, 2), (Ids{1, 2}));
  EXPECT_EQ(EdgeTri3s(mesh, 3), (Ids{1, 4}));
  EXPECT_EQ(EdgeTri3s(mesh, 5), (Ids{2, 3}));

  // Triangle 1 pushes 2 through edge 2 and then 4 through edge 3. The stack gives back 4 first,
  // which adds nothing, then 2, which pushes 3 through edge 5.
  EXPECT_EQ(Walk(mesh, true), (Ids{1, 4, 2, 3}));
  for (std::int32_t id = 1; id <= 4; ++id) EXPECT_EQ(mesh.Tri3(id).visited, 1);
  EXPECT_EQ(mesh.Tri3(1).queued, -1);  // the start is pushed without being queued
  for (std::int32_t id = 2; id <= 4; ++id) EXPECT_EQ(mesh.Tri3(id).queued, 1);
  for (std::int32_t id = 1; id <= 9; ++id) EXPECT_EQ(mesh.Edge(id).visited, -1);
}

// Runs through the six corner orders of one triangle. The key ignores order, so no second triangle
// appears and the stored corners stay {1, 2, 3}, but the edge slots follow the last add. For (2,
// 1, 3) the sides are (2,1) = 1, (1,3) = 3 and (3,2) = 2, hence {1, 3, 2}.
TEST(gmTriangleMesh, RepeatedTriangleIsOneAndRewritesItsEdges) {
  // Edges of the first add (1, 2, 3): {1,2} = 1, {2,3} = 2, {3,1} = 3.
  struct Case {
    Corners again;
    Ids edges;
  };
  const Case cases[] = {{{1, 2, 3}, {1, 2, 3}}, {{1, 3, 2}, {3, 2, 1}}, {{2, 1, 3}, {1, 3, 2}},
                        {{2, 3, 1}, {2, 3, 1}}, {{3, 1, 2}, {3, 1, 2}}, {{3, 2, 1}, {2, 1, 3}}};
  for (const Case& c : cases) {
    gmTriangleMesh mesh;
    AddIndexed(mesh, {{1, 2, 3}, c.again});
    EXPECT_EQ(mesh.Tri3Count(), 1);
    EXPECT_EQ(mesh.EdgeCount(), 3);
    EXPECT_EQ(Tri3Nodes(mesh, 1), (Ids{1, 2, 3}));
    EXPECT_EQ(Tri3Edges(mesh, 1), c.edges) << c.again.a << c.again.b << c.again.c;
    // Linking the same triangle twice must not list it twice on an edge.
    for (std::int32_t e = 1; e <= 3; ++e) EXPECT_EQ(EdgeTri3s(mesh, e), Ids{1});
    EXPECT_EQ(Walk(mesh, true), Ids{1});
  }
}

TEST(gmTriangleMesh, RepeatedTriangleFromPointsKeepsItsFirstCornerOrder) {
  gmTriangleMesh mesh;
  // The node ids come from the first triangle. 1e-10 is snapped to 0, so the third triangle reads
  // as (2, 3, 1) and needs no new node.
  AddSoup(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0,    // 1 2 3
                 0, 1, 0, 1, 0, 0, 0, 0, 0,    // the same, reversed
                 1, 0, 0, 0, 1, 0, 1e-10, 0, 0});  // rotated; the last corner snaps to node 1
  EXPECT_EQ(mesh.NodeCount(), 3);
  EXPECT_EQ(mesh.EdgeCount(), 3);
  EXPECT_EQ(mesh.Tri3Count(), 1);
  EXPECT_EQ(Tri3Nodes(mesh, 1), (Ids{1, 2, 3}));
  EXPECT_EQ(Tri3Edges(mesh, 1), (Ids{2, 3, 1}));  // (2,3), (3,1), (1,2) of the last add
  EXPECT_EQ(EdgeNodes(mesh, 3), (Ids{3, 1}));
  EXPECT_EQ(Walk(mesh, true), Ids{1});
}

TEST(gmTriangleMesh, DegenerateTriangles) {
  {
    gmTriangleMesh mesh;  // two equal corners: a self edge and one edge used twice
    AddIndexed(mesh, {{1, 1, 2}});
    EXPECT_EQ(mesh.EdgeCount(), 2);
    EXPECT_EQ(EdgeNodes(mesh, 1), (Ids{1, 1}));
    // With equal ends the tie goes to hi = 1 and lo = 0, so a self edge has one fixed form.
    EXPECT_EQ(mesh.Edge(1).hi, 1);
    EXPECT_EQ(mesh.Edge(1).lo, 0);
    EXPECT_EQ(EdgeNodes(mesh, 2), (Ids{1, 2}));
    EXPECT_EQ(Tri3Edges(mesh, 1), (Ids{1, 2, 2}));
    EXPECT_EQ(Walk(mesh, true), Ids{1});
  }
  {
    gmTriangleMesh mesh;  // three equal corners: one self edge three times over
    AddIndexed(mesh, {{7, 7, 7}});
    EXPECT_EQ(mesh.EdgeCount(), 1);
    EXPECT_EQ(Tri3Edges(mesh, 1), (Ids{1, 1, 1}));
    EXPECT_EQ(Walk(mesh, true), Ids{1});
  }
  {
    // Triangles 2 and 3 stand twice in triangle 1's neighbour list
    // [2, 3, 2, 3] and are pushed once each, so 3 comes off first.
    gmTriangleMesh mesh;
    AddIndexed(mesh, {{1, 1, 2}, {1, 2, 3}, {2, 1, 4}});
    EXPECT_EQ(EdgeTri3s(mesh, 2), (Ids{1, 2, 3}));
    EXPECT_EQ(Walk(mesh, true), (Ids{1, 3, 2}));
  }
  {
    gmTriangleMesh mesh;  // a point triangle is reached only through its self edge
    AddIndexed(mesh, {{1, 1, 1}, {1, 2, 3}});
    EXPECT_EQ(Walk(mesh, false), Ids{1});
  }
  {
    gmTriangleMesh mesh;
    // (1, 5, 1) has the sides (1,5), (5,1) and (1,1). The last is the self edge 4 of the point
    // triangle, so 2 and 3 are joined with each other but not with 1.
    AddIndexed(mesh, {{1, 2, 3}, {1, 1, 1}, {1, 5, 1}});
    EXPECT_EQ(Walk(mesh, false), Ids{1});
    EXPECT_EQ(EdgeTri3s(mesh, 4), (Ids{2, 3}));
  }
}

TEST(gmTriangleMesh, TriangleAlreadyOnTheStackIsNotPushedAgain) {
  // 1 pushes 2, 3, 4; 4 finds 2 queued and leaves it below 3.
  gmTriangleMesh mesh;
  // A second push of 2 would put it above 3 and give 1, 4, 2, 3. The expected order therefore
  // shows that the queued mark is checked, not just the visited mark.
  AddIndexed(mesh, {{1, 2, 3}, {1, 2, 4}, {2, 3, 5}, {1, 3, 4}});
  EXPECT_EQ(Walk(mesh, true), (Ids{1, 4, 3, 2}));
}

TEST(gmTriangleMesh, ThreeTrianglesOnOneEdgeAreAllNeighbours) {
  gmTriangleMesh mesh;
  AddIndexed(mesh, {{1, 2, 3}, {1, 2, 4}, {2, 1, 5}});
  EXPECT_EQ(mesh.EdgeCount(), 7);
  EXPECT_EQ(EdgeTri3s(mesh, 1), (Ids{1, 2, 3}));
  EXPECT_EQ(Walk(mesh, true), (Ids{1, 3, 2}));
  const gmBodies bodies = mesh.CountBodies();
  EXPECT_EQ(bodies.count, 1);
  EXPECT_EQ(bodies.largest, 3);
}

TEST(gmTriangleMesh, WalkStartsAtTheFirstRegisteredTriangle) {
  {
    // Triangle 1 has the largest key; the others are a body without it.
    gmTriangleMesh mesh;
    // A start at the smallest key would expand 2 and 3. The start at id 1 ends at once, since {10,
    // 11}, {11, 12} and {12, 10} have no other user.
    AddIndexed(mesh, {{10, 11, 12}, {1, 2, 3}, {1, 2, 4}});
    EXPECT_EQ(Walk(mesh, false), Ids{1});
  }
  {
    gmTriangleMesh mesh;
    AddIndexed(mesh, {{10, 11, 12}, {1, 10, 11}, {1, 2, 10}});
    EXPECT_EQ(Walk(mesh, true), (Ids{1, 2, 3}));
  }
}

// Each soup is a pair of triangles, and single tells whether the walk joins them. It does when two
// corners of one land on the same two nodes as two corners of the other, whatever the winding.
// Snapping pulls values near 0 to 0 and is no distance test, so 1 and 1 + 1e-10 stay apart, and
// 1e-9 itself is already outside the range.
TEST(gmTriangleMesh, NeighboursOnlyAcrossASharedEdge) {
  struct Case {
    const char* name;
    std::vector<double> soup;
    bool single;
  };
  const Case cases[] = {
      {"shared edge, opposite winding", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, -1, 0}, true},
      {"shared edge, same winding", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, -1, 0}, true},
      {"one shared corner", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0}, false},
      {"corners a tenth of a nano apart", {1, 0, 0, 2, 0, 0, 1, 1, 0, 1 + 1e-10, 0, 0, 2, 0, 0, 2, -1, 0}, false},
      {"0 and 1e-9 are two nodes", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1e-9, 0, 0, 1, 0, 0, 1, -1, 0}, false},
      {"tiny values snap together", {-5e-10, 0, 0, 1, 0, 0, 0, 1, 0, 3e-10, -0.0, 1e-12, 1, 0, 0, 1, -1, 0}, true},
  };
  for (const Case& c : cases) {
    gmTriangleMesh mesh;
    AddSoup(mesh, c.soup);
    EXPECT_EQ(mesh.IsConnected(), c.single) << c.name;
  }
}

// Two corners are one node when, after snapping, each coordinate has the same bits. -0.0 becomes
// +0.0 first, so the two zeros merge. NaNs are not snapped: they merge when sign and payload
// agree, and they match neither a number nor an infinity.
TEST(gmTriangleMesh, CornersMergeOnSnappedBitwiseEqualPositions) {
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  double otherNan = 0.0;
  const std::uint64_t otherBits = 0x7ff8000000000123u;
  std::memcpy(&otherNan, &otherBits, sizeof otherNan);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a[3];
    double b[3];
    bool same;
  };
  const Case cases[] = {
      {{1e-10, 0, 0}, {-3e-10, 0, 0}, true},
      {{-0.0, -0.0, -0.0}, {0, 0, 0}, true},
      {{1, 0, 0}, {1 + 1e-12, 0, 0}, false},
      {{0, 0, 0}, {1e-9, 0, 0}, false},
      {{-1e-9, 0, 0}, {1e-9, 0, 0}, false},
      {{qnan, 1, 2}, {qnan, 1, 2}, true},
      {{qnan, 1, 2}, {otherNan, 1, 2}, false},
      {{qnan, 1, 2}, {-qnan, 1, 2}, false},
      {{1, qnan, 2}, {1, 0, 2}, false},
      {{1, 2, qnan}, {1, 2, inf}, false},
      {{inf, -inf, 0}, {inf, -inf, 0}, true},
  };
  for (const Case& c : cases) {
    gmTriangleMesh mesh;
    ASSERT_TRUE(mesh.AllocTables(1));
    const std::int32_t a = mesh.FindOrAddNode(c.a).id;
    const std::int32_t b = mesh.FindOrAddNode(c.b).id;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, c.same ? 1 : 2) << "(" << c.a[0] << "," << c.a[1] << "," << c.a[2] << ") vs ("
                                 << c.b[0] << "," << c.b[1] << "," << c.b[2] << ")";
    EXPECT_EQ(mesh.NodeCount(), c.same ? 1 : 2);
  }
  // The merged tiny corner sits at +0.0, not at either input.
  gmTriangleMesh mesh;
  ASSERT_TRUE(mesh.AllocTables(1));
  const double tiny[3] = {-3e-10, -0.0, 5e-10};
  const gmPoint3& pos = mesh.FindOrAddNode(tiny).GetPos();
  // -0.0 == 0.0 is true, so the value checks below could not tell a negative zero; signbit can.
  EXPECT_FALSE(std::signbit(pos.x) || std::signbit(pos.y) || std::signbit(pos.z));
  EXPECT_EQ(pos.x, 0.0);
  EXPECT_EQ(pos.z, 0.0);
}

TEST(gmTriangleMesh, AllocTables) {
  gmTriangleMesh empty;
  EXPECT_FALSE(empty.AllocTables(0));
  for (std::int32_t bad : {-1, -9, kMin}) {
    gmTriangleMesh mesh;
    EXPECT_ANY_THROW(mesh.AllocTables(bad)) << bad;
  }
  gmTriangleMesh sized;  // sized, nothing added
  ASSERT_TRUE(sized.AllocTables(3));
  EXPECT_EQ(Walk(sized, false), Ids{});
  EXPECT_EQ(sized.CountBodies().count, 0);
}

TEST(gmTriangleMesh, NullCornerChangesNothing) {
  const double p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  gmTriangleMesh mesh;
  ASSERT_TRUE(mesh.AllocTables(1));
  // The null stands in each corner place in turn. The zero sum below shows that even with a null
  // third corner the first two are not registered, so the pointers are checked before a node is
  // made.
  EXPECT_FALSE(mesh.AddTri3ByPoints(nullptr, p + 3, p + 6));
  EXPECT_FALSE(mesh.AddTri3ByPoints(p, nullptr, p + 6));
  EXPECT_FALSE(mesh.AddTri3ByPoints(p, p + 3, nullptr));
  EXPECT_EQ(mesh.NodeCount() + mesh.EdgeCount() + mesh.Tri3Count(), 0);
  EXPECT_TRUE(mesh.AddTri3ByPoints(p, p + 3, p + 6));
  EXPECT_EQ(mesh.NodeCount(), 3);
  EXPECT_EQ(Tri3Nodes(mesh, 1), (Ids{1, 2, 3}));
}

// Fifty triangles set 10 apart share nothing, so they need 3 * kT nodes and edges, the most that
// kT triangles can ask of tables sized for them.
TEST(gmTriangleMesh, DisjointSoupFillsEveryId) {
  constexpr std::int32_t kT = 50;
  std::vector<double> soup;
  for (std::int32_t t = 0; t < kT; ++t) {
    const double x = 10.0 * t;
    soup.insert(soup.end(), {x, 0, 0, x + 1, 0, 0, x, 1, 0});
  }
  gmTriangleMesh mesh;
  AddSoup(mesh, soup);
  ASSERT_EQ(mesh.NodeCount(), 3 * kT);
  ASSERT_EQ(mesh.EdgeCount(), 3 * kT);
  ASSERT_EQ(mesh.Tri3Count(), kT);
  for (std::int32_t t = 0; t < kT; ++t) {
    const std::int32_t n = 3 * t + 1;  // first node id, also first edge id
    for (std::int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(mesh.Node(n + k).id, n + k);
      EXPECT_EQ(mesh.Node(n + k).GetPos().x, soup[static_cast<std::size_t>(9 * t + 3 * k)]);
    }
    EXPECT_EQ(mesh.Tri3(t + 1).id, t + 1);
    EXPECT_EQ(Tri3Nodes(mesh, t + 1), (Ids{n, n + 1, n + 2}));
    EXPECT_EQ(Tri3Edges(mesh, t + 1), (Ids{n, n + 1, n + 2}));
    EXPECT_EQ(EdgeNodes(mesh, n + 2), (Ids{n + 2, n}));
    EXPECT_EQ(EdgeTri3s(mesh, n + 1), Ids{t + 1});
  }
  EXPECT_EQ(Walk(mesh, false), Ids{1});
  const gmBodies bodies = mesh.CountBodies();
  EXPECT_EQ(bodies.count, kT);
  EXPECT_EQ(bodies.largest, 1);
  EXPECT_EQ(bodies.first, 1);
  EXPECT_EQ(bodies.tri3s, kT);
}

// The second triangle shares no corner with the first, so it needs new nodes, new edges and a new
// triangle entry. The test asks for an exception rather than a false return, and leaves its type
// open.
TEST(gmTriangleMesh, AddingPastTheSizedCapacityThrows) {
  const double soup[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5};
  gmTriangleMesh mesh;
  ASSERT_TRUE(mesh.AllocTables(1));
  ASSERT_TRUE(mesh.AddTri3ByPoints(soup, soup + 3, soup + 6));
  EXPECT_ANY_THROW(mesh.AddTri3ByPoints(soup + 9, soup + 12, soup + 15));
}

// Negative, zero and extreme indices work like others, since they are compared as keys and do not
// address a node table.
TEST(gmTriangleMesh, IndicesAreOnlyKeys) {
  gmTriangleMesh mesh;
  AddIndexed(mesh, {{-5, 0, kMax}, {kMax, 0, kMin}});
  EXPECT_EQ(mesh.NodeCount(), 0);
  EXPECT_EQ(Tri3Nodes(mesh, 1), (Ids{-5, 0, kMax}));
  EXPECT_EQ((Ids{mesh.Tri3(1).order[0], mesh.Tri3(1).order[1], mesh.Tri3(1).order[2]}),
            (Ids{2, 1, 0}));
  ASSERT_EQ(mesh.EdgeCount(), 5);
  struct Expected {
    Ids nodes;
    std::int32_t hi, lo;
  };
  // hi is the position of the larger end: 0 in {kMax, -5}, 1 in {kMin, kMax}. The second
  // triangle's first side finds edge 2, so six sides make five edges.
  const Expected edges[] = {{{-5, 0}, 1, 0},   {{0, kMax}, 1, 0}, {{kMax, -5}, 0, 1},
                            {{0, kMin}, 0, 1}, {{kMin, kMax}, 1, 0}};
  for (std::int32_t id = 1; id <= 5; ++id) {
    const Expected& e = edges[id - 1];
    EXPECT_EQ(EdgeNodes(mesh, id), e.nodes) << "edge " << id;
    EXPECT_EQ(mesh.Edge(id).hi, e.hi) << "edge " << id;
    EXPECT_EQ(mesh.Edge(id).lo, e.lo) << "edge " << id;
  }
  EXPECT_EQ(Tri3Edges(mesh, 2), (Ids{2, 4, 5}));  // (kMax, 0) is edge 2
  EXPECT_EQ(Walk(mesh, true), (Ids{1, 2}));
}

// The bodies are counted with no walk before. first is the size of the body that holds triangle 1:
// in the second row (9, 8, 7) stands alone, so first is 1 while largest is 3. In the last row (1,
// 1, 1) and (1, 1, 2) meet in the self edge {1, 1}, and (2, 2, 2) has just {2, 2}.
TEST(gmTriangleMesh, CountBodies) {
  struct Case {
    std::vector<Corners> tri3s;
    std::int32_t count, largest, first, tri3Count;
  };
  const Case cases[] = {
      {{{1, 2, 3}, {2, 4, 3}, {3, 4, 5}, {1, 3, 6}}, 1, 4, 4, 4},
      {{{9, 8, 7}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}}, 2, 3, 1, 4},
      {{{1, 2, 3}, {3, 4, 5}, {5, 6, 1}, {3, 2, 1}}, 3, 1, 1, 3},  // corners only; a repeat
      {{{1, 1, 1}, {1, 1, 2}, {2, 2, 2}}, 2, 2, 2, 3},
  };
  for (const Case& c : cases) {
    gmTriangleMesh mesh;
    AddIndexed(mesh, c.tri3s);
    const gmBodies bodies = mesh.CountBodies();
    EXPECT_EQ(bodies.count, c.count);
    EXPECT_EQ(bodies.largest, c.largest);
    EXPECT_EQ(bodies.first, c.first);
    EXPECT_EQ(bodies.tri3s, c.tri3Count);
  }
}

// A triangle registered on its own, before any of its edges, is the one that
// an add of the same triple finds and links.
TEST(gmTriangleMesh, TriangleRegisteredAloneIsFoundByTheAdds) {
  gmTriangleMesh mesh;
  ASSERT_TRUE(mesh.AllocTables(3));
  EXPECT_EQ(mesh.FindOrAddTri3(4, 5, 6).id, 1);
  EXPECT_EQ(mesh.Tri3(1).edges[0], 0);
  // The sides (6,5), (5,4) and (4,6) become edges 1, 2 and 3. The next add finds edge 3 through
  // (4, 6), which joins the two triangles.
  ASSERT_TRUE(mesh.AddTri3ByIndices(6, 5, 4));
  ASSERT_TRUE(mesh.AddTri3ByIndices(4, 6, 7));
  EXPECT_EQ(mesh.Tri3Count(), 2);
  EXPECT_EQ(Tri3Nodes(mesh, 1), (Ids{4, 5, 6}));
  EXPECT_EQ(Tri3Edges(mesh, 1), (Ids{1, 2, 3}));
  EXPECT_EQ(mesh.FindOrAddTri3(7, 4, 6).id, 2);
  EXPECT_EQ(Walk(mesh, true), (Ids{1, 2}));
}

// The walk's entries take the edge index's place; lookups after a walk,
// single and batch, must find the edges made before it and number new ones
// after them. Both a mesh whose index is large enough for the entries and
// one whose is not.
TEST(gmTriangleMesh, EdgesAreFoundAgainAfterAWalk) {
  for (const std::int32_t rows : {3, 40}) {
    SCOPED_TRACE("strip of " + std::to_string(2 * rows) + " triangles");
    std::vector<std::int32_t> strip;
    // Triangle i shares an edge with triangle i + 1, so m triangles have 2m + 1 edges. The half
    // added before the walk has 7 edges at 3 rows and 81 at 40, and the new edge below gets id 8
    // or 82.
    for (std::int32_t i = 0; i < 2 * rows; ++i) strip.insert(strip.end(), {i, i + 1, i + 2});
    const auto count = static_cast<std::int32_t>(strip.size() / 3);
    gmTriangleMesh mesh;
    ASSERT_TRUE(mesh.AllocTables(2 * count));
    mesh.AddTri3sByIndices(strip.data(), count / 2);
    const std::int32_t edges = mesh.EdgeCount();
    EXPECT_TRUE(mesh.IsConnected());
    EXPECT_EQ(mesh.FindOrAddEdge(1, 0).id, 1);
    EXPECT_EQ(mesh.FindOrAddEdge(2, 3).id, mesh.FindOrAddEdge(3, 2).id);
    EXPECT_EQ(mesh.EdgeCount(), edges);
    EXPECT_EQ(mesh.FindOrAddEdge(-1, -2).id, edges + 1);
    mesh.AddTri3sByIndices(strip.data() + 3 * (count / 2), count - count / 2);
    ASSERT_TRUE(mesh.AddTri3ByIndices(0, 1, 2));  // the first triangle again
    // straight takes the same adds one at a time and is not walked. The extra edge goes in at the
    // same point, because ids depend on the order of registration.
    gmTriangleMesh straight;
    ASSERT_TRUE(straight.AllocTables(2 * count));
    for (std::size_t i = 0; i < strip.size() / 2; i += 3) {
      straight.AddTri3ByIndices(strip[i], strip[i + 1], strip[i + 2]);
    }
    straight.FindOrAddEdge(-1, -2);
    for (std::size_t i = strip.size() / 2 / 3 * 3; i < strip.size(); i += 3) {
      straight.AddTri3ByIndices(strip[i], strip[i + 1], strip[i + 2]);
    }
    ASSERT_EQ(mesh.EdgeCount(), straight.EdgeCount());
    ASSERT_EQ(mesh.Tri3Count(), count);
    for (std::int32_t id = 1; id <= mesh.EdgeCount(); ++id) {
      EXPECT_EQ(EdgeNodes(mesh, id), EdgeNodes(straight, id)) << "edge " << id;
      EXPECT_EQ(EdgeTri3s(mesh, id), EdgeTri3s(straight, id)) << "edge " << id;
    }
  }
}

// Nine triangles on each edge of (0, 1, 2), more than a lookup scans, that
// triangle given in five corner orders before and after its edges are that
// busy, and two of the others given again last: the
// batch adds find each repeat as the single adds do, through the edges at
// first and through the triangle index once every edge is busy.
std::vector<Corners> BusyEdgesWithRepeats() {
  std::vector<Corners> tri3s = {{0, 1, 2}, {1, 2, 0}};
  for (std::int32_t i = 0; i < 9; ++i) {
    tri3s.insert(tri3s.end(), {{0, 1, 10 + 3 * i}, {2, 1, 11 + 3 * i}, {2, 0, 12 + 3 * i}});
    if (i == 4) tri3s.push_back({2, 1, 0});
  }
  tri3s.insert(tri3s.end(), {{1, 0, 2}, {0, 2, 1}, {10, 0, 1}, {0, 12, 2}});
  return tri3s;
}

// Compares id by id, so both meshes must have registered everything in the same order. The counts
// come first as ASSERTs, so that the loops do not ask for ids one mesh lacks. Node positions are
// not compared.
void ExpectSameRecords(const gmTriangleMesh& batch, const gmTriangleMesh& single) {
  ASSERT_EQ(batch.NodeCount(), single.NodeCount());
  ASSERT_EQ(batch.EdgeCount(), single.EdgeCount());
  ASSERT_EQ(batch.Tri3Count(), single.Tri3Count());
  for (std::int32_t id = 1; id <= single.EdgeCount(); ++id) {
    EXPECT_EQ(EdgeNodes(batch, id), EdgeNodes(single, id)) << "edge " << id;
    EXPECT_EQ(EdgeTri3s(batch, id), EdgeTri3s(single, id)) << "edge " << id;
  }
  for (std::int32_t id = 1; id <= single.Tri3Count(); ++id) {
    EXPECT_EQ(Tri3Nodes(batch, id), Tri3Nodes(single, id)) << "tri3 " << id;
    EXPECT_EQ(Tri3Edges(batch, id), Tri3Edges(single, id)) << "tri3 " << id;
  }
}

TEST(gmTriangleMesh, RepeatsOnBusyEdgesAreFoundByBatchAndSingleAdds) {
  const std::vector<Corners> tri3s = BusyEdgesWithRepeats();
  const auto count = static_cast<std::int32_t>(tri3s.size());
  std::vector<std::int32_t> indices;
  std::vector<double> soup;
  for (const Corners& t : tri3s) {
    for (std::int32_t n : {t.a, t.b, t.c}) {
      indices.push_back(n);
      soup.insert(soup.end(), {static_cast<double>(n), 0.5 * n, 1.0});
    }
  }
  gmTriangleMesh single;
  AddIndexed(single, tri3s);
  ASSERT_EQ(single.Tri3Count(), count - 6);  // four repeats of (0, 1, 2), two of the others
  EXPECT_EQ(Tri3Nodes(single, 1), (Ids{0, 1, 2}));
  EXPECT_EQ(Tri3Edges(single, 1), (Ids{3, 2, 1}));  // (0,2), (2,1), (1,0) of the last add
  EXPECT_EQ(EdgeTri3s(single, 1).size(), 10u);

  gmTriangleMesh batch;
  ASSERT_TRUE(batch.AllocTables(count));
  batch.AddTri3sByIndices(indices.data(), count);
  ExpectSameRecords(batch, single);

  gmTriangleMesh fromPoints;
  AddSoup(fromPoints, soup);
  gmTriangleMesh batchFromPoints;
  ASSERT_TRUE(batchFromPoints.AllocTables(count));
  batchFromPoints.AddTri3sByPoints(soup.data(), count);
  // The mesh from points is compared with its own single adds. Its edges hold node ids, where
  // corner 10 is node 4, and it has 30 nodes against none in the indexed mesh, so with that one
  // just the triangle count can agree.
  ExpectSameRecords(batchFromPoints, fromPoints);
  EXPECT_EQ(fromPoints.Tri3Count(), single.Tri3Count());
}

}  // namespace
