// gmIdIndex: a flat open-addressing hash index of entity ids.
//
// A slot holds an id (0 means empty; ids start at 1) and, above it, the high
// half of its key's hash as a tag: keys are compared in place through the
// entity table, and only where the tags agree, so a probe past other keys
// costs no visit to their entities. The capacity is a power of two, sized
// for the entries a closed mesh has and doubled whenever the entries reach
// three quarters of it, so a probe always finds a free slot. Triangular
// probing visits every slot.
#ifndef QSTLGEO_MESH_GMIDINDEX_H
#define QSTLGEO_MESH_GMIDINDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mesh/gmBlock.h"
#include "mesh/gmPrefetch.h"

// Finalizer of a 64-bit mixing hash: every input bit reaches every output
// bit, so keys that differ only in their lowest mantissa bits spread well.
inline std::uint64_t gmMix(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Folds the high half into the low one before the multiply: a product keeps
// the low input bits only in its low bits, so without the fold, coordinates
// whose bits differ only near the top (small integers, float32 values) would
// share far too few distinct hashes.
inline std::uint64_t gmFold(std::uint64_t x) noexcept { return x ^ (x >> 32); }

inline std::uint64_t gmHash3(std::uint64_t a, std::uint64_t b, std::uint64_t c) noexcept {
  return gmMix(gmFold(a) * 0x9e3779b97f4a7c15ULL ^ gmFold(b) * 0xc2b2ae3d27d4eb4fULL ^
               gmFold(c) * 0x165667b19e3779f9ULL);
}

class gmIdIndex {
 public:
  // What Find answers: the id in the slot (0 for none) and where to store
  // the id of a new entry.
  class Slot {
   public:
    std::int32_t Id() const noexcept { return static_cast<std::int32_t>(*at_ & kIdMask); }
    void Store(std::int32_t id) noexcept { *at_ = tag_ | static_cast<std::uint32_t>(id); }

   private:
    friend class gmIdIndex;
    Slot(std::uint64_t* at, std::uint64_t tag) noexcept : at_(at), tag_(tag) {}
    std::uint64_t* at_;
    std::uint64_t tag_;
  };

  // Room for `entries` ids below three quarters of the slots. Throws
  // std::bad_alloc.
  void Alloc(std::uint64_t entries) {
    std::uint64_t capacity = 16;
    while (capacity < entries + entries / 3 + 1) capacity *= 2;
    Allocate(capacity);
  }

  bool Allocated() const noexcept { return slots_ != nullptr; }

  // Makes room for one id more than the ids 1 .. count, which are all in the
  // index: when they fill three quarters of the slots, the slots double and
  // the ids are placed again in id order, hashOf(id) giving each its hash.
  // Throws std::bad_alloc with the index unchanged.
  template <class HashOf>
  void MakeRoom(std::int32_t count, HashOf hashOf) {
    if (static_cast<std::uint64_t>(count) < limit_) return;
    gmIdIndex grown;
    grown.Allocate(2 * (mask_ + 1));
    for (std::int32_t id = 1; id <= count; ++id) {
      grown.Find(hashOf(id), [](std::int32_t) { return false; }).Store(id);
    }
    *this = std::move(grown);
  }

  // Starts loading the first slot of `hash` into the cache, so that a Find a
  // little later does not wait for memory.
  void Prefetch(std::uint64_t hash) const noexcept { gmPrefetch(&slots_[hash & mask_]); }

  // The id in the first two slots of `hash` whose tag agrees (0 for none):
  // the likely answer of a Find, whose entity can be prefetched in turn.
  std::int32_t Peek(std::uint64_t hash) const noexcept {
    const std::uint64_t tag = hash & ~kIdMask;
    const std::uint64_t first = slots_[hash & mask_];
    const std::uint64_t second = slots_[(hash + 1) & mask_];
    const std::uint64_t slot = (first & ~kIdMask) == tag ? first : second;
    return (slot & ~kIdMask) == tag ? static_cast<std::int32_t>(slot & kIdMask) : 0;
  }

  // The slot holding the id for which same(id) is true, or else the empty
  // slot where that id belongs.
  template <class Same>
  Slot Find(std::uint64_t hash, Same same) noexcept {
    const std::uint64_t tag = hash & ~kIdMask;
    std::uint64_t i = hash & mask_;
    for (std::uint64_t step = 1;; ++step) {
      std::uint64_t& slot = slots_[i];
      if (slot == 0) return Slot(&slot, tag);
      if ((slot & ~kIdMask) == tag && same(static_cast<std::int32_t>(slot & kIdMask))) {
        return Slot(&slot, tag);
      }
      i = (i + step) & mask_;
    }
  }

 private:
  static constexpr std::uint64_t kIdMask = 0xffffffffULL;

  void Allocate(std::uint64_t capacity) {
    const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(std::uint64_t);
    block_ = gmBlock(bytes);
    slots_ = static_cast<std::uint64_t*>(block_.get());
    std::memset(slots_, 0, bytes);
    mask_ = capacity - 1;
    limit_ = capacity / 4 * 3;
  }

  gmBlock block_;
  std::uint64_t* slots_ = nullptr;
  std::uint64_t mask_ = 0;
  std::uint64_t limit_ = 0;
};

#endif  // QSTLGEO_MESH_GMIDINDEX_H
