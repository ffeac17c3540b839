#include "mesh/gmEdgeJoin.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "mesh/gmHash.h"
#include "mesh/gmPrefetch.h"

gmScratch<std::uint32_t> gmEdgeJoin::FileEdges(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena) {
  edges_ = gmScratch<std::uint64_t>(3 * tri3s_, arena);
  // group[v] counts, then starts, then ends the edges filed at node v.
  gmScratch<std::uint32_t> group(std::size_t{nodes} + 1, arena);
  std::memset(group.get(), 0, sizeof(std::uint32_t) * (std::size_t{nodes} + 1));
  const std::size_t cornerCount = 3 * tri3s_;
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    assert(a < nodes && b < nodes && d < nodes && "node ids below the weld's count");
    ++group[std::min(a, b)];
    ++group[std::min(b, d)];
    ++group[std::min(d, a)];
  }
  std::uint32_t start = 0;
  for (std::size_t v = 0; v <= nodes; ++v) {
    const std::uint32_t size = group[v];
    group[v] = start;
    start += size;
  }
  assert(start == cornerCount && "three edges a triangle");
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    const std::uint64_t t = static_cast<std::uint64_t>(c / 3) << 32;
    edges_[group[std::min(a, b)]++] = t | std::max(a, b);
    edges_[group[std::min(b, d)]++] = t | std::max(b, d);
    edges_[group[std::min(d, a)]++] = t | std::max(d, a);
  }
  return group;
}

void gmEdgeJoin::Join(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena) {
  const gmScratch<std::uint32_t> groupEnd = FileEdges(corners, nodes, arena);
  gmScratch<std::uint32_t> firstOn(std::size_t{nodes} + 1, arena);  // by larger node, within a group
  std::memset(firstOn.get(), 0xff, sizeof(std::uint32_t) * nodes);
  std::size_t from = 0;
  for (std::size_t v = 0; v < nodes; ++v) {
    const std::size_t to = groupEnd[v];
    for (std::size_t e = from; e < to; ++e) {
      const auto other = static_cast<std::uint32_t>(edges_[e]);
      const auto t = static_cast<std::uint32_t>(edges_[e] >> 32);
      const std::uint32_t first = firstOn[other];
      if (first == kNone) {
        firstOn[other] = t;
      } else {
        sets_.Join(first, t);
      }
    }
    for (std::size_t e = from; e < to; ++e) firstOn[static_cast<std::uint32_t>(edges_[e])] = kNone;
    from = to;
  }
}

// The triangles whose smallest node is v have all their entries in v's
// group, two or three in a row (one for each edge at v), and no other
// triangle has two there: its smallest node's group holds them. Their other
// two nodes are the largest and the smallest of those entries' other
// nodes, so the repeats among them are found in the group alone, before any
// edge of theirs is counted: groups are taken from the smallest node up.
template <class Visit>
void gmEdgeJoin::ForEachSmallest(std::size_t from, std::size_t to, Visit visit) const {
  for (std::size_t e = from; e < to;) {
    const std::uint64_t entry = edges_[e];
    const auto t = static_cast<std::uint32_t>(entry >> 32);
    std::uint32_t high = static_cast<std::uint32_t>(entry), low = high;
    std::size_t end = e + 1;
    for (; end < to && static_cast<std::uint32_t>(edges_[end] >> 32) == t; ++end) {
      const auto u = static_cast<std::uint32_t>(edges_[end]);
      high = std::max(high, u);
      low = std::min(low, u);
    }
    if (end - e >= 2) visit(t, std::uint64_t{high} << 32 | low);
    e = end;
  }
}

// A triangle's entries in a group are next to one another (filed in one
// step), so one that holds an edge twice has the same entry once or twice
// before; it is counted once. A repeat is joined but never counted: the
// triangle it repeats comes before it on each of its edges.
std::size_t gmEdgeJoin::JoinTallied(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena,
                                    std::uint64_t factor, std::uint8_t* marks) {
  const gmScratch<std::uint32_t> groupEnd = FileEdges(corners, nodes, arena);
  assert(tri3s_ < kFirstMask && "triangle ids fit below the count bits");
  gmScratch<std::uint32_t> on(std::size_t{nodes} + 1, arena);
  std::memset(on.get(), 0xff, sizeof(std::uint32_t) * nodes);
  std::size_t repeats = 0;
  auto count = [&](std::uint64_t entry) {
    const auto t = static_cast<std::uint32_t>(entry >> 32);
    std::uint32_t& n = on[static_cast<std::uint32_t>(entry)];
    if (n == kNone) {
      n = t | std::uint32_t{1} << kOnShift;
    } else {
      sets_.Join(n & kFirstMask, t);
      if ((marks[t] & kRepeat) == 0 && n < std::uint32_t{3} << kOnShift) n += std::uint32_t{1} << kOnShift;
    }
  };
  // A group of a few triangles, the most common, keeps the rests it has met
  // in a few slots searched in turn; a larger one in a table of its own,
  // each rest's slot loaded some triangles ahead.
  constexpr std::size_t kFew = 24;  // entries
  std::uint64_t few[kFew / 2];
  gmScratch<RestAndTri3> many;  // the group's triangles, as they are met
  gmScratch<std::uint64_t> slots;
  auto repeat = [&](std::uint32_t t) {
    marks[t] |= kRepeat;
    ++repeats;
  };
  std::size_t from = 0;
  for (std::size_t v = 0; v < nodes; ++v) {
    const std::size_t to = groupEnd[v];
    if (to - from <= kFew) {
      std::size_t met = 0;
      ForEachSmallest(from, to, [&](std::uint32_t t, std::uint64_t rest) {
        if (std::find(few, few + met, rest) != few + met) {
          repeat(t);
        } else {
          few[met++] = rest;
        }
      });
    } else {
      if (many.size() < (to - from) / 2) many = gmScratch<RestAndTri3>((to - from) / 2);
      std::size_t met = 0;
      ForEachSmallest(from, to, [&](std::uint32_t t, std::uint64_t rest) { many[met++] = {rest, t}; });
      const unsigned bits = gmSlotBits(2 * met);
      const std::size_t mask = (std::size_t{1} << bits) - 1;
      if (slots.size() <= mask) slots = gmScratch<std::uint64_t>(mask + 1);
      std::fill_n(slots.get(), mask + 1, kNoRest);
      auto home = [&](std::uint64_t rest) { return static_cast<std::size_t>((rest * factor) >> (64 - bits)); };
      constexpr std::size_t kAhead = 16;
      for (std::size_t i = 0; i < met; ++i) {
        if (i + kAhead < met) gmPrefetch(&slots[home(many[i + kAhead].rest)]);
        const std::uint64_t rest = many[i].rest;
        const std::size_t k = gmProbe(home(rest), mask, [&](std::size_t j) {
          return slots[j] == kNoRest || slots[j] == rest;
        });
        if (slots[k] == rest) {
          repeat(many[i].t);
        } else {
          slots[k] = rest;
        }
      }
    }
    for (std::size_t e = from; e < to; ++e) {
      const std::uint64_t entry = edges_[e];
      if ((e > from && edges_[e - 1] == entry) || (e > from + 1 && edges_[e - 2] == entry)) continue;
      count(entry);
    }
    for (std::size_t e = from; e < to; ++e) {
      std::uint32_t& n = on[static_cast<std::uint32_t>(edges_[e])];
      if (n == kNone) continue;
      const std::uint32_t first = n & kFirstMask;
      if (n >> kOnShift == 1) {
        marks[first] = static_cast<std::uint8_t>(marks[first] + (1u << kOpenShift));
      } else if (n >> kOnShift == 3) {
        marks[first] = static_cast<std::uint8_t>(marks[first] + (1u << kNonmanifoldShift));
      }
      n = kNone;
    }
    from = to;
  }
  return repeats;
}
