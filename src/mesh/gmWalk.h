// gmWalk: what the single-body walk reads and writes instead of the mesh's
// tables while it runs.
//
// Each pop would otherwise chase the triangle, its three edges' triangle
// sets and every neighbour's flags through three large tables. A pre-pass
// reads the triangles in id order once and writes, for each, what its edges
// lead to and the walk flags it has; the walk then reads and sets only that,
// and writes the flags it set back onto the triangles when it ends, on every
// way out.
#ifndef QSTLGEO_MESH_GMWALK_H
#define QSTLGEO_MESH_GMWALK_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "mesh/gmBlock.h"
#include "mesh/gmEdge.h"
#include "mesh/gmEntityTable.h"
#include "mesh/gmTri3.h"

// The walk flags of one triangle while the walk runs, as bits.
constexpr std::uint32_t kWalkVisited = 1;
constexpr std::uint32_t kWalkQueued = 2;

// What the walk knows of one triangle. `across[k]` is what its edge k leads
// to: the one other triangle on it, 0 for none (also for an edge id out of
// range), or the negated edge id when there are more to look up in the
// edge. Neighbours and flags share one aligned 16-byte entry, so the line
// that answers whether a neighbour is to be pushed is the one its pop reads
// next.
struct gmWalkEntry {
  std::int32_t across[3];
  std::uint32_t flags;  // kWalkVisited, kWalkQueued
};
static_assert(sizeof(gmWalkEntry) == 16, "four entries to a cache line");
static_assert(gmBlock::kLine % sizeof(gmWalkEntry) == 0, "no entry straddles two lines");

// The entries of triangles 1 .. n, at their ids: in the storage given, or
// from the arena when it has room, else in a block of their own. Raw storage: the pre-pass writes every
// entry before the walk reads it.
class gmWalkEntries {
 public:
  // In `storage`, of `bytes`, when that is enough, else from the arena.
  gmWalkEntries(std::int32_t tri3Count, void* storage, std::size_t bytes, gmArena& arena);
  // What the entries of tri3Count triangles take.
  static std::size_t Bytes(std::int32_t tri3Count) noexcept {
    return (static_cast<std::size_t>(tri3Count) + 1) * sizeof(gmWalkEntry);
  }
  gmWalkEntry& operator[](std::int32_t id) noexcept {
    assert(id >= 1 && id <= count_);
    return entries_[id];
  }
  const gmWalkEntry& operator[](std::int32_t id) const noexcept {
    assert(id >= 1 && id <= count_);
    return entries_[id];
  }

 private:
  gmBlock block_;
  gmWalkEntry* entries_;
  [[maybe_unused]] std::int32_t count_;  // for the debug builds' id check
};

// The pre-pass: fills the entries of every triangle from the triangles and
// their edges, loading the edges of triangles some way ahead when
// `lookAhead` (tables beyond the caches).
void gmFillWalkEntries(const gmEntityTable<gmTri3>& tri3Table,
                       const gmEntityTable<gmEdge>& edgeTable, gmWalkEntries& entries,
                       bool lookAhead) noexcept;

// Sets on every triangle the flags that its entry holds and it lacks.
void gmWriteWalkFlags(const gmWalkEntries& entries, gmEntityTable<gmTri3>& tri3Table) noexcept;

#endif  // QSTLGEO_MESH_GMWALK_H
