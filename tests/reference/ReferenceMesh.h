// ReferenceMesh: a deliberately plain model of the mesh, for differential
// tests, fuzzers and benchmark cross-checks.
//
// It keeps the textbook design the library's fast tables must behave like:
// one ordered map per kind keyed by entity values (the orderings are the
// merging rules), heap entities that get ids 1, 2, 3 ... in first-registration
// order, an ordered set of triangle ids per edge, a last-in-first-out walk
// from triangle 1, and the unconnected-triangle report in triangle-key order.
// Nothing here is tuned; everything is written to be obviously right.
//
// NaN: a NaN coordinate merges only with a NaN of the same bit pattern in the
// same component, as in the library. Non-NaN coordinates compare by value
// (after snapping, equal values have equal bits, so this is bitwise identity
// too).
#ifndef QSTLGEO_TESTS_REFERENCE_REFERENCEMESH_H
#define QSTLGEO_TESTS_REFERENCE_REFERENCEMESH_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qstlgeo_test {

using IdList = std::vector<std::int32_t>;

// +0.0 for a magnitude strictly below 1e-9, the value itself otherwise
// (NaN and the infinities included).
double SnapCoord(double value);

struct Position {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct Entity {
  std::int32_t id = -1;
  std::int32_t queued = -1;
  std::int32_t visited = -1;
};

struct Node : Entity {
  Position pos;  // snapped
  explicit Node(const double* xyz);
};

struct Tri3;

struct Edge : Entity {
  std::int32_t nodes[2];
  std::set<std::int32_t> tri3s;
  std::int32_t hi;  // index into nodes of the larger id
  std::int32_t lo;  // index into nodes of the smaller id

  Edge(const Node& a, const Node& b);
  void AddTri3(const Tri3& t);
  void CollectTri3s(IdList& list, std::int32_t exclude) const;
};

struct Tri3 : Entity {
  std::int32_t nodes[3];
  std::int32_t edges[3] = {0, 0, 0};
  std::int32_t order[3];  // nodes[order[0]] >= nodes[order[1]] >= nodes[order[2]]

  Tri3(const Node& a, const Node& b, const Node& c);
  void CollectEdges(IdList& list, std::int32_t index) const;
};

void LinkTri3Edges(Tri3& t, Edge& e0, Edge& e1, Edge& e2);

// Strict weak orderings of the three kinds.
struct NodeLess {
  bool operator()(const Node& p, const Node& q) const;
};
struct EdgeLess {
  bool operator()(const Edge& e, const Edge& f) const;
};
struct Tri3Less {
  bool operator()(const Tri3& s, const Tri3& t) const;
};

// Connected components of the registered triangles across shared edges.
struct Bodies {
  std::int32_t count = 0;
  std::int32_t largest = 0;
  std::int32_t first = 0;  // size of the body that holds triangle 1
  std::int32_t tri3s = 0;
};

// A mesh built, walked and (for soups) reported on at construction.
class ReferenceMesh {
 public:
  // count doubles at xyz, nine per triangle; count / 9 triangles are added
  // (this models the mesh, not the entry points' input check).
  static ReferenceMesh FromSoup(const double* xyz, std::size_t count);
  // tri3Count triangles of three node indices each.
  static ReferenceMesh FromIndices(const std::int32_t* indices, std::size_t tri3Count);

  ReferenceMesh(ReferenceMesh&&) = default;
  ReferenceMesh& operator=(ReferenceMesh&&) = default;
  ReferenceMesh(const ReferenceMesh&) = delete;
  ReferenceMesh& operator=(const ReferenceMesh&) = delete;

  bool Answer() const { return answer_; }
  // Triangle ids in the order the walk expanded them.
  const IdList& Expanded() const { return expanded_; }

  std::int32_t NodeCount() const { return static_cast<std::int32_t>(nodeMap_.size()); }
  std::int32_t EdgeCount() const { return static_cast<std::int32_t>(edgeMap_.size()); }
  std::int32_t Tri3Count() const { return static_cast<std::int32_t>(tri3Map_.size()); }
  // By id, 1 .. count; throw std::out_of_range otherwise.
  const Node& NodeById(std::int32_t id) const;
  const Edge& EdgeById(std::int32_t id) const;
  const Tri3& Tri3ById(std::int32_t id) const;
  // Triangle ids in ascending key order (the order of the report).
  IdList Tri3IdsInKeyOrder() const;

  // The unconnected-triangle report and its facet count; empty text and 0
  // for a mesh built from indices, which has no node positions.
  const std::string& Report() const { return report_; }
  std::int32_t FacetCount() const { return facetCount_; }

  Bodies CountBodies() const;
  // The registered id of each input triangle, in input order.
  const IdList& InputTri3s() const { return inputTri3s_; }
  // The body of each registered triangle (index 0 unused), numbered from 0
  // in the order of their smallest triangle id, across shared edges.
  IdList BodyOfTri3s() const;

 private:
  ReferenceMesh() = default;

  Node& FindOrAddNode(const double* xyz);
  Edge& FindOrAddEdge(const Node& a, const Node& b);
  Tri3& FindOrAddTri3(const Node& a, const Node& b, const Node& c);
  void AddTri3ByPoints(const double* p0, const double* p1, const double* p2);
  void AddTri3ByIndices(std::int32_t a, std::int32_t b, std::int32_t c);
  void AddTri3(const Node& n0, const Node& n1, const Node& n2);
  bool IsConnected();
  std::int32_t WriteUnConnectedTri3s(std::string& stlText) const;

  // Map values point at the entities owned by the tables (entry 0 empty).
  std::map<Node, Node*, NodeLess> nodeMap_;
  std::map<Edge, Edge*, EdgeLess> edgeMap_;
  std::map<Tri3, Tri3*, Tri3Less> tri3Map_;
  std::vector<std::unique_ptr<Node>> nodeTable_;
  std::vector<std::unique_ptr<Edge>> edgeTable_;
  std::vector<std::unique_ptr<Tri3>> tri3Table_;

  bool answer_ = false;
  IdList inputTri3s_;
  IdList expanded_;
  std::string report_;
  std::int32_t facetCount_ = 0;
};

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_REFERENCE_REFERENCEMESH_H
