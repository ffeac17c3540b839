// Registration: sizing the tables, and finding or adding each node, edge and
// triangle of one add under the next id of its kind.
#include "mesh/gmTriangleMesh.h"

#include <algorithm>
#include <stdexcept>

#include "mesh/gmMeshKeys.h"
#include "mesh/gmWalk.h"

using gmMeshKeys::EdgeKey;
using gmMeshKeys::SameTri3;

namespace {

// The most triangles an edge may carry for a lookup to scan them instead of
// asking the triangle index: scanning costs at most this many steps per
// triangle, so it stays linear however often one triangle comes again.
constexpr std::uint32_t kScanBound = 8;

bool OnEdge(const gmEdge& e, std::int32_t tri3) noexcept {
  return std::binary_search(e.tri3s.begin(), e.tri3s.end(), tri3);
}

}  // namespace

// A closed mesh has half as many nodes as triangles and half as many more
// edges, and that is what the arena holds: a mesh with more (open, or a
// soup) allocates the rest of its tables as it reaches them.
bool gmTriangleMesh::AllocTables(std::int32_t tri3Count) {
  if (tri3Count == 0) return false;
  if (tri3Count < 0) throw std::length_error("gmTriangleMesh: negative triangle count");
  const std::int64_t t = tri3Count;
  const std::int64_t nodesExpected = t / 2 + 3;
  const std::int64_t edgesExpected = 3 * t / 2 + 3;
  // A closed mesh has half as many more edges as triangles, but the edge
  // slots are not sized by the edges alone: an edge's line follows its
  // larger node, two nodes to a line, so a closed mesh wants a line (16
  // slots) for every two of its T / 2 nodes, 4T slots. Far fewer, and many
  // lines are shared by several pairs of nodes; on a shuffled input the late
  // nodes, the larger end of most of their edges, overfill the lines they
  // share, and every edge spilled from its line costs a miss that nothing
  // prefetched. At least 3T slots (room for 9T / 4 entries) keeps the index
  // within 24 bytes per triangle; a soup's 3T edges grow it at most once.
  //
  // The walk needs no index, so its entries take the edge index's place in
  // the arena when that is large enough (four slots or more per triangle),
  // and only otherwise a place of their own.
  const std::uint64_t edgeEntries = EdgeIndexEntries(t);
  const std::size_t edgeSlotBytes = gmIdIndex::Bytes(edgeEntries);
  const std::size_t walkBytes = gmWalkEntries::Bytes(tri3Count);
  const std::size_t bytes =
      gmArena::Room(gmEntityTable<gmNode>::ArenaBytes(3 * t + 1, nodesExpected)) +
      gmArena::Room(gmEntityTable<gmEdge>::ArenaBytes(3 * t + 1, edgesExpected)) +
      gmArena::Room(gmEntityTable<gmTri3>::ArenaBytes(t + 1, t + 1)) +
      gmArena::Room(gmIdIndex::Bytes(NodeIndexEntries(t))) + gmArena::Room(edgeSlotBytes) +
      (walkBytes <= edgeSlotBytes ? 0 : gmArena::Room(walkBytes));
  arena = gmArena(bytes);
  nodeTable.Alloc(3 * t + 1, &arena, nodesExpected);
  edgeTable.Alloc(3 * t + 1, &arena, edgesExpected);
  tri3Table.Alloc(t + 1, &arena, t + 1);
  edgeSlots = arena.Take(edgeSlotBytes);
  edgeSlotsBytes = edgeSlots != nullptr ? edgeSlotBytes : 0;
  tri3Capacity = t;
  AllocEdgeIndex();
  return true;
}

// After AllocTables, and again on the first edge lookup after a walk, which
// takes the index's place: the edges so far are placed anew.
void gmTriangleMesh::PlaceEdgeIndex() {
  const std::int32_t count = edgeTable.Count();
  const std::uint64_t entries =
      std::max<std::uint64_t>(EdgeIndexEntries(tri3Capacity), static_cast<std::uint64_t>(count) + 1);
  gmIdIndex index;
  index.AllocIn(entries, static_cast<std::uint64_t>(3 * tri3Capacity), edgeSlots, edgeSlotsBytes);
  index.PlaceAll(count, [&](std::int32_t id) {
    const gmEdge& e = edgeTable[id];
    return hashes.Edge(EdgeKey(e.nodes[0], e.nodes[1]));
  });
  edgeIndex = std::move(index);
}

// On the first node only: a mesh filled from indices has none. Sized for a
// closed mesh (half as many nodes as triangles), growing to three per
// triangle for a soup.
void gmTriangleMesh::AllocNodeIndex() {
  if (nodeIndex.Allocated()) return;
  nodeIndex.Alloc(NodeIndexEntries(tri3Capacity), static_cast<std::uint64_t>(3 * tri3Capacity), &arena);
}

gmNode& gmTriangleMesh::FindOrAddNode(const double* xyz) {
  const gmPoint3 pos(xyz);
  AllocNodeIndex();
  return FindOrAddNode(pos, hashes.Position(pos));
}

gmNode& gmTriangleMesh::FindOrAddNode(const gmPoint3& pos, std::uint64_t hash) {
  nodeIndex.MakeRoom(nodeTable.Count(), [&](std::int32_t id) { return hashes.Position(nodeTable[id].pos); });
  gmIdIndex::Slot slot = nodeIndex.Find(hash, [&](std::int32_t id) {
    return SamePosition(nodeTable[id].pos, pos);
  });
  if (slot.Id() != 0) return nodeTable[slot.Id()];
  gmNode& node = nodeTable.Add(pos);
  slot.Store(node.id);
  return node;
}

gmEdge& gmTriangleMesh::FindOrAddEdge(std::int32_t a, std::int32_t b) {
  AllocEdgeIndex();
  return edgeTable[FindOrAddEdgeId(a, b, hashes.Edge(EdgeKey(a, b)), 0)];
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
    return hashes.Edge(EdgeKey(e.nodes[0], e.nodes[1]));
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
  tri3Index.MakeRoom(tri3Table.Count(), [&](std::int32_t id) { return hashes.Tri3(tri3Table[id]); });
  gmIdIndex::Slot slot = tri3Index.Find(hashes.Tri3(key), [&](std::int32_t id) {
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
  index.PlaceAll(count, [&](std::int32_t id) { return hashes.Tri3(tri3Table[id]); });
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
  AllocEdgeIndex();
  // Entities never move once stored, so these pointers stay valid.
  const std::int32_t ids[3] = {FindOrAddEdgeId(a, b, hashes.Edge(EdgeKey(a, b)), 0),
                               FindOrAddEdgeId(b, c, hashes.Edge(EdgeKey(b, c)), 0),
                               FindOrAddEdgeId(c, a, hashes.Edge(EdgeKey(c, a)), 0)};
  gmEdge* const e[3] = {&edgeTable[ids[0]], &edgeTable[ids[1]], &edgeTable[ids[2]]};
  AddTri3(a, b, c, e, ids);
  return true;
}

