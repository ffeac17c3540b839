// The reference model against hand-worked meshes, so that a differential
// failure points at the library and not at the model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ReferenceMesh.h"
#include "TestMeshes.h"

namespace {

using qstlgeo_test::IdList;
using qstlgeo_test::ReferenceMesh;

// Returns the end nodes in stored order, which is the direction in which the edge was first
// registered, not smaller id first. The comparison below therefore also pins that direction.
std::vector<std::int32_t> EdgeNodes(const ReferenceMesh& mesh, std::int32_t id) {
  const auto& e = mesh.EdgeById(id);
  return {e.nodes[0], e.nodes[1]};
}

// Slot order matters here: edges[0] joins the first and second corner, edges[1] the second and
// third, edges[2] the third and first.
std::vector<std::int32_t> Tri3Edges(const ReferenceMesh& mesh, std::int32_t id) {
  const auto& t = mesh.Tri3ById(id);
  return {t.edges[0], t.edges[1], t.edges[2]};
}

TEST(ReferenceModel, WorkedExampleIdsEdgesAndWalkOrder) {
  const std::int32_t indices[] = {1, 2, 3, 2, 4, 3, 3, 4, 5, 1, 3, 6};
  const ReferenceMesh mesh = ReferenceMesh::FromIndices(indices, 4);

  // Fatal checks, because the lookups by id below throw std::out_of_range past the count.
  ASSERT_EQ(mesh.Tri3Count(), 4);
  ASSERT_EQ(mesh.EdgeCount(), 9);
  EXPECT_EQ(mesh.NodeCount(), 0);
  // Listed by first appearance. Triangle 2 closes with 3-2, which finds edge 2 and leaves it
  // stored as {2, 3}, so its new edges are only 4 and 5.
  const std::vector<std::vector<std::int32_t>> edgeNodes = {
      {1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 3}, {4, 5}, {5, 3}, {3, 6}, {6, 1}};
  for (std::int32_t id = 1; id <= 9; ++id) {
    EXPECT_EQ(EdgeNodes(mesh, id), edgeNodes[static_cast<std::size_t>(id - 1)]) << "edge " << id;
  }
  EXPECT_EQ(Tri3Edges(mesh, 1), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(Tri3Edges(mesh, 2), (std::vector<std::int32_t>{4, 5, 2}));
  EXPECT_EQ(Tri3Edges(mesh, 3), (std::vector<std::int32_t>{5, 6, 7}));
  EXPECT_EQ(Tri3Edges(mesh, 4), (std::vector<std::int32_t>{3, 8, 9}));
  EXPECT_TRUE(mesh.Answer());
  // Triangle 1 pushes 2 across edge 2, then 4 across edge 3. The last one in comes out first, so 4
  // is expanded before 2, and 2 then reaches 3 across edge 5.
  EXPECT_EQ(mesh.Expanded(), (IdList{1, 4, 2, 3}));
  EXPECT_EQ(mesh.Tri3ById(1).queued, -1);  // the start is pushed, not queued
  for (std::int32_t id = 2; id <= 4; ++id) EXPECT_EQ(mesh.Tri3ById(id).queued, 1);
}

std::string Vertex(const char* numbers) { return std::string("\n\t\t\tvertex ") + numbers; }

// The normal is the same text for every triangle. Each Vertex string starts with its own newline,
// so "outer loop" must not end in one.
std::string Facet(const char* a, const char* b, const char* c) {
  return "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop" + Vertex(a) + Vertex(b) + Vertex(c) +
         "\n\t\tendloop\n\tendfacet\n";
}

TEST(ReferenceModel, ReportListsUnreachedTrianglesInKeyOrder) {
  const double soup[] = {
      0,  0, 0, 1,  0, 0, 0,  1, 0,   // X
      10, 0, 0, 11, 0, 0, 10, 1, 0,   // Y
      20, 0, 0, 21, 0, 0, 20, 1, 0,   // W
      0,  1, 0, 11, 0, 0, 20, 0, 0};  // Z: single corners of X, Y and W
  const ReferenceMesh mesh = ReferenceMesh::FromSoup(soup, 36);

  EXPECT_FALSE(mesh.Answer());
  // Twelve corners, of which Z's three repeat nodes 3, 5 and 7.
  EXPECT_EQ(mesh.NodeCount(), 9);
  // Z has nodes 3, 5 and 7. Its largest id, 7, falls between Y's 6 and W's 9, so triangle 4 comes
  // before triangle 3.
  EXPECT_EQ(mesh.Tri3IdsInKeyOrder(), (IdList{1, 2, 4, 3}));
  const std::string expected =
      "solid UnConnectedTri3s\n" +
      Facet("10.000000 0.000000 0.000000", "11.000000 0.000000 0.000000", "10.000000 1.000000 0.000000") +
      Facet("0.000000 1.000000 0.000000", "11.000000 0.000000 0.000000", "20.000000 0.000000 0.000000") +
      Facet("20.000000 0.000000 0.000000", "21.000000 0.000000 0.000000", "20.000000 1.000000 0.000000") +
      "endsolid UnConnectedTri3s";
  EXPECT_EQ(mesh.Report(), expected);
  // 23 for the first line, 25 for the last, 3 x 95 of fixed facet text and 242 of coordinates.
  EXPECT_EQ(mesh.Report().size(), 575u);
  EXPECT_EQ(mesh.FacetCount(), 3);
  const auto bodies = mesh.CountBodies();
  // A shared corner does not join bodies, only a shared edge does.
  EXPECT_EQ(bodies.count, 4);
  EXPECT_EQ(bodies.largest, 1);
}

TEST(ReferenceModel, SingleBodyGivesTheEmptySolid) {
  const double soup[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const ReferenceMesh mesh = ReferenceMesh::FromSoup(soup, 18);
  EXPECT_TRUE(mesh.Answer());
  EXPECT_EQ(mesh.Report(), "solid UnConnectedTri3s\nendsolid UnConnectedTri3s");
  EXPECT_EQ(mesh.FacetCount(), 0);
}

TEST(ReferenceModel, HugeVertexNumbersAreWrittenInFull) {
  // The huge corner sits in the second triangle because the walk starts from the first, which is
  // therefore never reported.
  const double soup[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1e300, -1e300, 1e300, 2, 0, 0, 0, 2, 0};
  const ReferenceMesh mesh = ReferenceMesh::FromSoup(soup, 18);
  // The line takes 935 characters, as 1e300 prints 301 digits before the point.
  char expected[1024];
  std::snprintf(expected, sizeof expected, "vertex %lf %lf %lf\n", 1e300, -1e300, 1e300);
  ASSERT_GT(std::strlen(expected), 256u);
  EXPECT_NE(mesh.Report().find(expected), std::string::npos);
}

TEST(ReferenceModel, NodeMergingRules) {
  for (const qstlgeo_test::CornerPair& c : qstlgeo_test::CornerPairs()) {
    // A triangle a, b, a: two nodes unless a and b merge.
    double soup[9];
    // Copying bytes keeps a NaN's exact bit pattern, on which merging depends.
    std::memcpy(soup, c.a, sizeof c.a);
    std::memcpy(soup + 3, c.b, sizeof c.b);
    std::memcpy(soup + 6, c.a, sizeof c.a);
    const ReferenceMesh mesh = ReferenceMesh::FromSoup(soup, 9);
    EXPECT_EQ(mesh.NodeCount(), c.same ? 1 : 2) << c;
    // A tiny corner snaps to +0.0, whichever sign it had.
    if (std::abs(c.a[0]) < 1e-9) {
      // Tests the sign bit because -0.0 == 0.0 would hide a kept minus sign. Node 1 is corner a,
      // the first registered.
      EXPECT_FALSE(std::signbit(mesh.NodeById(1).pos.x)) << c;
    }
  }
}

}  // namespace
