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

// The node pair as one number, the same for either order: larger id in the
// high half.
std::uint64_t EdgeKey(std::int32_t a, std::int32_t b) noexcept {
  return a <= b ? U32(b) << 32 | U32(a) : U32(a) << 32 | U32(b);
}

// The low half of an edge's hash names its line of slots by the larger node
// id, two ids to a line: a new node's edges, and those of the node made just
// before it, share a line that is still in the cache when they are made and
// again when the next row of a mesh in generation order finds them. The
// mixed rest gives the tag and the slot within the line. Two ids and not
// more, because a node registered late in a shuffled input is the larger end
// of most of its edges, and four such nodes would overfill their line.
std::uint64_t HashEdge(std::uint64_t key) noexcept {
  const std::uint64_t mixed = gmMix(key);
  const std::uint64_t line = (key >> 33 << 4) & 0xffffffffULL;
  return (mixed & 0xffffffff00000000ULL) | line | (mixed & 15);
}

std::uint64_t HashTri3(const gmTri3& t) noexcept {
  return gmHash3(U32(t.Key(0)), U32(t.Key(1)), U32(t.Key(2)));
}

bool SameTri3(const gmTri3& s, const gmTri3& t) noexcept {
  return s.Key(0) == t.Key(0) && s.Key(1) == t.Key(1) && s.Key(2) == t.Key(2);
}

// The most triangles an edge may carry for a lookup to scan them instead of
// asking the triangle index: scanning costs at most this many steps per
// triangle, so it stays linear however often one triangle comes again.
constexpr std::uint32_t kScanBound = 8;

bool OnEdge(const gmEdge& e, std::int32_t tri3) noexcept {
  return std::binary_search(e.tri3s.begin(), e.tri3s.end(), tri3);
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

}  // namespace

bool gmTriangleMesh::AllocTables(std::int32_t tri3Count) {
  if (tri3Count == 0) return false;
  if (tri3Count < 0) throw std::length_error("gmTriangleMesh: negative triangle count");
  const std::int64_t t = tri3Count;
  nodeTable.Alloc(3 * t + 1);
  edgeTable.Alloc(3 * t + 1);
  tri3Table.Alloc(t + 1);
  // A closed mesh has half as many nodes and half as many more edges as
  // triangles, but the edge slots are not sized by the edges alone: an
  // edge's line follows its larger node, two nodes to a line, so a closed
  // mesh wants a line (16 slots) for every two of its T / 2 nodes, 4T slots.
  // Far fewer, and lines are shared by nodes far apart in id; on a shuffled
  // input the late nodes, the larger end of most of their edges, overfill
  // the lines they share, and every edge spilled from its line costs a miss
  // that nothing prefetched. At least 3T slots (room for 9T / 4 entries)
  // leaves at most a third of the lines shared and keeps the index within
  // 24 bytes per triangle; a soup's 3T edges grow it at most once.
  edgeIndex.Alloc(static_cast<std::uint64_t>(9 * t / 4), static_cast<std::uint64_t>(3 * t));
  tri3Capacity = t;
  return true;
}

// On the first node only: a mesh filled from indices has none. Sized for a
// closed mesh (half as many nodes as triangles), growing to three per
// triangle for a soup.
void gmTriangleMesh::AllocNodeIndex() {
  if (nodeIndex.Allocated()) return;
  nodeIndex.Alloc(static_cast<std::uint64_t>(tri3Capacity / 2 + 1),
                  static_cast<std::uint64_t>(3 * tri3Capacity));
}

gmNode& gmTriangleMesh::FindOrAddNode(const double* xyz) {
  return FindOrAddNode(xyz, HashPosition(gmPoint3(xyz)));
}

gmNode& gmTriangleMesh::FindOrAddNode(const double* xyz, std::uint64_t hash) {
  const gmPoint3 pos(xyz);
  AllocNodeIndex();
  nodeIndex.MakeRoom(nodeTable.Count(), [&](std::int32_t id) { return HashPosition(nodeTable[id].pos); });
  gmIdIndex::Slot slot = nodeIndex.Find(hash, [&](std::int32_t id) {
    return SamePosition(nodeTable[id].pos, pos);
  });
  if (slot.Id() != 0) return nodeTable[slot.Id()];
  gmNode& node = nodeTable.Add(xyz);
  slot.Store(node.id);
  return node;
}

gmEdge& gmTriangleMesh::FindOrAddEdge(std::int32_t a, std::int32_t b) {
  return FindOrAddEdge(a, b, HashEdge(EdgeKey(a, b)));
}

gmEdge& gmTriangleMesh::FindOrAddEdge(std::int32_t a, std::int32_t b, std::uint64_t hash) {
  return edgeTable[FindOrAddEdgeId(a, b, hash, 0)];
}

// The id comes from the slot, not the edge: an edge found here is read only
// where its nodes and triangle set lie, which PrefetchEdges loaded.
std::int32_t gmTriangleMesh::FindOrAddEdgeId(std::int32_t a, std::int32_t b, std::uint64_t hash,
                                             std::int32_t likely) {
  auto same = [&](std::int32_t id) {
    const gmEdge& e = edgeTable[id];
    return (e.nodes[0] == a && e.nodes[1] == b) || (e.nodes[0] == b && e.nodes[1] == a);
  };
  // Ids stay in the index for good and an edge's nodes never change, so an
  // id that Peek gave for this hash and that has these nodes is the answer.
  if (likely != 0 && same(likely)) return likely;
  edgeIndex.MakeRoom(edgeTable.Count(), [&](std::int32_t id) {
    const gmEdge& e = edgeTable[id];
    return HashEdge(EdgeKey(e.nodes[0], e.nodes[1]));
  });
  gmIdIndex::Slot slot = edgeIndex.Find(hash, same);
  if (const std::int32_t id = slot.Id()) return id;
  const std::int32_t id = edgeTable.Add(a, b).id;
  slot.Store(id);
  return id;
}

// Nothing links this triangle to its edges, so it goes through the index,
// which answers every lookup from then on.
gmTri3& gmTriangleMesh::FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c) {
  return FindOrAddIndexedTri3(a, b, c);
}

// A registered triangle with the key of (a, b, c) has the same three edges
// and is in each of their sets, so the smallest set holds it if any does;
// an edge made by this add holds none. Only when every set is too large to
// scan does the index take over, and then for good: each new triangle must
// go into it anyway, which costs the same probe as the lookup.
gmTri3& gmTriangleMesh::FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c,
                                      const gmEdge* const e[3]) {
  if (tri3Index.Allocated() || tri3sOffEdges) return FindOrAddIndexedTri3(a, b, c);
  const gmSmallIdSet* fewest = &e[0]->tri3s;
  for (std::int32_t k = 1; k < 3; ++k) {
    if (e[k]->tri3s.size() < fewest->size()) fewest = &e[k]->tri3s;
  }
  if (fewest->size() > kScanBound) return FindOrAddIndexedTri3(a, b, c);
  if (!fewest->empty()) {
    const gmTri3 key(a, b, c);
    for (std::int32_t id : *fewest) {
      // Not on all three edges, not this triangle: that spares most visits
      // to the neighbours' records.
      if (!OnEdge(*e[0], id) || !OnEdge(*e[1], id) || !OnEdge(*e[2], id)) continue;
      gmTri3& t = tri3Table[id];
      if (SameTri3(t, key)) return t;
    }
  }
  return tri3Table.Add(a, b, c);
}

gmTri3& gmTriangleMesh::FindOrAddIndexedTri3(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (!tri3Index.Allocated()) BuildTri3Index();
  const gmTri3 key(a, b, c);
  tri3Index.MakeRoom(tri3Table.Count(), [&](std::int32_t id) { return HashTri3(tri3Table[id]); });
  gmIdIndex::Slot slot = tri3Index.Find(HashTri3(key), [&](std::int32_t id) {
    return SameTri3(tri3Table[id], key);
  });
  if (slot.Id() != 0) return tri3Table[slot.Id()];
  gmTri3& tri3 = tri3Table.Add(a, b, c);
  slot.Store(tri3.id);
  return tri3;
}

// One pass over the triangles so far, into an index sized for all that the
// tables take. Built aside, so that exhausted memory leaves the mesh as it
// was.
void gmTriangleMesh::BuildTri3Index() {
  const std::int32_t count = tri3Table.Count();
  const auto most = static_cast<std::uint64_t>(std::max<std::int64_t>(tri3Capacity, count));
  gmIdIndex index;
  index.Alloc(most, most);
  index.PlaceAll(count, [&](std::int32_t id) { return HashTri3(tri3Table[id]); });
  tri3Index = std::move(index);
}

void gmTriangleMesh::AddTri3(std::int32_t a, std::int32_t b, std::int32_t c, gmEdge* const e[3],
                            const std::int32_t edgeIds[3]) {
  gmTri3& tri3 = FindOrAddTri3(a, b, c, e);
  try {
    LinkTri3Edges(tri3, e, edgeIds);
  } catch (...) {
    tri3sOffEdges = true;
    throw;
  }
}

bool gmTriangleMesh::AddTri3ByPoints(const double* p0, const double* p1, const double* p2) {
  if (p0 == nullptr || p1 == nullptr || p2 == nullptr) return false;
  const std::int32_t n0 = FindOrAddNode(p0).id;
  const std::int32_t n1 = FindOrAddNode(p1).id;
  const std::int32_t n2 = FindOrAddNode(p2).id;
  return AddTri3ByIndices(n0, n1, n2);
}

bool gmTriangleMesh::AddTri3ByIndices(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Entities never move once stored, so these pointers stay valid.
  const std::int32_t ids[3] = {FindOrAddEdgeId(a, b, HashEdge(EdgeKey(a, b)), 0),
                               FindOrAddEdgeId(b, c, HashEdge(EdgeKey(b, c)), 0),
                               FindOrAddEdgeId(c, a, HashEdge(EdgeKey(c, a)), 0)};
  gmEdge* const e[3] = {&edgeTable[ids[0]], &edgeTable[ids[1]], &edgeTable[ids[2]]};
  AddTri3(a, b, c, e, ids);
  return true;
}

// The batch adds run each triangle through a pipeline of steps kAhead
// triangles apart: hash the corners and prefetch their node slots; prefetch
// the nodes those slots name; register the nodes, hash the edges and
// prefetch their slots; prefetch the edges those slots name; register the
// edges and the triangle and link them. The prefetches are only hints, and
// each kind is still registered triangle by triangle in input order, so ids
// and records are those of the single adds. A corner or edge that the
// previous triangle already had is taken from it: finding an entity that
// exists changes nothing, so skipping that lookup changes nothing either.
namespace {
constexpr std::int32_t kAhead = 8;
constexpr std::int32_t kRing = 64;  // a power of two above 4 * kAhead

bool InBatch(std::int32_t i, std::int32_t count) noexcept { return i >= 0 && i < count; }

// Same bits, hence the same snapped position, hence the same node.
bool SameCorner(const double* p, const double* q) noexcept {
  return std::memcmp(p, q, 3 * sizeof(double)) == 0;
}

// The position in `keys` of `key`, or -1.
std::int32_t IndexOf(const std::uint64_t (&keys)[3], std::uint64_t key) noexcept {
  return key == keys[0] ? 0 : key == keys[1] ? 1 : key == keys[2] ? 2 : -1;
}
}  // namespace

void gmTriangleMesh::StartNodes(Pending& p, const Pending* previous,
                                const double* xyz) const noexcept {
  std::memcpy(p.corners, xyz, sizeof p.corners);
  for (std::int32_t k = 0; k < 3; ++k) {
    const double* corner = p.corners + 3 * k;
    std::int32_t shared = -1;
    if (previous != nullptr) {
      const double* q = previous->corners;
      shared = SameCorner(corner, q) ? 0 : SameCorner(corner, q + 3) ? 1 : SameCorner(corner, q + 6) ? 2 : -1;
    }
    p.sharedNode[k] = shared;
    if (shared >= 0) continue;
    p.nodeHashes[k] = HashPosition(gmPoint3(corner));
    nodeIndex.Prefetch(p.nodeHashes[k]);
  }
}

void gmTriangleMesh::PrefetchNodes(const Pending& p) const noexcept {
  for (std::int32_t k = 0; k < 3; ++k) {
    if (p.sharedNode[k] >= 0) continue;
    if (const std::int32_t id = nodeIndex.Peek(p.nodeHashes[k])) nodeTable.Prefetch(id);
  }
}

void gmTriangleMesh::RegisterNodes(Pending& p, const Pending* previous) {
  for (std::int32_t k = 0; k < 3; ++k) {
    p.nodes[k] = p.sharedNode[k] >= 0
                     ? previous->nodes[p.sharedNode[k]]
                     : FindOrAddNode(p.corners + 3 * k, p.nodeHashes[k]).id;
  }
}

void gmTriangleMesh::StartEdges(Pending& p, const Pending* previous) const noexcept {
  const std::int32_t* n = p.nodes;
  p.edgeKeys[0] = EdgeKey(n[0], n[1]);
  p.edgeKeys[1] = EdgeKey(n[1], n[2]);
  p.edgeKeys[2] = EdgeKey(n[2], n[0]);
  for (std::int32_t k = 0; k < 3; ++k) {
    p.sharedEdge[k] = previous != nullptr ? IndexOf(previous->edgeKeys, p.edgeKeys[k]) : -1;
    if (p.sharedEdge[k] >= 0) continue;
    p.edgeHashes[k] = HashEdge(p.edgeKeys[k]);
    edgeIndex.Prefetch(p.edgeHashes[k]);
  }
  if (tri3Index.Allocated()) tri3Index.Prefetch(HashTri3(gmTri3(n[0], n[1], n[2])));
}

// Leaves in p.edges the likely id of each edge that is not shared (0 when the
// edge is probably new), for FinishTri3 to check before it probes again.
void gmTriangleMesh::PrefetchEdges(Pending& p) const noexcept {
  for (std::int32_t k = 0; k < 3; ++k) {
    p.edges[k] = 0;
    if (p.sharedEdge[k] >= 0) continue;
    // Only the lines of the nodes and the triangle set: that is all the
    // lookup and the link read, and it spares the second line of half of
    // the edges that straddle two.
    if (const std::int32_t id = edgeIndex.Peek(p.edgeHashes[k])) {
      p.edges[k] = id;
      const gmEdge& e = edgeTable[id];
      gmPrefetch(e.nodes);
      gmPrefetch(reinterpret_cast<const unsigned char*>(&e.tri3s + 1) - 1);
    }
  }
}

void gmTriangleMesh::FinishTri3(Pending& p, const Pending* previous) {
  const std::int32_t* n = p.nodes;
  gmEdge* e[3];
  for (std::int32_t k = 0; k < 3; ++k) {
    p.edges[k] = p.sharedEdge[k] >= 0 ? previous->edges[p.sharedEdge[k]]
                                      : FindOrAddEdgeId(n[k], n[(k + 1) % 3], p.edgeHashes[k],
                                                        p.edges[k]);
    e[k] = &edgeTable[p.edges[k]];
  }
  AddTri3(n[0], n[1], n[2], e, p.edges);
}

void gmTriangleMesh::AddTri3sByPoints(const double* xyz, std::int32_t count) {
  if (count <= 0) return;
  AllocNodeIndex();
  Pending ring[kRing];
  // The pending triangle i and the one before it in the input, if any.
  auto at = [&](std::int32_t i) -> Pending& { return ring[i % kRing]; };
  auto before = [&](std::int32_t i) -> Pending* { return i > 0 ? &ring[(i - 1) % kRing] : nullptr; };
  for (std::int32_t i = 0; i < count + 4 * kAhead; ++i) {
    if (i < count) StartNodes(at(i), before(i), xyz + 9 * static_cast<std::ptrdiff_t>(i));
    if (InBatch(i - kAhead, count)) PrefetchNodes(at(i - kAhead));
    if (const std::int32_t j = i - 2 * kAhead; InBatch(j, count)) {
      RegisterNodes(at(j), before(j));
      StartEdges(at(j), before(j));
    }
    if (InBatch(i - 3 * kAhead, count)) PrefetchEdges(at(i - 3 * kAhead));
    if (const std::int32_t j = i - 4 * kAhead; InBatch(j, count)) FinishTri3(at(j), before(j));
  }
}

void gmTriangleMesh::AddTri3sByIndices(const std::int32_t* indices, std::int32_t count) {
  Pending ring[kRing];
  auto at = [&](std::int32_t i) -> Pending& { return ring[i % kRing]; };
  auto before = [&](std::int32_t i) -> Pending* { return i > 0 ? &ring[(i - 1) % kRing] : nullptr; };
  for (std::int32_t i = 0; i < count + 2 * kAhead; ++i) {
    if (i < count) {
      const std::int32_t* in = indices + 3 * static_cast<std::ptrdiff_t>(i);
      std::copy(in, in + 3, at(i).nodes);
      StartEdges(at(i), before(i));
    }
    if (InBatch(i - kAhead, count)) PrefetchEdges(at(i - kAhead));
    if (const std::int32_t j = i - 2 * kAhead; InBatch(j, count)) FinishTri3(at(j), before(j));
  }
}

// The walk reads what it needs from one compact array instead of the
// tables: each pop would otherwise chase the triangle, its three edges'
// triangle sets and every neighbour's flags through three large tables.
namespace {

// Raw storage for `count` values, on huge pages when that is large; nothing
// is initialised, as every entry is written before it is read.
template <class T>
class gmScratch {
 public:
  explicit gmScratch(std::size_t count) : block_(Bytes(count)) {}
  T* data() const noexcept { return static_cast<T*>(block_.get()); }

 private:
  static std::size_t Bytes(std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < 4 * gmBlock::kHugePage) return bytes;
    return (bytes + gmBlock::kHugePage - 1) / gmBlock::kHugePage * gmBlock::kHugePage;
  }
  gmBlock block_;
};

// How far ahead the pre-pass starts loading a triangle's edges.
constexpr std::int32_t kAcrossAhead = 16;

constexpr std::uint32_t kVisited = 1;
constexpr std::uint32_t kQueued = 2;
constexpr std::uint32_t kWalked = kVisited | kQueued;
// The triangle had neither flag, and the pre-pass has already written both
// onto it: a walk that reaches it sets both, so only a triangle the walk
// leaves without one needs it put back.
constexpr std::uint32_t kPreset = 4;

// What the walk knows of one triangle. `to[k]` is what its edge k leads to:
// the one other triangle on it, 0 for none (also for an edge id out of
// range), or the negated edge id when there are more to look up in the
// edge. Neighbours and flags share one cache line (16 bytes, aligned): the
// line that answers whether a neighbour is to be pushed is the one its pop
// reads next.
struct gmAcross {
  std::int32_t to[3];
  std::uint32_t flags;
};
static_assert(sizeof(gmAcross) == 16, "four entries to a cache line");

// The walk's entries of every triangle, with the flags taken from the
// triangles and settled on them when the walk ends or leaves on an
// exception. The pre-pass reads every triangle anyway, so it writes the
// flags that a full walk leaves there, and the end puts back only what the
// walk did not set; when every triangle was reached from a fresh start,
// that is the start's `queued` alone. A triangle the walk did not set keeps
// whatever value it had.
class gmWalkTable {
 public:
  explicit gmWalkTable(gmEntityTable<gmTri3>& tri3s)
      : tri3s_(tri3s), entries_(static_cast<std::size_t>(tri3s.Count()) + 1) {}
  gmWalkTable(const gmWalkTable&) = delete;
  gmWalkTable& operator=(const gmWalkTable&) = delete;
  ~gmWalkTable() {
    if (!armed_) return;
    if (allReached_ && allPreset_) {
      // Pushed without being queued, and nothing queues an expanded one.
      tri3s_[1].queued = -1;
      return;
    }
    const gmAcross* a = entries_.data();
    for (std::int32_t id = 1; id <= tri3s_.Count(); ++id) {
      const std::uint32_t f = a[id].flags;
      if (f == 0 || f == (kPreset | kWalked)) continue;
      Settle(tri3s_[id], f);
    }
  }

  // Takes the triangle's flags into its entry; when it has neither, writes
  // both onto it. The walk arms the settling once every entry is filled.
  void ReadFlags(std::int32_t id, gmTri3& t) noexcept {
    std::uint32_t f = 0;
    if (t.visited == -1 && t.queued == -1) {
      t.visited = 1;
      t.queued = 1;
      f = kPreset;
    } else {
      allPreset_ = false;
      f = (IsSet(t.visited) ? kVisited : 0) | (IsSet(t.queued) ? kQueued : 0);
    }
    entries_.data()[id].flags = f;
  }
  void Arm() noexcept { armed_ = true; }
  // Every triangle was expanded.
  void AllReached() noexcept { allReached_ = true; }

  gmAcross* data() const noexcept { return entries_.data(); }

 private:
  static void Settle(gmTri3& t, std::uint32_t f) noexcept {
    if (f & kPreset) {
      if (!(f & kVisited)) t.visited = -1;
      if (!(f & kQueued)) t.queued = -1;
      return;
    }
    if (f & kVisited) t.visited = 1;
    if (f & kQueued) t.queued = 1;
  }

  gmEntityTable<gmTri3>& tri3s_;
  gmScratch<gmAcross> entries_;
  bool armed_ = false;
  bool allPreset_ = true;
  bool allReached_ = false;
};

// Fills every triangle's entry. An edge is counted by the ids other than t
// in its set, since a triangle left half-linked by an exhausted memory may
// name an edge whose set lacks it. The triangles are read in order, so
// their edges can be loaded some way ahead.
void BuildAcross(gmEntityTable<gmTri3>& tri3Table, const gmEntityTable<gmEdge>& edgeTable,
                 gmWalkTable& walk) noexcept {
  const std::int32_t n = tri3Table.Count();
  const std::int32_t edgeCount = edgeTable.Count();
  auto inRange = [edgeCount](std::int32_t e) { return e > 0 && e <= edgeCount; };
  gmAcross* const across = walk.data();
  for (std::int32_t id = 1; id <= n; ++id) {
    if (id + kAcrossAhead <= n) {
      for (std::int32_t e : tri3Table[id + kAcrossAhead].edges) {
        if (inRange(e)) edgeTable.Prefetch(e);
      }
    }
    gmTri3& t = tri3Table[id];
    walk.ReadFlags(id, t);
    std::int32_t* out = across[id].to;
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t e = t.edges[k];
      std::int32_t to = 0;
      if (inRange(e)) {
        const gmSmallIdSet& set = edgeTable[e].tri3s;
        if (set.size() > 2) {
          to = -e;
        } else {
          for (std::int32_t u : set) {
            if (u == id) continue;
            to = to == 0 ? u : -e;
          }
        }
      }
      out[k] = to;
    }
  }
}

}  // namespace

// Pushes in the order of the plain walk: each edge in turn, and on each the
// other triangles in ascending order. An edge with one other triangle needs
// no mark: once any triangle on it has been expanded, every triangle on it
// is visited or queued, so a second look pushes nothing. Pushing while
// reading the edges, not after collecting them, pushes the same ids, as only
// `queued` changes meanwhile and a repeated id finds itself queued.
bool gmTriangleMesh::IsConnected(gmIdList* expanded) {
  const std::int32_t n = tri3Table.Count();
  if (n == 0) return false;
  gmWalkTable walk(tri3Table);
  BuildAcross(tri3Table, edgeTable, walk);
  walk.Arm();
  gmAcross* const across = walk.data();
  gmEdgeMarks collected(edgeTable.Count());
  gmIdList stack;
  auto push = [&](std::int32_t u) {
    std::uint32_t& flags = across[u].flags;
    if (flags & kWalked) return;
    stack.push_back(u);
    flags |= kQueued;
  };
  std::int32_t count = 0;
  stack.push_back(1);
  while (!stack.empty()) {
    const std::int32_t id = stack.back();
    stack.pop_back();
    gmAcross& at = across[id];
    if (at.flags & kVisited) continue;
    at.flags |= kVisited;
    ++count;
    if (expanded != nullptr) expanded->push_back(id);
    const std::int32_t to[3] = {at.to[0], at.to[1], at.to[2]};
    // The neighbours' lines answer the pushes and, for the last one pushed,
    // the next pop (at random places on a shuffled input): load all three
    // at once rather than one after another.
    for (std::int32_t u : to) {
      if (u > 0) gmPrefetch(&across[u]);
    }
    for (std::int32_t k = 0; k < 3; ++k) {
      if (to[k] > 0) {
        push(to[k]);
      } else if (to[k] < 0 && collected.Mark(-to[k])) {
        for (std::int32_t u : edgeTable[-to[k]].tri3s) {
          if (u != id) push(u);
        }
      }
    }
  }
  if (count == n) walk.AllReached();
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
