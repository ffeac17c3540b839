#include "mesh/gmTriangleMesh.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

std::uint64_t Bits(double value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t U32(std::int32_t id) noexcept {
  return static_cast<std::uint32_t>(id);
}

std::uint64_t HashPosition(const gmPoint3& p) noexcept {
  return gmHash3(Bits(p.x), Bits(p.y), Bits(p.z));
}

// Either order of the two node ids gives the same hash.
std::uint64_t HashEdge(std::int32_t a, std::int32_t b) noexcept {
  const gmEdge key(a, b);
  return gmMix(U32(key.Hi()) << 32 | U32(key.Lo()));
}

// Any order of the three node ids gives the same hash.
std::uint64_t HashTri3(std::int32_t a, std::int32_t b, std::int32_t c) noexcept {
  const gmTri3 key(a, b, c);
  return gmHash3(U32(key.Key(0)), U32(key.Key(1)), U32(key.Key(2)));
}

// Edges whose triangles have all been collected once. Every triangle on such
// an edge is visited or queued from then on (flags are never reset), so a
// second collection would push nothing: skipping it keeps the walk linear on
// an edge shared by many triangles, without changing what it does.
class gmEdgeMarks {
 public:
  explicit gmEdgeMarks(std::int32_t edgeCount)
      : bits_(static_cast<std::size_t>(edgeCount) / 64 + 1) {}
  // True the first time for each edge.
  bool Mark(std::int32_t edge) noexcept {
    std::uint64_t& word = bits_[static_cast<std::size_t>(edge) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (edge % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

// Triangles joined through shared edges: a disjoint-set forest over the ids
// 1 .. n, each set rooted at its smallest id.
class gmTri3Sets {
 public:
  explicit gmTri3Sets(std::int32_t n) : parent_(static_cast<std::size_t>(n) + 1) {
    for (std::size_t i = 0; i < parent_.size(); ++i) parent_[i] = static_cast<std::int32_t>(i);
  }

  std::int32_t Find(std::int32_t id) noexcept {
    while (Parent(id) != id) {
      Parent(id) = Parent(Parent(id));  // path halving
      id = Parent(id);
    }
    return id;
  }

  void Join(std::int32_t a, std::int32_t b) noexcept {
    a = Find(a);
    b = Find(b);
    if (a < b) Parent(b) = a;
    if (b < a) Parent(a) = b;
  }

 private:
  std::int32_t& Parent(std::int32_t id) noexcept { return parent_[static_cast<std::size_t>(id)]; }
  std::vector<std::int32_t> parent_;
};

}  // namespace

bool gmTriangleMesh::AllocTables(std::int32_t tri3Count) {
  if (tri3Count == 0) return false;
  if (tri3Count < 0) throw std::length_error("gmTriangleMesh: negative triangle count");
  const std::int64_t t = tri3Count;
  nodeTable.Alloc(3 * t + 1);
  edgeTable.Alloc(3 * t + 1);
  tri3Table.Alloc(t + 1);
  edgeIndex.Alloc(static_cast<std::uint64_t>(3 * t));
  tri3Index.Alloc(static_cast<std::uint64_t>(t));
  tri3Capacity = t;
  return true;
}

gmNode& gmTriangleMesh::FindOrAddNode(const double* xyz) {
  return FindOrAddNode(xyz, HashPosition(gmPoint3(xyz)));
}

gmNode& gmTriangleMesh::FindOrAddNode(const double* xyz, std::uint64_t hash) {
  const gmNode key(xyz);
  if (!nodeIndex.Allocated()) nodeIndex.Alloc(static_cast<std::uint64_t>(3 * tri3Capacity));
  std::int32_t& slot = nodeIndex.Find(hash, [&](std::int32_t id) {
    return SamePosition(nodeTable[id].pos, key.pos);
  });
  if (slot != 0) return nodeTable[slot];
  gmNode& node = nodeTable.Add(xyz);
  slot = node.id;
  return node;
}

gmEdge& gmTriangleMesh::FindOrAddEdge(std::int32_t a, std::int32_t b) {
  return FindOrAddEdge(a, b, HashEdge(a, b));
}

gmEdge& gmTriangleMesh::FindOrAddEdge(std::int32_t a, std::int32_t b, std::uint64_t hash) {
  const gmEdge key(a, b);
  std::int32_t& slot = edgeIndex.Find(hash, [&](std::int32_t id) {
    const gmEdge& e = edgeTable[id];
    return e.Hi() == key.Hi() && e.Lo() == key.Lo();
  });
  if (slot != 0) return edgeTable[slot];
  gmEdge& edge = edgeTable.Add(a, b);
  slot = edge.id;
  return edge;
}

gmTri3& gmTriangleMesh::FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c) {
  return FindOrAddTri3(a, b, c, HashTri3(a, b, c));
}

gmTri3& gmTriangleMesh::FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c,
                                      std::uint64_t hash) {
  const gmTri3 key(a, b, c);
  std::int32_t& slot = tri3Index.Find(hash, [&](std::int32_t id) {
    const gmTri3& t = tri3Table[id];
    return t.Key(0) == key.Key(0) && t.Key(1) == key.Key(1) && t.Key(2) == key.Key(2);
  });
  if (slot != 0) return tri3Table[slot];
  gmTri3& tri3 = tri3Table.Add(a, b, c);
  slot = tri3.id;
  return tri3;
}

bool gmTriangleMesh::AddTri3ByPoints(const double* p0, const double* p1, const double* p2) {
  if (p0 == nullptr || p1 == nullptr || p2 == nullptr) return false;
  const std::int32_t n0 = FindOrAddNode(p0).id;
  const std::int32_t n1 = FindOrAddNode(p1).id;
  const std::int32_t n2 = FindOrAddNode(p2).id;
  return AddTri3ByIndices(n0, n1, n2);
}

bool gmTriangleMesh::AddTri3ByIndices(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Entities never move once stored, so these references stay valid.
  gmEdge& e01 = FindOrAddEdge(a, b);
  gmEdge& e12 = FindOrAddEdge(b, c);
  gmEdge& e20 = FindOrAddEdge(c, a);
  gmTri3& t = FindOrAddTri3(a, b, c);
  LinkTri3Edges(t, e01, e12, e20);
  return true;
}

// The batch adds run each triangle through a pipeline of steps kAhead
// triangles apart: hash the corners and prefetch their node slots; prefetch
// the nodes those slots name; register the nodes, hash the edges and the
// triangle key and prefetch their slots; prefetch the edges and triangle
// those slots name; register the edges and the triangle and link them. The
// prefetches are only hints, and each kind is still registered triangle by
// triangle in input order, so ids and records are those of the single adds.
namespace {
constexpr std::int32_t kAhead = 8;
constexpr std::int32_t kRing = 64;  // a power of two above 4 * kAhead

bool InBatch(std::int32_t i, std::int32_t count) noexcept { return i >= 0 && i < count; }
}  // namespace

void gmTriangleMesh::StartNodes(Pending& p, const double* xyz) const noexcept {
  std::memcpy(p.corners, xyz, sizeof p.corners);
  for (std::int32_t k = 0; k < 3; ++k) {
    p.nodeHashes[k] = HashPosition(gmPoint3(p.corners + 3 * k));
    nodeIndex.Prefetch(p.nodeHashes[k]);
  }
}

void gmTriangleMesh::PrefetchNodes(const Pending& p) const noexcept {
  for (std::uint64_t hash : p.nodeHashes) {
    if (const std::int32_t id = nodeIndex.Peek(hash)) nodeTable.Prefetch(id);
  }
}

void gmTriangleMesh::RegisterNodes(Pending& p) {
  for (std::int32_t k = 0; k < 3; ++k) {
    p.nodes[k] = FindOrAddNode(p.corners + 3 * k, p.nodeHashes[k]).id;
  }
}

void gmTriangleMesh::StartEdges(Pending& p) const noexcept {
  const std::int32_t* n = p.nodes;
  p.edgeHashes[0] = HashEdge(n[0], n[1]);
  p.edgeHashes[1] = HashEdge(n[1], n[2]);
  p.edgeHashes[2] = HashEdge(n[2], n[0]);
  p.tri3Hash = HashTri3(n[0], n[1], n[2]);
  for (std::uint64_t hash : p.edgeHashes) edgeIndex.Prefetch(hash);
  tri3Index.Prefetch(p.tri3Hash);
}

void gmTriangleMesh::PrefetchEdges(const Pending& p) const noexcept {
  for (std::uint64_t hash : p.edgeHashes) {
    if (const std::int32_t id = edgeIndex.Peek(hash)) edgeTable.Prefetch(id);
  }
  if (const std::int32_t id = tri3Index.Peek(p.tri3Hash)) tri3Table.Prefetch(id);
}

void gmTriangleMesh::FinishTri3(const Pending& p) {
  const std::int32_t* n = p.nodes;
  gmEdge& e01 = FindOrAddEdge(n[0], n[1], p.edgeHashes[0]);
  gmEdge& e12 = FindOrAddEdge(n[1], n[2], p.edgeHashes[1]);
  gmEdge& e20 = FindOrAddEdge(n[2], n[0], p.edgeHashes[2]);
  gmTri3& t = FindOrAddTri3(n[0], n[1], n[2], p.tri3Hash);
  LinkTri3Edges(t, e01, e12, e20);
}

void gmTriangleMesh::AddTri3sByPoints(const double* xyz, std::int32_t count) {
  if (count <= 0) return;
  if (!nodeIndex.Allocated()) nodeIndex.Alloc(static_cast<std::uint64_t>(3 * tri3Capacity));
  Pending ring[kRing];
  for (std::int32_t i = 0; i < count + 4 * kAhead; ++i) {
    if (i < count) StartNodes(ring[i % kRing], xyz + 9 * static_cast<std::ptrdiff_t>(i));
    if (InBatch(i - kAhead, count)) PrefetchNodes(ring[(i - kAhead) % kRing]);
    if (InBatch(i - 2 * kAhead, count)) {
      Pending& p = ring[(i - 2 * kAhead) % kRing];
      RegisterNodes(p);
      StartEdges(p);
    }
    if (InBatch(i - 3 * kAhead, count)) PrefetchEdges(ring[(i - 3 * kAhead) % kRing]);
    if (InBatch(i - 4 * kAhead, count)) FinishTri3(ring[(i - 4 * kAhead) % kRing]);
  }
}

void gmTriangleMesh::AddTri3sByIndices(const std::int32_t* indices, std::int32_t count) {
  Pending ring[kRing];
  for (std::int32_t i = 0; i < count + 2 * kAhead; ++i) {
    if (i < count) {
      Pending& p = ring[i % kRing];
      const std::int32_t* in = indices + 3 * static_cast<std::ptrdiff_t>(i);
      std::copy(in, in + 3, p.nodes);
      StartEdges(p);
    }
    if (InBatch(i - kAhead, count)) PrefetchEdges(ring[(i - kAhead) % kRing]);
    if (InBatch(i - 2 * kAhead, count)) FinishTri3(ring[(i - 2 * kAhead) % kRing]);
  }
}

bool gmTriangleMesh::IsConnected(gmIdList* expanded) {
  if (tri3Table.Count() == 0) return false;
  return expanded != nullptr ? WalkFromFirstTri3(expanded) : MarkBodyOfFirstTri3();
}

bool gmTriangleMesh::WalkFromFirstTri3(gmIdList* expanded) {
  const std::int32_t n = tri3Table.Count();
  gmIdList stack;
  gmIdList edges;
  gmIdList neighbours;
  gmEdgeMarks collected(edgeTable.Count());
  std::int32_t count = 0;
  stack.push_back(1);
  while (!stack.empty()) {
    gmTri3& t = tri3Table[stack.back()];
    stack.pop_back();
    if (IsSet(t.visited)) continue;
    t.visited = 1;
    ++count;
    if (expanded != nullptr) expanded->push_back(t.id);
    neighbours.clear();
    edges.clear();
    t.CollectEdges(edges, -1);
    for (std::int32_t e : edges) {
      if (e > 0 && e <= edgeTable.Count() && collected.Mark(e)) {
        edgeTable[e].CollectTri3s(neighbours, t.id);
      }
    }
    for (std::int32_t id : neighbours) {
      gmTri3& u = tri3Table[id];
      if (!IsSet(u.visited) && !IsSet(u.queued)) {
        stack.push_back(id);
        u.queued = 1;
      }
    }
  }
  return count == n;
}

// Without a list to fill, the order of the walk cannot be seen, only its
// flags and its answer, and those follow from the body of triangle 1 alone:
// the walk expands every triangle it reaches (visited), and reaches every
// one but triangle 1 by pushing it as a neighbour (queued). A union-find
// over the edges' triangle sets finds that body in two passes in id order,
// where the walk would chase ids all over the tables.
bool gmTriangleMesh::MarkBodyOfFirstTri3() {
  gmTri3& first = tri3Table[1];
  // A second walk finds triangle 1 expanded and counts nothing.
  if (IsSet(first.visited)) return false;
  const std::int32_t n = tri3Table.Count();
  gmTri3Sets sets(n);
  for (std::int32_t e = 1; e <= edgeTable.Count(); ++e) {
    const gmSmallIdSet& tri3s = edgeTable[e].tri3s;
    for (const std::int32_t* t = tri3s.begin() + 1; t < tri3s.end(); ++t) {
      sets.Join(*tri3s.begin(), *t);
    }
  }
  // Roots are the smallest id of their set, so the body of triangle 1 is
  // the set whose root is 1.
  std::int32_t count = 0;
  for (std::int32_t id = 1; id <= n; ++id) {
    if (sets.Find(id) != 1) continue;
    gmTri3& t = tri3Table[id];
    t.visited = 1;
    if (id != 1) t.queued = 1;
    ++count;
  }
  return count == n;
}

gmBodies gmTriangleMesh::CountBodies() const {
  gmBodies bodies;
  const std::int32_t n = tri3Table.Count();
  bodies.tri3s = n;
  std::vector<bool> reached(static_cast<std::size_t>(n) + 1);
  gmEdgeMarks collected(edgeTable.Count());
  gmIdList stack;
  for (std::int32_t start = 1; start <= n; ++start) {
    if (reached[static_cast<std::size_t>(start)]) continue;
    std::int32_t size = 0;
    reached[static_cast<std::size_t>(start)] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const gmTri3& t = tri3Table[stack.back()];
      stack.pop_back();
      ++size;
      for (std::int32_t e : t.edges) {
        if (e <= 0 || e > edgeTable.Count() || !collected.Mark(e)) continue;
        for (std::int32_t u : edgeTable[e].tri3s) {
          if (!reached[static_cast<std::size_t>(u)]) {
            reached[static_cast<std::size_t>(u)] = true;
            stack.push_back(u);
          }
        }
      }
    }
    ++bodies.count;
    bodies.largest = std::max(bodies.largest, size);
    if (start == 1) bodies.first = size;
  }
  return bodies;
}
