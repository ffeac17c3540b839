/*
 * Builds a triangle mesh from points or index triples with ordered maps, and tells whether its
 * triangles hang together across shared edges. A triangle passes through its corners, then its
 * three sides, then its own lookup, and linking writes the ids both ways between triangle and
 * edges. The maps decide what counts as equal, while the tables own the entities and are indexed
 * by id from 1. IsConnected leaves visited marks that WriteUnConnectedTri3s reads, so the walk has
 * to come first. BodyOfTri3s and CountBodies ignore those marks and group the triangles from the
 * edge lists alone.
 */
#include "ReferenceMesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace qstlgeo_test {

namespace {

// Copies the bytes with memcpy, since reading a double through an integer pointer would break the
// aliasing rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A total order per coordinate: numbers by value, then every NaN after all
// numbers, NaNs among themselves by bit pattern. On numbers this is the
// ordinary less-than, so the node order is the lexicographic position order.
int CompareCoord(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  // Both zeros compare equal here. A bare less-than on NaN would make it equivalent to every
  // number and break the strict ordering std::map relies on.
  if (!aNan && !bNan) return a < b ? -1 : (b < a ? 1 : 0);
  if (aNan != bNan) return aNan ? 1 : -1;
  const std::uint64_t aBits = Bits(a);
  const std::uint64_t bBits = Bits(b);
  return aBits < bBits ? -1 : (bBits < aBits ? 1 : 0);
}

template <class T>
const T& ById(const std::vector<std::unique_ptr<T>>& table, std::int32_t id) {
  if (id < 1 || static_cast<std::size_t>(id) >= table.size() || !table[static_cast<std::size_t>(id)]) {
    throw std::out_of_range("ReferenceMesh: no entity with this id");
  }
  return *table[static_cast<std::size_t>(id)];
}

// Registration as the mesh does it: the key is a copy of the search key, the
// value a separate heap entity whose id is the map's size once the key is in.
template <class T, class Less, class... Inputs>
T& FindOrAdd(std::map<T, T*, Less>& map, std::vector<std::unique_ptr<T>>& table,
             const Inputs&... inputs) {
  const T key(inputs...);
  auto [entry, added] = map.emplace(key, nullptr);
  // A hit returns the first entity untouched, so a repeated triangle or edge keeps the node order
  // it was first given.
  if (!added) return *entry->second;
  auto entity = std::make_unique<T>(inputs...);
  entity->id = static_cast<std::int32_t>(map.size());
  if (table.empty()) table.emplace_back();  // entry 0 is never used
  if (table.size() != static_cast<std::size_t>(entity->id)) {
    throw std::logic_error("ReferenceMesh: ids out of step with the table");
  }
  // The entity sits on the heap, so this pointer and the returned reference stay good while the
  // table grows; callers hold one node while adding the next.
  entry->second = entity.get();
  table.push_back(std::move(entity));
  return *entry->second;
}

}  // namespace

// The bound is strict, so 1e-9 stays as it is. -0.0 becomes 0.0, and NaN fails the comparison and
// passes through.
double SnapCoord(double value) { return std::fabs(value) < 1e-9 ? 0.0 : value; }

Node::Node(const double* xyz) {
  pos.x = SnapCoord(xyz[0]);
  pos.y = SnapCoord(xyz[1]);
  pos.z = SnapCoord(xyz[2]);
}

// hi and lo are positions in nodes, not ids: {3, 1} gives hi = 0 and lo = 1. The nodes keep the
// given direction, and equal ends give hi = 1.
Edge::Edge(const Node& a, const Node& b) : nodes{a.id, b.id} {
  if (nodes[0] <= nodes[1]) {
    hi = 1;
    lo = 0;
  } else {
    hi = 0;
    lo = 1;
  }
}

void Edge::AddTri3(const Tri3& t) { tri3s.insert(t.id); }

void Edge::CollectTri3s(IdList& list, std::int32_t exclude) const {
  for (std::int32_t tri3Id : tri3s) {
    if (exclude < 0 || tri3Id != exclude) list.push_back(tri3Id);
  }
}

// Three compare-and-swap steps sort order by falling node id and leave nodes alone. For nodes {4,
// 6, 5} order goes from {0, 1, 2} to {1, 0, 2} to {1, 2, 0}, which reads 6, 5, 4.
Tri3::Tri3(const Node& a, const Node& b, const Node& c) : nodes{a.id, b.id, c.id}, order{0, 1, 2} {
  if (nodes[order[0]] < nodes[order[1]]) std::swap(order[0], order[1]);
  if (nodes[order[0]] < nodes[order[2]]) std::swap(order[0], order[2]);
  if (nodes[order[1]] < nodes[order[2]]) std::swap(order[1], order[2]);
}

void Tri3::CollectEdges(IdList& list, std::int32_t index) const {
  if (index >= 0 && index <= 2) {
    list.push_back(edges[index]);
    return;
  }
  list.push_back(edges[0]);
  list.push_back(edges[1]);
  list.push_back(edges[2]);
}

void LinkTri3Edges(Tri3& t, Edge& e0, Edge& e1, Edge& e2) {
  Edge* const edges[3] = {&e0, &e1, &e2};
  for (int i = 0; i < 3; ++i) {
    t.edges[i] = edges[i]->id;
    edges[i]->AddTri3(t);
  }
}

bool NodeLess::operator()(const Node& p, const Node& q) const {
  if (const int c = CompareCoord(p.pos.x, q.pos.x)) return c < 0;
  if (const int c = CompareCoord(p.pos.y, q.pos.y)) return c < 0;
  return CompareCoord(p.pos.z, q.pos.z) < 0;
}

// Compares the higher ids first and then the lower, so (1, 2) and (2, 1) are equivalent and share
// one map entry.
bool EdgeLess::operator()(const Edge& e, const Edge& f) const {
  if (e.nodes[e.hi] < f.nodes[f.hi]) return true;
  if (e.nodes[e.hi] > f.nodes[f.hi]) return false;
  return e.nodes[e.lo] < f.nodes[f.lo];
}

bool Tri3Less::operator()(const Tri3& s, const Tri3& t) const {
  for (int i = 0; i < 3; ++i) {
    const std::int32_t a = s.nodes[s.order[i]];
    const std::int32_t b = t.nodes[t.order[i]];
    if (a < b) return true;
    if (b < a) return false;
  }
  return false;
}

// count is the number of doubles, not triangles. A tail of fewer than nine is dropped, so 20
// doubles give two triangles, and a null pointer gives an empty mesh.
ReferenceMesh ReferenceMesh::FromSoup(const double* xyz, std::size_t count) {
  ReferenceMesh mesh;
  const std::size_t tri3Count = xyz ? count / 9 : 0;
  for (std::size_t i = 0; i < tri3Count; ++i) {
    const double* p = xyz + 9 * i;
    mesh.AddTri3ByPoints(p, p + 3, p + 6);
  }
  mesh.answer_ = mesh.IsConnected();
  mesh.facetCount_ = mesh.WriteUnConnectedTri3s(mesh.report_);
  return mesh;
}

ReferenceMesh ReferenceMesh::FromIndices(const std::int32_t* indices, std::size_t tri3Count) {
  ReferenceMesh mesh;
  if (!indices) tri3Count = 0;
  for (std::size_t i = 0; i < tri3Count; ++i) {
    const std::int32_t* t = indices + 3 * i;
    mesh.AddTri3ByIndices(t[0], t[1], t[2]);
  }
  // No report is written here: an index mesh registers no nodes, so looking up a corner position
  // would throw.
  mesh.answer_ = mesh.IsConnected();
  return mesh;
}

Node& ReferenceMesh::FindOrAddNode(const double* xyz) { return FindOrAdd(nodeMap_, nodeTable_, xyz); }

Edge& ReferenceMesh::FindOrAddEdge(const Node& a, const Node& b) {
  return FindOrAdd(edgeMap_, edgeTable_, a, b);
}

Tri3& ReferenceMesh::FindOrAddTri3(const Node& a, const Node& b, const Node& c) {
  return FindOrAdd(tri3Map_, tri3Table_, a, b, c);
}

void ReferenceMesh::AddTri3ByPoints(const double* p0, const double* p1, const double* p2) {
  // Separate statements fix the order of node ids; as arguments of one call the three lookups
  // could run in any order.
  const Node& n0 = FindOrAddNode(p0);
  const Node& n1 = FindOrAddNode(p1);
  const Node& n2 = FindOrAddNode(p2);
  AddTri3(n0, n1, n2);
}

void ReferenceMesh::AddTri3ByIndices(std::int32_t a, std::int32_t b, std::int32_t c) {
  const double origin[3] = {0.0, 0.0, 0.0};
  // Edges and triangles read just the ids of these local nodes, so the shared position has no
  // effect and the nodes are not registered.
  Node n0(origin);
  Node n1(origin);
  Node n2(origin);
  n0.id = a;
  n1.id = b;
  n2.id = c;
  AddTri3(n0, n1, n2);
}

void ReferenceMesh::AddTri3(const Node& n0, const Node& n1, const Node& n2) {
  Edge& e01 = FindOrAddEdge(n0, n1);
  Edge& e12 = FindOrAddEdge(n1, n2);
  Edge& e20 = FindOrAddEdge(n2, n0);
  Tri3& t = FindOrAddTri3(n0, n1, n2);
  LinkTri3Edges(t, e01, e12, e20);
  inputTri3s_.push_back(t.id);
}

bool ReferenceMesh::IsConnected() {
  const std::size_t n = tri3Map_.size();
  if (n == 0) return false;
  std::deque<Tri3*> stack;  // used last-in-first-out only
  IdList neighbours;
  IdList edgeIds;
  std::size_t count = 0;
  // The start is the first registered triangle, not the smallest key. The marks and expanded_ are
  // not reset, so the answer holds for the first call on a mesh.
  stack.push_back(tri3Table_[1].get());
  while (!stack.empty()) {
    Tri3* t = stack.back();
    stack.pop_back();
    if (t->visited == 1) continue;
    t->visited = 1;
    ++count;
    expanded_.push_back(t->id);
    neighbours.clear();
    edgeIds.clear();
    t->CollectEdges(edgeIds, -1);
    for (std::int32_t edgeId : edgeIds) {
      if (edgeId >= 1 && static_cast<std::size_t>(edgeId) < edgeTable_.size()) {
        edgeTable_[static_cast<std::size_t>(edgeId)]->CollectTri3s(neighbours, t->id);
      }
    }
    for (std::int32_t id : neighbours) {
      Tri3* u = tri3Table_[static_cast<std::size_t>(id)].get();
      // A triangle can stand in neighbours several times; the queued mark keeps it from being
      // pushed again while it waits on the stack.
      if (u->visited != 1 && u->queued != 1) {
        stack.push_back(u);
        u->queued = 1;
      }
    }
  }
  return count == n;
}

std::int32_t ReferenceMesh::WriteUnConnectedTri3s(std::string& stlText) const {
  stlText = "solid UnConnectedTri3s\n";
  std::int32_t n = 0;
  // Facets come out in key order, not id order.
  for (const auto& entry : tri3Map_) {
    const Tri3& t = *entry.second;
    if (t.visited == 1) continue;
    stlText += "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop";
    for (std::int32_t nodeId : t.nodes) {
      const Position pos = NodeById(nodeId).pos;
      stlText += "\n\t\t\tvertex ";
      char buffer[256];
      std::memset(buffer, 0, sizeof buffer);
      const int length = std::snprintf(buffer, sizeof buffer, "%lf %lf %lf", pos.x, pos.y, pos.z);
      if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        stlText += buffer;
      } else if (length > 0) {
        // Numbers of 1e76 and more can outgrow the buffer; they are written
        // in full.
        std::vector<char> wide(static_cast<std::size_t>(length) + 1);
        std::snprintf(wide.data(), wide.size(), "%lf %lf %lf", pos.x, pos.y, pos.z);
        stlText += wide.data();
      }
    }
    stlText += "\n\t\tendloop\n\tendfacet\n";
    ++n;
  }
  stlText += "endsolid UnConnectedTri3s";
  return n;
}

const Node& ReferenceMesh::NodeById(std::int32_t id) const { return ById(nodeTable_, id); }
const Edge& ReferenceMesh::EdgeById(std::int32_t id) const { return ById(edgeTable_, id); }
const Tri3& ReferenceMesh::Tri3ById(std::int32_t id) const { return ById(tri3Table_, id); }

IdList ReferenceMesh::Tri3IdsInKeyOrder() const {
  IdList ids;
  for (const auto& entry : tri3Map_) ids.push_back(entry.second->id);
  return ids;
}

// Flood-fills from each triangle not yet reached, so bodies are numbered from 0 by their lowest
// triangle id; entry 0 stays -1. Edge slots are used unchecked, so each triangle must have been
// linked.
IdList ReferenceMesh::BodyOfTri3s() const {
  IdList body(tri3Table_.size(), -1);
  std::int32_t next = 0;
  for (std::size_t start = 1; start < tri3Table_.size(); ++start) {
    if (body[start] >= 0) continue;
    IdList stack{static_cast<std::int32_t>(start)};
    body[start] = next;
    while (!stack.empty()) {
      const Tri3& t = *tri3Table_[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      for (const std::int32_t e : t.edges) {
        for (const std::int32_t u : edgeTable_[static_cast<std::size_t>(e)]->tri3s) {
          if (body[static_cast<std::size_t>(u)] < 0) {
            body[static_cast<std::size_t>(u)] = next;
            stack.push_back(u);
          }
        }
      }
    }
    ++next;
  }
  return body;
}

Bodies ReferenceMesh::CountBodies() const {
  Bodies bodies;
  const std::size_t n = tri3Map_.size();
  bodies.tri3s = static_cast<std::int32_t>(n);
  if (n == 0) return bodies;
  std::vector<std::size_t> parent(n + 1);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto find = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t e = 1; e < edgeTable_.size(); ++e) {
    const auto& tri3s = edgeTable_[e]->tri3s;
    if (tri3s.empty()) continue;
    // root stays a root throughout the loop, since the first id just sets root's parent to itself
    // and the others are hung below it.
    const std::size_t root = find(static_cast<std::size_t>(*tri3s.begin()));
    for (std::int32_t id : tri3s) parent[find(static_cast<std::size_t>(id))] = root;
  }
  std::vector<std::int32_t> size(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) ++size[find(i)];
  for (std::size_t i = 1; i <= n; ++i) {
    if (size[i] == 0) continue;
    ++bodies.count;
    if (size[i] > bodies.largest) bodies.largest = size[i];
  }
  // This is the size of the body that holds triangle 1, which need not be the largest.
  bodies.first = size[find(1)];
  return bodies;
}

}  // namespace qstlgeo_test
