// The single-body walk and its pre-pass.
#include "mesh/gmWalk.h"

#include "mesh/gmEdgeMarks.h"
#include "mesh/gmPrefetch.h"
#include "mesh/gmTriangleMesh.h"

namespace {

// How far ahead the pre-pass starts loading a triangle's edges.
constexpr std::int32_t kPrePassAhead = 16;

std::uint32_t FlagsOf(const gmTri3& t) noexcept {
  return (IsSet(t.visited) ? kWalkVisited : 0) | (IsSet(t.queued) ? kWalkQueued : 0);
}

}  // namespace

gmWalkEntries::gmWalkEntries(std::int32_t tri3Count, void* storage, std::size_t bytes,
                             gmArena& arena)
    : entries_(static_cast<gmWalkEntry*>(bytes >= Bytes(tri3Count) ? storage : arena.Take(Bytes(tri3Count)))),
      count_(tri3Count) {
  if (entries_ == nullptr) {
    block_ = gmBlock(Bytes(tri3Count));
    entries_ = static_cast<gmWalkEntry*>(block_.get());
  }
}

// An edge is counted by the ids other than t in its set, since a triangle
// left half-linked by an exhausted memory may name an edge whose set lacks
// it. The triangles are read in order, so their edges can be loaded some way
// ahead.
void gmFillWalkEntries(const gmEntityTable<gmTri3>& tri3Table,
                       const gmEntityTable<gmEdge>& edgeTable, gmWalkEntries& entries,
                       bool lookAhead) noexcept {
  const std::int32_t n = tri3Table.Count();
  const std::int32_t edgeCount = edgeTable.Count();
  auto inRange = [edgeCount](std::int32_t e) { return e > 0 && e <= edgeCount; };
  for (std::int32_t id = 1; id <= n; ++id) {
    if (lookAhead && id + kPrePassAhead <= n) {
      for (std::int32_t e : tri3Table[id + kPrePassAhead].edges) {
        if (inRange(e)) edgeTable.Prefetch(e);
      }
    }
    const gmTri3& t = tri3Table[id];
    gmWalkEntry& entry = entries[id];
    entry.flags = FlagsOf(t);
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t e = t.edges[k];
      std::int32_t to = 0;
      if (inRange(e)) {
        // The two sizes of nearly every edge read straight from the set.
        const gmSmallIdSet& set = edgeTable[e].tri3s;
        const std::int32_t* u = set.begin();
        switch (set.size()) {
          case 0: break;
          case 1: to = u[0] == id ? 0 : u[0]; break;
          case 2: to = u[0] == id ? u[1] : u[1] == id ? u[0] : -e; break;
          default: to = -e;
        }
      }
      entry.across[k] = to;
    }
  }
}

void gmWriteWalkFlags(const gmWalkEntries& entries, gmEntityTable<gmTri3>& tri3Table) noexcept {
  const std::int32_t n = tri3Table.Count();
  for (std::int32_t id = 1; id <= n; ++id) {
    const std::uint32_t flags = entries[id].flags;
    if (flags == 0) continue;
    gmTri3& t = tri3Table[id];
    if (flags & kWalkVisited) t.visited = 1;
    if (flags & kWalkQueued) t.queued = 1;
  }
}

// Pushes in the order of the plain walk: each edge in turn, and on each the
// other triangles in ascending order. An edge with one other triangle needs
// no mark: once any triangle on it has been expanded, every triangle on it
// is visited or queued, so a second look pushes nothing. Pushing while
// reading the edges, not after collecting them, pushes the same ids, as only
// `queued` changes meanwhile and a repeated id finds itself queued.
//
// The flags live in the entries while the walk runs and go onto the
// triangles when it ends, also when it ends early on exhausted memory.
bool gmTriangleMesh::IsConnected(gmIdList* expanded) {
  const std::int32_t n = tri3Table.Count();
  if (n == 0) return false;
  // The entries take the edge index's slots: no lookup runs during the walk,
  // and the next one allocates the index again.
  edgeIndex.Release();
  gmWalkEntries entries(n, edgeSlots, edgeSlotsBytes, arena);
  const bool lookAhead = LooksAhead();
  gmFillWalkEntries(tri3Table, edgeTable, entries, lookAhead);
  std::int32_t count = 0;
  try {
    gmEdgeMarks collected(edgeTable.Count());
    gmIdList stack;
    auto push = [&](std::int32_t u) {
      std::uint32_t& flags = entries[u].flags;
      if (flags & (kWalkVisited | kWalkQueued)) return;
      stack.push_back(u);
      flags |= kWalkQueued;
    };
    stack.push_back(1);
    while (!stack.empty()) {
      const std::int32_t id = stack.back();
      stack.pop_back();
      gmWalkEntry& at = entries[id];
      if (at.flags & kWalkVisited) continue;
      at.flags |= kWalkVisited;
      ++count;
      if (expanded != nullptr) expanded->push_back(id);
      const std::int32_t to[3] = {at.across[0], at.across[1], at.across[2]};
      // The neighbours' lines answer the pushes and, for the last one
      // pushed, the next pop (at random places on a shuffled input): load
      // all three at once rather than one after another. Entries in the
      // caches need no hint.
      if (lookAhead) {
        for (std::int32_t u : to) {
          if (u > 0) gmPrefetch(&entries[u]);
        }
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
  } catch (...) {
    gmWriteWalkFlags(entries, tri3Table);
    throw;
  }
  gmWriteWalkFlags(entries, tri3Table);
  return count == n;
}
