#include "mesh/gmEdgeJoin.h"

#include <algorithm>
#include <cassert>
#include <cstring>

gmScratch<std::uint32_t> gmEdgeJoin::FileEdges(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena,
                                                const std::uint8_t* marks) {
  edges_ = gmScratch<std::uint64_t>(3 * tri3s_, arena);
  // group[v] counts, then starts, then ends the edges filed at node v.
  gmScratch<std::uint32_t> group(std::size_t{nodes} + 1, arena);
  std::memset(group.get(), 0, sizeof(std::uint32_t) * (std::size_t{nodes} + 1));
  const std::size_t cornerCount = 3 * tri3s_;
  auto filed = [marks](std::size_t c) { return marks == nullptr || (marks[c / 3] & kRepeat) == 0; };
  std::size_t edges = 0;
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    if (!filed(c)) continue;
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    assert(a < nodes && b < nodes && d < nodes && "node ids below the weld's count");
    ++group[std::max(a, b)];
    ++group[std::max(b, d)];
    ++group[std::max(d, a)];
    edges += 3;
  }
  std::uint32_t start = 0;
  for (std::size_t v = 0; v <= nodes; ++v) {
    const std::uint32_t size = group[v];
    group[v] = start;
    start += size;
  }
  assert(start == edges && "three edges a filed triangle");
  (void)edges;
  for (std::size_t c = 0; c < cornerCount; c += 3) {
    if (!filed(c)) continue;
    const std::uint32_t a = corners[c], b = corners[c + 1], d = corners[c + 2];
    const std::uint64_t t = static_cast<std::uint64_t>(c / 3) << 32;
    edges_[group[std::max(a, b)]++] = t | std::min(a, b);
    edges_[group[std::max(b, d)]++] = t | std::min(b, d);
    edges_[group[std::max(d, a)]++] = t | std::min(d, a);
  }
  return group;
}

void gmEdgeJoin::Join(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena) {
  const gmScratch<std::uint32_t> groupEnd = FileEdges(corners, nodes, arena, nullptr);
  gmScratch<std::uint32_t> firstOn(std::size_t{nodes} + 1, arena);  // by smaller node, within a group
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

// A triangle's entries in a group are next to one another (filed in one
// step), so one that holds an edge twice has the same entry once or twice
// before; it is counted once.
void gmEdgeJoin::JoinTallied(const std::uint32_t* corners, std::uint32_t nodes, gmArena& arena,
                             std::uint8_t* marks) {
  const gmScratch<std::uint32_t> groupEnd = FileEdges(corners, nodes, arena, marks);
  gmScratch<OnNode> on(std::size_t{nodes} + 1, arena);
  for (std::size_t v = 0; v < nodes; ++v) on[v].first = kNone;
  std::size_t from = 0;
  for (std::size_t v = 0; v < nodes; ++v) {
    const std::size_t to = groupEnd[v];
    for (std::size_t e = from; e < to; ++e) {
      const std::uint64_t entry = edges_[e];
      if ((e > from && edges_[e - 1] == entry) || (e > from + 1 && edges_[e - 2] == entry)) continue;
      const auto t = static_cast<std::uint32_t>(entry >> 32);
      OnNode& n = on[static_cast<std::uint32_t>(entry)];
      if (n.first == kNone) {
        n = {t, 1};
      } else {
        sets_.Join(n.first, t);
        ++n.on;
      }
    }
    for (std::size_t e = from; e < to; ++e) {
      OnNode& n = on[static_cast<std::uint32_t>(edges_[e])];
      if (n.first == kNone) continue;
      if (n.on == 1) {
        marks[n.first] = static_cast<std::uint8_t>(marks[n.first] + (1u << kOpenShift));
      } else if (n.on >= 3) {
        marks[n.first] = static_cast<std::uint8_t>(marks[n.first] + (1u << kNonmanifoldShift));
      }
      n.first = kNone;
    }
    from = to;
  }
}
