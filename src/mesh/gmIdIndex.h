// gmIdIndex: a flat open-addressing hash index of entity ids.
//
// Slots hold ids only (0 means empty; ids start at 1); keys are compared in
// place through the entity table. The capacity is a power of two fixed once,
// at least 4/3 of the most entries the index will ever hold, so a probe
// always finds a free slot. Triangular probing visits every slot.
#ifndef QSTLGEO_MESH_GMIDINDEX_H
#define QSTLGEO_MESH_GMIDINDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>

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
  // Throws std::bad_alloc.
  void Alloc(std::uint64_t maxEntries) {
    std::uint64_t capacity = 16;
    while (capacity < maxEntries + maxEntries / 3 + 1) capacity *= 2;
    slots_ = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(capacity));
    mask_ = capacity - 1;
  }

  bool Allocated() const noexcept { return slots_ != nullptr; }

  // The slot holding the id for which same(id) is true, or else the empty
  // slot where that id belongs.
  template <class Same>
  std::int32_t& Find(std::uint64_t hash, Same same) noexcept {
    std::uint64_t i = hash & mask_;
    for (std::uint64_t step = 1;; ++step) {
      std::int32_t& slot = slots_[i];
      if (slot == 0 || same(slot)) return slot;
      i = (i + step) & mask_;
    }
  }

 private:
  std::unique_ptr<std::int32_t[]> slots_;
  std::uint64_t mask_ = 0;
};

#endif  // QSTLGEO_MESH_GMIDINDEX_H
