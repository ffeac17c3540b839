// gmNodeWeld: the node of each corner as a dense id, 0, 1, 2, ... in the
// order of first occurrence. gmPositionWeld merges corners by snapped
// position, as the mesh merges nodes; gmIndexWeld merges caller indices.
//
// A node is the same node exactly when the mesh would merge it: after
// snapping (-0.0 and values below 1e-9 in magnitude become +0.0) two
// coordinates are equal exactly when their bit patterns are, and a NaN
// matches only the same NaN.
#ifndef QSTLGEO_MESH_GMNODEWELD_H
#define QSTLGEO_MESH_GMNODEWELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mesh/gmMeshKeys.h"
#include "mesh/gmPrefetch.h"
#include "mesh/gmScratch.h"

namespace gmNodeWeld {

// The bits of SnapCoord(value): below the bits of 1e-9, the magnitude of a
// double is below 1e-9 (a NaN's bits lie above those of the infinities).
inline std::uint64_t SnappedBits(double value) noexcept {
  constexpr std::uint64_t kMagnitude = 0x7fffffffffffffffULL;
  constexpr std::uint64_t kTinyBits = 0x3e112e0be826d695ULL;  // 1e-9
  const std::uint64_t bits = gmMeshKeys::Bits(value);
  return (bits & kMagnitude) < kTinyBits ? 0 : bits;
}

// The bits of the smallest power of two of at least `slots`, and 16.
inline unsigned BitsFor(std::size_t slots) noexcept {
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < slots) ++bits;
  return bits;
}

// The slots of a position weld for `nodes`. Whether a corner's first slot
// answers decides much of a small lookup's time (a second probe is a branch
// that no predictor learns in a shuffled mesh), so a table of up to 32 KiB
// is kept an eighth full; larger ones a quarter, as every page of them is a
// fault on a process's first call.
constexpr unsigned kSparseBits = 12;  // 32 KiB of slots
constexpr unsigned kCachedBits = 16;  // 512 KiB: beyond, lookups load ahead

inline unsigned SlotBitsFor(std::size_t nodes) noexcept {
  const unsigned sparse = BitsFor(8 * nodes);
  return sparse <= kSparseBits ? sparse : BitsFor(4 * nodes);
}

}  // namespace gmNodeWeld

class gmPositionWeld {
 public:
  struct Position {
    std::uint64_t x, y, z;  // snapped bits
  };

  // Sized for `expectedNodes`, from `arena` while they fit (ArenaBytes);
  // grows past them into blocks of its own. The hash factors come from the
  // call's seed.
  gmPositionWeld(std::size_t expectedNodes, const gmMeshHashes& hashes, gmArena& arena);
  static std::size_t ArenaBytes(std::size_t expectedNodes);

  static Position Snapped(const double* xyz) noexcept {
    using gmNodeWeld::SnappedBits;
    return {SnappedBits(xyz[0]), SnappedBits(xyz[1]), SnappedBits(xyz[2])};
  }
  std::uint64_t Hash(const Position& p) const noexcept {
    using gmMeshKeys::Fold;
    return Fold(p.x) * factors_[0] + Fold(p.y) * factors_[1] + Fold(p.z) * factors_[2];
  }

  // The id of the node at `p`, whose hash is `hash`: found, or the next one.
  //
  // A slot holds the id in its high half and a tag of the hash in its low
  // one, never 0 (0 marks an empty slot); a position is compared only where
  // the tag matches. The lookup walks on from slot to slot (SlotBitsFor
  // keeps that rare) and stops at the node or at an empty slot, where a new
  // node is added.
  std::uint32_t Find(const Position& p, std::uint64_t hash) {
    const std::uint32_t tag = Tag(hash);
    auto i = static_cast<std::size_t>(hash >> shift_);
    for (;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) break;
      if (static_cast<std::uint32_t>(slot) != tag) continue;
      const auto id = static_cast<std::uint32_t>(slot >> 32);
      const Position& q = positions_[id];
      if (q.x == p.x && q.y == p.y && q.z == p.z) return id;
    }
    return Add(p, tag, i);
  }

  // Find for `count` corners of three doubles at `xyz`, into ids[0 ..
  // count). With tables beyond the cache each corner's slot is loaded some
  // corners ahead, and the node that slot names a few after that, so that
  // the misses of many lookups overlap instead of queueing one behind
  // another.
  void FindAll(const double* xyz, std::size_t count, std::uint32_t* ids);

  std::uint32_t Count() const noexcept { return count_; }

 private:
  static std::uint32_t Tag(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash >> 16) | 1;
  }
  // A new node at `p`, in the empty slot `i`.
  std::uint32_t Add(const Position& p, std::uint32_t tag, std::size_t i);
  // Room for the next node, and slots at most half full.
  void Grow();
  void Rehash(gmScratch<std::uint64_t> slots, unsigned bits) noexcept;

  std::uint64_t factors_[3];
  unsigned shift_ = 0;
  std::size_t mask_ = 0;
  gmScratch<std::uint64_t> slots_;
  gmScratch<Position> positions_;  // by id
  std::size_t capacity_ = 0;       // of positions_
  std::uint32_t count_ = 0;
};

// Caller indices to dense ids. Indices that span no more values than there
// are corners are their offsets from the smallest one, and no table is
// needed; others are merged through a hash table and numbered in order of
// first occurrence. Either way equal indices, and only they, share an id.
class gmIndexWeld {
 public:
  // Reads the 3 * tri3s indices once to find their span.
  gmIndexWeld(const std::int32_t* indices, std::size_t tri3s, const gmMeshHashes& hashes);

  // The dense id of corner c.
  std::uint32_t operator[](std::size_t c) const noexcept {
    return welded_.get() != nullptr ? welded_[c]
                                    : static_cast<std::uint32_t>(indices_[c]) - smallest_;
  }
  // The number of ids: every id is below it.
  std::uint32_t Count() const noexcept { return count_; }

 private:
  void Weld(std::size_t corners, const gmMeshHashes& hashes);

  const std::int32_t* indices_;
  std::uint32_t smallest_ = 0;  // as unsigned, wrapping: offsets stay exact
  std::uint32_t count_ = 0;
  gmScratch<std::uint32_t> welded_;  // by corner, when the span is too wide
};

#endif  // QSTLGEO_MESH_GMNODEWELD_H
