// gmHash: what every hash table of a call is made of: the one finaliser,
// the factors drawn from the call's seed, and the one probe loop.
//
// Ids, orders and answers never depend on a hash: a hash only decides where
// a key is looked for first, and so how long a lookup takes. Every hash is
// keyed by the call's seed, so that keys that all fall on one run of slots
// cannot be made in advance: without the seed it is not known which they are.
#ifndef QSTLGEO_MESH_GMHASH_H
#define QSTLGEO_MESH_GMHASH_H

#include <cstddef>
#include <cstdint>

// Finaliser of a 64-bit mixing hash: every input bit reaches every output
// bit, so keys that differ only in their lowest mantissa bits spread well.
inline std::uint64_t gmMix(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The high half folded into the low one, so that a product sees every bit:
// widened float32 coordinates and small integers differ only near the top.
inline std::uint64_t gmFold(std::uint64_t x) noexcept { return x ^ (x >> 32); }

// Three odd factors from one seed, one per word of a key: without them any x
// could be given a y that cancels it. Odd, so a product loses no bit.
class gmHashFactors {
 public:
  // The seed of tables made without a call's own: fixed, so that a test or
  // a crafted benchmark input sees the same slots on every run.
  static constexpr std::uint64_t kFixedSeed = 0x5eed0f5eed0f5eedULL;

  explicit gmHashFactors(std::uint64_t seed = kFixedSeed) noexcept {
    for (std::uint64_t& f : factors_) f = gmMix(seed += 0x9e3779b97f4a7c15ULL) | 1;
  }
  std::uint64_t operator[](int k) const noexcept { return factors_[k]; }

 private:
  std::uint64_t factors_[3];
};

// The bits of the smallest power of two of at least `slots`, and 16 slots.
inline unsigned gmSlotBits(std::size_t slots) noexcept {
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < slots) ++bits;
  return bits;
}

// The probe loop of every open-addressing table here: from slot `home` on,
// slot after slot, to the first that `stop` accepts (an empty slot, or the
// key's own). The tables are kept at most half full, so it always ends.
template <class Stop>
std::size_t gmProbe(std::size_t home, std::size_t mask, Stop stop) noexcept {
  std::size_t i = home & mask;
  while (!stop(i)) i = (i + 1) & mask;
  return i;
}

#endif  // QSTLGEO_MESH_GMHASH_H
