// gmMeshKeys: what each kind of entity is found by in the mesh's hash
// indexes, and the hashes that file it there.
//
// Ids, orders and answers never depend on a hash: a hash only decides where
// in an index an id is looked for first, and so how long a lookup takes.
// Every hash is keyed by a seed that the mesh is made with, so that an input
// whose keys all fall on one line of slots, or into one probe sequence,
// cannot be made in advance: without the seed it is not known which keys
// those are.
#ifndef QSTLGEO_MESH_GMMESHKEYS_H
#define QSTLGEO_MESH_GMMESHKEYS_H

#include <cstdint>
#include <cstring>

#include "mesh/gmIdIndex.h"
#include "mesh/gmPoint3.h"
#include "mesh/gmTri3.h"

namespace gmMeshKeys {

inline std::uint64_t Bits(double value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline std::uint64_t U32(std::int32_t id) noexcept { return static_cast<std::uint32_t>(id); }

// The high half folded into the low one, so that a product sees every bit.
inline std::uint64_t Fold(std::uint64_t x) noexcept { return x ^ (x >> 32); }

// The node pair as one number, the same for either order: larger id in the
// high half.
inline std::uint64_t EdgeKey(std::int32_t a, std::int32_t b) noexcept {
  return a <= b ? U32(b) << 32 | U32(a) : U32(a) << 32 | U32(b);
}

inline bool SameTri3(const gmTri3& s, const gmTri3& t) noexcept {
  return s.Key(0) == t.Key(0) && s.Key(1) == t.Key(1) && s.Key(2) == t.Key(2);
}

}  // namespace gmMeshKeys

// The three hashes of one mesh, all drawn from its seed.
class gmMeshHashes {
 public:
  // The seed of a mesh made without one: fixed, so that a test sees the same
  // slots on every run.
  static constexpr std::uint64_t kFixedSeed = 0x5eed0f5eed0f5eedULL;

  explicit gmMeshHashes(std::uint64_t seed = kFixedSeed) noexcept {
    // Independent words from the one seed; the factors must be odd, so that
    // a product loses no bit of its operand.
    std::uint64_t word = seed;
    auto next = [&word] { return gmMix(word += 0x9e3779b97f4a7c15ULL); };
    for (std::uint64_t& f : factors_) f = next() | 1;
    edgeSalt_ = next();
    lineSalt_ = next();
    lineFactor_ = next() | 1;
  }

  // Three coordinate or id words: each folded (a product keeps the low input
  // bits only in its low bits, so without the fold, coordinates whose bits
  // differ only near the top, as small integers and float32 values do, would
  // share far too few products), multiplied by a factor of its own, and
  // mixed. Without the factors any x could be given a y that cancels it.
  std::uint64_t Words(std::uint64_t a, std::uint64_t b, std::uint64_t c) const noexcept {
    using gmMeshKeys::Fold;
    return gmMix(Fold(a) * factors_[0] ^ Fold(b) * factors_[1] ^ Fold(c) * factors_[2]);
  }

  std::uint64_t Position(const gmPoint3& p) const noexcept {
    using gmMeshKeys::Bits;
    return Words(Bits(p.x), Bits(p.y), Bits(p.z));
  }

  std::uint64_t Tri3(const gmTri3& t) const noexcept {
    using gmMeshKeys::U32;
    return Words(U32(t.Key(0)), U32(t.Key(1)), U32(t.Key(2)));
  }

  // The low half of an edge's hash names its line of slots by the larger
  // node id, two ids to a line: all edges of a node share one line, so a
  // triangle's edges at that node cost one line, and two nodes and not more,
  // because a node registered late in a shuffled input is the larger end of
  // most of its edges, and four such nodes would overfill their line. The
  // mixed rest gives the tag and the slot within the line.
  std::uint64_t Edge(std::uint64_t key) const noexcept {
    const std::uint64_t mixed = gmMix(key ^ edgeSalt_);
    const std::uint64_t line = LinePair(key >> 33);
    return (mixed & 0xffffffff00000000ULL) | (line << 4 & 0xffffffffULL) | (mixed & 15);
  }

  // The line number (before the index's mask) of the node pair `pair`, the
  // larger id of an edge halved. Runs of kRunPairs consecutive pairs keep
  // consecutive lines, one page of slots, so that a mesh in generation order
  // finds the edges of its last rows of nodes on a few pages that are still
  // in the cache; which page a run gets is a seeded product, not the ids
  // themselves, as ids picked to share a line would otherwise pile every
  // edge onto it. Open for the benchmark's crafted inputs.
  std::uint64_t LinePair(std::uint64_t pair) const noexcept {
    const std::uint64_t run = (((pair / kRunPairs) ^ lineSalt_) * lineFactor_) >> 32;
    return run * kRunPairs + pair % kRunPairs;
  }
  static constexpr std::uint64_t kRunPairs = 64;  // 64 lines of 64 bytes: 4 KiB
  // The factor of word k in Words. Open for the benchmark's crafted inputs.
  std::uint64_t Factor(int k) const noexcept { return factors_[k]; }

 private:
  std::uint64_t factors_[3];
  std::uint64_t edgeSalt_;
  std::uint64_t lineSalt_;
  std::uint64_t lineFactor_;
};

#endif  // QSTLGEO_MESH_GMMESHKEYS_H
