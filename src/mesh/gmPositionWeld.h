// gmPositionWeld: the node of each corner of a soup as a dense id, 0, 1,
// 2, ... in the order of first occurrence: corners are one node exactly when
// their snapped positions are (gmSnap).
#ifndef QSTLGEO_MESH_GMPOSITIONWELD_H
#define QSTLGEO_MESH_GMPOSITIONWELD_H

#include <cstddef>
#include <cstdint>

#include "mesh/gmHash.h"
#include "mesh/gmScratch.h"
#include "mesh/gmSnap.h"

class gmPositionWeld {
 public:
  // Sized for `expectedNodes` and at most `maxNodes` (the corners): the
  // slots from `arena` while they fit (ArenaBytes), and past them in blocks
  // of their own; the positions in a block of their own for `maxNodes`, of
  // which only the pages the nodes fill are ever touched, so that they never
  // grow by a copy.
  gmPositionWeld(std::size_t expectedNodes, std::size_t maxNodes, const gmHashFactors& factors,
                 gmArena& arena);
  static std::size_t ArenaBytes(std::size_t expectedNodes);

  // Done with finding: the slots go (their place in the arena is free for
  // what comes after them), the positions stay.
  void DropSlots() noexcept {
    slots_ = gmScratch<std::uint64_t>();
    mask_ = 0;
  }

  // The ids of `count` corners of three doubles at `xyz`, into ids[0 ..
  // count). Each double is read once. With a table beyond the cache each
  // corner's slot is loaded some corners ahead, and the node that slot names
  // a few after that, so that the misses of many lookups overlap instead of
  // queueing one behind another.
  void FindAll(const double* xyz, std::size_t count, std::uint32_t* ids);

  std::uint32_t Count() const noexcept { return count_; }
  // The position of node `id`, below Count().
  const gmPosition& Position(std::uint32_t id) const noexcept { return positions_[id]; }

 private:
  std::uint64_t Hash(const gmPosition& p) const noexcept {
    return gmFold(p.x) * factors_[0] + gmFold(p.y) * factors_[1] + gmFold(p.z) * factors_[2];
  }

  // A slot holds the id in its high half and a tag of the hash in its low
  // one, never 0 (0 marks an empty slot); a position is compared only where
  // the tag matches.
  static std::uint32_t Tag(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash >> 16) | 1;
  }
  // The id of the node at `p`, whose hash is `hash`: found, or the next one.
  std::uint32_t Find(const gmPosition& p, std::uint64_t hash) {
    const std::uint32_t tag = Tag(hash);
    const std::size_t i = gmProbe(hash >> shift_, mask_, [&](std::size_t k) {
      const std::uint64_t slot = slots_[k];
      return slot == 0 || (static_cast<std::uint32_t>(slot) == tag && positions_[slot >> 32] == p);
    });
    const std::uint64_t slot = slots_[i];
    return slot != 0 ? static_cast<std::uint32_t>(slot >> 32) : Add(p, tag, i);
  }
  // A new node at `p`, in the empty slot `i`.
  std::uint32_t Add(const gmPosition& p, std::uint32_t tag, std::size_t i);
  // Slots that a closed mesh fills a quarter of (SlotBitsFor) take a mesh
  // of more nodes up to three quarters before they double: linear probes
  // of 8-byte slots stay within a line or two, and a soup of disjoint
  // triangles (six times the nodes of a closed mesh) needs half the table.
  bool Crowded() const noexcept { return 4 * std::size_t{count_} > 3 * (mask_ + 1); }
  // Slots at most three quarters full.
  void Grow();
  void Rehash(gmScratch<std::uint64_t> slots, unsigned bits) noexcept;

  std::uint64_t factors_[3];
  unsigned shift_ = 0;
  std::size_t mask_ = 0;
  gmScratch<gmPosition> positions_;  // by id
  gmScratch<std::uint64_t> slots_;
  std::uint32_t count_ = 0;
};

#endif  // QSTLGEO_MESH_GMPOSITIONWELD_H
