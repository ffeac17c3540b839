// gmIdIndex: a flat open-addressing hash index of entity ids.
//
// A slot is 32 bits: an id (0 means empty; ids start at 1) in as many low
// bits as the largest id needs, and above it as many high bits of its key's
// hash as are left, as a tag. Keys are compared in place through the entity
// table, and only where the tags agree, so a probe past other keys seldom
// costs a visit to their entities (a million triangles leave ten tag bits).
// The capacity is a power of two, sized for the entries a closed mesh has and
// doubled whenever the entries reach three quarters of it, so a probe always
// finds a free slot.
//
// A probe reads the cache line of 16 slots that the hash's low bits name,
// from the named slot round to the one before it, and only when that line is
// full goes on in triangular steps from a second position mixed from the
// whole hash, which visit every slot. So nearly every lookup costs the one
// line that was prefetched, and a caller that puts related keys in one line
// (edges of one node) finds them in the cache; keys that crowd one line only
// spill into the usual probing and stay linear.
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

class gmIdIndex {
 public:
  // What Find answers: the id in the slot (0 for none) and where to store
  // the id of a new entry.
  class Slot {
   public:
    std::int32_t Id() const noexcept { return static_cast<std::int32_t>(*at_ & idMask_); }
    void Store(std::int32_t id) noexcept { *at_ = tag_ | static_cast<std::uint32_t>(id); }

   private:
    friend class gmIdIndex;
    Slot(std::uint32_t* at, std::uint32_t tag, std::uint32_t idMask) noexcept
        : at_(at), tag_(tag), idMask_(idMask) {}
    std::uint32_t* at_;
    std::uint32_t tag_;
    std::uint32_t idMask_;
  };

  // Room for `entries` ids below three quarters of the slots, for ids up to
  // maxId (at most 2^31 - 1), taken from `arena` when it has room. Throws
  // std::bad_alloc.
  void Alloc(std::uint64_t entries, std::uint64_t maxId, gmArena* arena = nullptr) {
    void* storage = arena != nullptr ? arena->Take(Bytes(entries)) : nullptr;
    AllocIn(entries, maxId, storage, storage != nullptr ? Bytes(entries) : 0);
  }

  // The same in `storage`, of `bytes`, when that is enough, else in a block
  // of its own. The index does not own `storage`.
  void AllocIn(std::uint64_t entries, std::uint64_t maxId, void* storage, std::size_t bytes) {
    idBits_ = 1;
    while (idBits_ < 31 && (std::uint64_t{1} << idBits_) <= maxId) ++idBits_;
    Allocate(Capacity(entries), bytes >= Bytes(entries) ? storage : nullptr);
  }

  // Back to unallocated, its own block freed.
  void Release() noexcept { *this = gmIdIndex(); }

  // The bytes of the slots that Alloc gives for `entries`.
  static std::size_t Bytes(std::uint64_t entries) noexcept {
    return static_cast<std::size_t>(Capacity(entries)) * sizeof(std::uint32_t);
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
    grown.idBits_ = idBits_;
    grown.Allocate(2 * (mask_ + 1));
    grown.PlaceAll(count, hashOf);
    *this = std::move(grown);
  }

  // Places the ids 1 .. count, none of them in the index yet and all of
  // them distinct keys, hashOf(id) giving each its hash. Each id lands at
  // random in the slots: their lines are prefetched kGrowAhead ids early so
  // that the misses overlap.
  template <class HashOf>
  void PlaceAll(std::int32_t count, HashOf hashOf) noexcept {
    std::uint64_t hashes[kGrowAhead];
    for (std::int32_t id = 1; id <= count && id <= kGrowAhead; ++id) {
      hashes[id % kGrowAhead] = hashOf(id);
      Prefetch(hashes[id % kGrowAhead]);
    }
    for (std::int32_t id = 1; id <= count; ++id) {
      std::uint64_t& hash = hashes[id % kGrowAhead];
      Find(hash, [](std::int32_t) { return false; }).Store(id);
      if (count - id >= kGrowAhead) {
        hash = hashOf(id + kGrowAhead);
        Prefetch(hash);
      }
    }
  }

  // Starts loading the line of `hash` into the cache, so that a Find a
  // little later does not wait for memory.
  void Prefetch(std::uint64_t hash) const noexcept { gmPrefetch(&slots_[hash & mask_]); }

  // The first id in the line of `hash` whose tag agrees (0 for none): the
  // likely answer of a Find, whose entity can be prefetched in turn.
  std::int32_t Peek(std::uint64_t hash) const noexcept {
    const std::uint32_t tag = Tag(hash);
    const std::uint64_t home = hash & mask_;
    for (std::uint64_t k = 0; k < kLineSlots; ++k) {
      const std::uint32_t slot = slots_[InLine(home, k)];
      if (slot == 0) return 0;
      if ((slot & ~idMask_) == tag) return static_cast<std::int32_t>(slot & idMask_);
    }
    return 0;
  }

  // The slot holding the id for which same(id) is true, or else the empty
  // slot where that id belongs.
  template <class Same>
  Slot Find(std::uint64_t hash, Same same) noexcept {
    const std::uint32_t tag = Tag(hash);
    const std::uint64_t home = hash & mask_;
    for (std::uint64_t k = 0; k < kLineSlots; ++k) {
      std::uint32_t& slot = slots_[InLine(home, k)];
      if (slot == 0) return Slot(&slot, tag, idMask_);
      if ((slot & ~idMask_) == tag && same(static_cast<std::int32_t>(slot & idMask_))) {
        return Slot(&slot, tag, idMask_);
      }
    }
    // A full line without the key: the key, if it is there at all, came
    // when its line was already full, and went on from a second position.
    // That one is mixed afresh and does not follow the line, or the keys
    // that crowd one line would share every later step.
    std::uint64_t i = gmMix(hash) & mask_;
    for (std::uint64_t step = 1;; ++step) {
      std::uint32_t& slot = slots_[i];
      if (slot == 0) return Slot(&slot, tag, idMask_);
      if ((slot & ~idMask_) == tag && same(static_cast<std::int32_t>(slot & idMask_))) {
        return Slot(&slot, tag, idMask_);
      }
      i = (i + step) & mask_;
    }
  }

 private:
  static constexpr std::int32_t kGrowAhead = 16;
  // Slots per 64-byte line; the slots start on a line (gmBlock aligns them).
  static constexpr std::uint64_t kLineSlots = 16;
  static_assert(kLineSlots * sizeof(std::uint32_t) == gmBlock::kLine,
                "a probe's first line is one cache line of slots");

  // The k-th slot after `home` within its line, wrapping round in it.
  static std::uint64_t InLine(std::uint64_t home, std::uint64_t k) noexcept {
    return (home & ~(kLineSlots - 1)) | ((home + k) & (kLineSlots - 1));
  }

  // The hash's top bits, in the slot bits above the id. The slot position
  // comes from the low bits, so the two are independent.
  std::uint32_t Tag(std::uint64_t hash) const noexcept {
    return static_cast<std::uint32_t>(hash >> 32) & ~idMask_;
  }

  static std::uint64_t Capacity(std::uint64_t entries) noexcept {
    std::uint64_t capacity = 16;
    while (capacity < entries + entries / 3 + 1) capacity *= 2;
    return capacity;
  }

  // In `storage` (as large as the capacity needs) or, without, a block of
  // its own.
  void Allocate(std::uint64_t capacity, void* storage = nullptr) {
    const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(std::uint32_t);
    if (storage == nullptr) {
      block_ = gmBlock(bytes);
      storage = block_.get();
    }
    slots_ = static_cast<std::uint32_t*>(storage);
    std::memset(slots_, 0, bytes);
    mask_ = capacity - 1;
    limit_ = capacity / 4 * 3;
    idMask_ = static_cast<std::uint32_t>((std::uint64_t{1} << idBits_) - 1);
  }

  gmBlock block_;
  std::uint32_t* slots_ = nullptr;
  std::uint64_t mask_ = 0;
  std::uint64_t limit_ = 0;
  std::uint32_t idBits_ = 31;
  std::uint32_t idMask_ = 0x7fffffff;
};

#endif  // QSTLGEO_MESH_GMIDINDEX_H
