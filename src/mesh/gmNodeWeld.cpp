/*
 * Numbers corners densely through open-addressing tables, by position or by caller index. For
 * positions, FindAll snaps and hashes each corner and passes it to Find, which calls Add for an
 * unseen one; Add may call Grow, and that Rehash. Ids survive growth because only slots are
 * rearranged, while positions_ stays in id order. For indices, the constructor decides once
 * whether a table is needed, and operator[] then answers from welded_ or by subtraction.
 */
#include "mesh/gmNodeWeld.h"

#include <algorithm>

// Must add up the same two sizes that the constructor takes from the arena, or the second array
// may no longer fit there.
std::size_t gmPositionWeld::ArenaBytes(std::size_t expectedNodes) {
  return gmScratch<std::uint64_t>::Room(std::size_t{1} << gmNodeWeld::SlotBitsFor(expectedNodes)) +
         gmScratch<Position>::Room(expectedNodes + 1);
}

// The extra position is there because Add grows as soon as the array is full: 100 expected nodes
// get 101 places, so the hundredth does not trigger growth. They also get 1024 slots, hence a
// shift of 54.
gmPositionWeld::gmPositionWeld(std::size_t expectedNodes, const gmMeshHashes& hashes,
                               gmArena& arena)
    : factors_{hashes.Factor(0), hashes.Factor(1), hashes.Factor(2)},
      slots_(std::size_t{1} << gmNodeWeld::SlotBitsFor(expectedNodes), arena),
      positions_(expectedNodes + 1, arena),
      capacity_(expectedNodes + 1) {
  const unsigned bits = gmNodeWeld::SlotBitsFor(expectedNodes);
  std::memset(slots_.get(), 0, sizeof(std::uint64_t) << bits);
  shift_ = 64 - bits;
  mask_ = (std::size_t{1} << bits) - 1;
}

void gmPositionWeld::FindAll(const double* xyz, std::size_t count, std::uint32_t* ids) {
  std::size_t c = 0;
  if (64 - shift_ > gmNodeWeld::kCachedBits) {
    // ahead[k % kAhead] holds corner k from kAhead corners before its lookup.
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kNodeAhead = kAhead / 2;
    // Keeps the hash and not a slot number, so entries stay valid when a lookup in between
    // enlarges the table.
    struct Ahead {
      Position p;
      std::uint64_t hash;
    } ahead[kAhead];
    auto load = [&](std::size_t k) {
      Ahead& a = ahead[k % kAhead];
      a.p = Snapped(xyz + 3 * k);
      a.hash = Hash(a.p);
      gmPrefetch(&slots_[a.hash >> shift_]);
    };
    for (std::size_t k = 0; k < kAhead && k < count; ++k) load(k);
    for (; c + kAhead < count; ++c) {
      // Copied before load runs, because corner c + kAhead goes into this same ring entry.
      const Ahead a = ahead[c % kAhead];
      load(c + kAhead);
      // This corner's slot was requested eight lookups ago, so reading it now seldom waits. An
      // empty slot reads as node 0, which is harmless for a prefetch.
      const std::uint64_t slot = slots_[ahead[(c + kNodeAhead) % kAhead].hash >> shift_];
      gmPrefetch(&positions_[slot >> 32]);
      ids[c] = Find(a.p, a.hash);
    }
    for (; c < count; ++c) ids[c] = Find(ahead[c % kAhead].p, ahead[c % kAhead].hash);
    return;
  }
  for (; c < count; ++c) {
    const Position p = Snapped(xyz + 3 * c);
    ids[c] = Find(p, Hash(p));
  }
}

std::uint32_t gmPositionWeld::Add(const Position& p, std::uint32_t tag, std::size_t i) {
  const std::uint32_t id = count_++;
  positions_[id] = p;
  slots_[i] = std::uint64_t{id} << 32 | tag;
  // Growing after the insertion leaves room for the next node and an empty slot to end the next
  // search.
  if (count_ == capacity_ || 2 * std::size_t{count_} > mask_ + 1) Grow();
  return id;
}

void gmPositionWeld::Grow() {
  if (count_ == capacity_) {
    gmScratch<Position> grown(2 * capacity_);
    std::memcpy(grown.get(), positions_.get(), capacity_ * sizeof(Position));
    positions_ = std::move(grown);
    capacity_ *= 2;
  }
  if (2 * std::size_t{count_} > mask_ + 1) {
    const unsigned bits = 64 - shift_ + 1;
    Rehash(gmScratch<std::uint64_t>(std::size_t{1} << bits), bits);
  }
}

// Slots hold only part of each hash, so it is recomputed from positions_. The stored nodes are
// distinct, so the first empty slot will do without comparing.
void gmPositionWeld::Rehash(gmScratch<std::uint64_t> slots, unsigned bits) noexcept {
  std::memset(slots.get(), 0, sizeof(std::uint64_t) << bits);
  slots_ = std::move(slots);
  shift_ = 64 - bits;
  mask_ = (std::size_t{1} << bits) - 1;
  for (std::uint32_t id = 0; id < count_; ++id) {
    const std::uint64_t hash = Hash(positions_[id]);
    auto i = static_cast<std::size_t>(hash >> shift_);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = std::uint64_t{id} << 32 | Tag(hash);
  }
}

gmIndexWeld::gmIndexWeld(const std::int32_t* indices, std::size_t tri3s, const gmMeshHashes& hashes)
    : indices_(indices) {
  const std::size_t corners = 3 * tri3s;
  std::int32_t low = indices[0];
  std::int32_t high = indices[0];
  for (std::size_t c = 1; c < corners; ++c) {
    low = std::min(low, indices[c]);
    high = std::max(high, indices[c]);
  }
  const std::int64_t span = std::int64_t{high} - low + 1;
  if (span <= static_cast<std::int64_t>(corners)) {
    smallest_ = static_cast<std::uint32_t>(low);
    count_ = static_cast<std::uint32_t>(span);
  } else {
    // Allocates welded_, which is how operator[] knows not to subtract; otherwise it goes on
    // reading the caller's array, which must then outlive this object.
    Weld(corners, hashes);
  }
}

// Slots of 64 bits: the index in the high half, the id + 1 in the low one.
void gmIndexWeld::Weld(std::size_t corners, const gmMeshHashes& hashes) {
  welded_ = gmScratch<std::uint32_t>(corners);
  const std::uint64_t factor = hashes.Factor(0);
  unsigned bits = gmNodeWeld::BitsFor(2 * (corners / 6 + 8));
  auto allocate = [&bits] {
    gmScratch<std::uint64_t> slots(std::size_t{1} << bits);
    std::memset(slots.get(), 0, sizeof(std::uint64_t) << bits);
    return slots;
  };
  // Captures bits by reference, so after a doubling the same lambda yields positions in the larger
  // table.
  auto home = [&factor, &bits](std::uint64_t index) {
    return static_cast<std::size_t>((index * factor) >> (64 - bits));
  };
  gmScratch<std::uint64_t> slots = allocate();
  std::size_t mask = (std::size_t{1} << bits) - 1;
  for (std::size_t c = 0; c < corners; ++c) {
    const std::uint64_t index = static_cast<std::uint32_t>(indices_[c]);
    std::size_t i = home(index);
    for (; slots[i] != 0; i = (i + 1) & mask) {
      if (slots[i] >> 32 == index) break;
    }
    if (slots[i] != 0) {
      welded_[c] = static_cast<std::uint32_t>(slots[i]) - 1;
      continue;
    }
    const std::uint32_t id = count_++;
    slots[i] = index << 32 | (std::uint64_t{id} + 1);
    welded_[c] = id;
    if (2 * std::size_t{count_} > mask + 1) {
      gmScratch<std::uint64_t> old = std::move(slots);
      const std::size_t oldSize = mask + 1;
      ++bits;
      slots = allocate();
      mask = (std::size_t{1} << bits) - 1;
      for (std::size_t j = 0; j < oldSize; ++j) {
        if (old[j] == 0) continue;
        std::size_t k = home(old[j] >> 32);
        while (slots[k] != 0) k = (k + 1) & mask;
        slots[k] = old[j];
      }
    }
  }
}
