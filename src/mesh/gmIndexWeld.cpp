/*
 * Turns arbitrary integers into ids small enough to index tables directly. The constructor scans
 * for the smallest and largest value, then either subtracts the smallest from each index or, when
 * the range is wider than the input is long, leaves the numbering to Weld. Both paths fill ids and
 * set count_.
 */
#include "mesh/gmIndexWeld.h"

#include <algorithm>
#include <cstring>

#include "mesh/gmScratch.h"

gmIndexWeld::gmIndexWeld(const std::int32_t* indices, std::size_t count, const gmHashFactors& factors,
                         std::uint32_t* ids) {
  std::int32_t low = indices[0];
  std::int32_t high = low;
  for (std::size_t c = 1; c < count; ++c) {
    const std::int32_t index = indices[c];
    low = std::min(low, index);
    high = std::max(high, index);
  }
  // Taken in 64 bits, since the full int32 range spans 2^32 values. Indices 7, 5, 6 span 3 for 3
  // corners and become 2, 0, 1; 7, 5, 9 span 5 and are hashed.
  const std::int64_t span = std::int64_t{high} - low + 1;
  if (span > static_cast<std::int64_t>(count)) {
    Weld(indices, count, factors[0], ids);
    return;
  }
  // As unsigned, wrapping: offsets stay exact. An index read anew outside
  // [low, high] becomes the last id.
  const auto smallest = static_cast<std::uint32_t>(low);
  // Gaps count too: 5, 5, 7 give ids 0, 0, 2 and a count of 3, though no corner has id 1.
  count_ = static_cast<std::uint32_t>(span);
  const std::uint32_t last = count_ - 1;
  for (std::size_t c = 0; c < count; ++c) {
    ids[c] = std::min(static_cast<std::uint32_t>(indices[c]) - smallest, last);
  }
}

// Slots of 64 bits: the index in the high half, the id + 1 in the low one.
// Every index is read once here.
void gmIndexWeld::Weld(const std::int32_t* indices, std::size_t count, std::uint64_t factor,
                       std::uint32_t* ids) {
  unsigned bits = gmSlotBits(2 * (count / 6 + 8));
  auto allocate = [&bits] {
    gmScratch<std::uint64_t> slots(std::size_t{1} << bits);
    std::memset(slots.get(), 0, sizeof(std::uint64_t) << bits);
    return slots;
  };
  auto home = [&factor, &bits](std::uint64_t index) {
    return static_cast<std::size_t>((index * factor) >> (64 - bits));
  };
  gmScratch<std::uint64_t> slots = allocate();
  std::size_t mask = (std::size_t{1} << bits) - 1;
  for (std::size_t c = 0; c < count; ++c) {
    const std::uint64_t index = static_cast<std::uint32_t>(indices[c]);
    const std::size_t i = gmProbe(home(index), mask, [&](std::size_t k) {
      return slots[k] == 0 || slots[k] >> 32 == index;
    });
    if (slots[i] != 0) {
      ids[c] = static_cast<std::uint32_t>(slots[i]) - 1;
      continue;
    }
    const std::uint32_t id = count_++;
    slots[i] = index << 32 | (std::uint64_t{id} + 1);
    ids[c] = id;
    // Tested after each insertion, so that gmProbe keeps finding an empty slot to stop at: 256
    // slots double at the 129th id.
    if (2 * std::size_t{count_} > mask + 1) {
      gmScratch<std::uint64_t> old = std::move(slots);
      const std::size_t oldSize = mask + 1;
      ++bits;
      slots = allocate();
      mask = (std::size_t{1} << bits) - 1;
      for (std::size_t j = 0; j < oldSize; ++j) {
        if (old[j] == 0) continue;
        const std::size_t k = gmProbe(home(old[j] >> 32), mask, [&](std::size_t s) { return slots[s] == 0; });
        slots[k] = old[j];
      }
    }
  }
}
