#include "mesh/gmPositionWeld.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "mesh/gmPrefetch.h"

namespace {

// Whether a corner's first slot answers decides much of a small lookup's
// time (a second probe is a branch that no predictor learns in a shuffled
// mesh), so a table of up to 32 KiB is kept an eighth full; larger ones a
// quarter, as every page of them is a fault on a process's first call.
constexpr unsigned kSparseBits = 12;  // 32 KiB of slots
constexpr unsigned kCachedBits = 16;  // 512 KiB: beyond, lookups load ahead

unsigned SlotBitsFor(std::size_t nodes) noexcept {
  const unsigned sparse = gmSlotBits(8 * nodes);
  return sparse <= kSparseBits ? sparse : gmSlotBits(4 * nodes);
}

}  // namespace

std::size_t gmPositionWeld::ArenaBytes(std::size_t expectedNodes) {
  return gmScratch<std::uint64_t>::Room(std::size_t{1} << SlotBitsFor(expectedNodes));
}

gmPositionWeld::gmPositionWeld(std::size_t expectedNodes, std::size_t maxNodes, const gmHashFactors& factors,
                               gmArena& arena)
    : factors_{factors[0], factors[1], factors[2]},
      positions_(maxNodes + 1),
      slots_(std::size_t{1} << SlotBitsFor(expectedNodes), arena) {
  const unsigned bits = SlotBitsFor(expectedNodes);
  std::memset(slots_.get(), 0, sizeof(std::uint64_t) << bits);
  shift_ = 64 - bits;
  mask_ = (std::size_t{1} << bits) - 1;
}

void gmPositionWeld::FindAll(const double* xyz, std::size_t count, std::uint32_t* ids) {
  assert(mask_ != 0 && "no finding after DropSlots");
  std::size_t c = 0;
  if (64 - shift_ > kCachedBits) {
    // ahead[k % kAhead] holds corner k from kAhead corners before its lookup.
    constexpr std::size_t kAhead = 32;
    constexpr std::size_t kNodeAhead = kAhead / 2;
    struct Ahead {
      gmPosition p;
      std::uint64_t hash;
    } ahead[kAhead];
    auto load = [&](std::size_t k) {
      Ahead& a = ahead[k % kAhead];
      a.p = gmPosition::Snapped(xyz + 3 * k);
      a.hash = Hash(a.p);
      gmPrefetch(&slots_[a.hash >> shift_]);
    };
    for (std::size_t k = 0; k < kAhead && k < count; ++k) load(k);
    for (; c + kAhead < count; ++c) {
      const Ahead a = ahead[c % kAhead];
      load(c + kAhead);
      // The slot of a corner kNodeAhead on has arrived by now; the node it
      // names is loaded for that corner's lookup (node 0 for an empty slot).
      const std::uint64_t slot = slots_[ahead[(c + kNodeAhead) % kAhead].hash >> shift_];
      gmPrefetch(positions_.get() + (slot >> 32));
      ids[c] = Find(a.p, a.hash);
    }
    for (; c < count; ++c) ids[c] = Find(ahead[c % kAhead].p, ahead[c % kAhead].hash);
    return;
  }
  for (; c < count; ++c) {
    const gmPosition p = gmPosition::Snapped(xyz + 3 * c);
    ids[c] = Find(p, Hash(p));
  }
}

std::uint32_t gmPositionWeld::Add(const gmPosition& p, std::uint32_t tag, std::size_t i) {
  const std::uint32_t id = count_++;
  positions_[id] = p;
  slots_[i] = std::uint64_t{id} << 32 | tag;
  if (Crowded()) Grow();
  return id;
}

void gmPositionWeld::Grow() {
  const unsigned bits = 64 - shift_ + 1;
  Rehash(gmScratch<std::uint64_t>(std::size_t{1} << bits), bits);
}

void gmPositionWeld::Rehash(gmScratch<std::uint64_t> slots, unsigned bits) noexcept {
  std::memset(slots.get(), 0, sizeof(std::uint64_t) << bits);
  slots_ = std::move(slots);
  shift_ = 64 - bits;
  mask_ = (std::size_t{1} << bits) - 1;
  for (std::uint32_t id = 0; id < count_; ++id) {
    const std::uint64_t hash = Hash(positions_[id]);
    const std::size_t i = gmProbe(hash >> shift_, mask_, [&](std::size_t k) { return slots_[k] == 0; });
    slots_[i] = std::uint64_t{id} << 32 | Tag(hash);
  }
}
