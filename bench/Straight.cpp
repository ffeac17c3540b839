#include "Straight.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

namespace {

// Working arrays, uninitialised unless asked. Blocks of 2 MiB and more are
// aligned to 2 MiB and marked for huge pages: a call touches tens of MB
// once, and with 4 KiB pages a third of its time would go to page faults.
constexpr std::size_t kHuge = std::size_t{1} << 21;

struct Release {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using Block = std::unique_ptr<T[], Release>;

template <typename T>
Block<T> Alloc(std::size_t n, bool zeroed = false) {
  const std::size_t bytes = std::max<std::size_t>(n * sizeof(T), 1);
  void* p = nullptr;
  if (bytes < kHuge) {
    p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  } else {
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    p = std::aligned_alloc(kHuge, rounded);
    if (p != nullptr) {
      madvise(p, rounded, MADV_HUGEPAGE);
      if (zeroed) std::memset(p, 0, bytes);
    }
  }
  if (p == nullptr) throw std::bad_alloc();
  return Block<T>(static_cast<T*>(p));
}

inline std::uint64_t SnappedBits(double v) {
  if (std::fabs(v) < 1e-9) v = 0.0;  // -0.0 too; NaN fails the test and keeps its bits
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

struct Corner {
  std::uint64_t x, y, z, hash;
};

inline std::uint64_t Hash(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
  // Each coordinate folded before its factor: float32 values widened to
  // double have 29 zero bits at the bottom.
  std::uint64_t h = (x ^ (x >> 29)) * 0x9E3779B97F4A7C15ull;
  h ^= (y ^ (y >> 29)) * 0xC2B2AE3D27D4EB4Full;
  h ^= (z ^ (z >> 29)) * 0x165667B19E3779F9ull;
  return h ^ (h >> 32);
}

inline Corner MakeCorner(const double* p) {
  Corner c{SnappedBits(p[0]), SnappedBits(p[1]), SnappedBits(p[2]), 0};
  c.hash = Hash(c.x, c.y, c.z);
  return c;
}

// Positions to dense node ids in order of first occurrence: open addressing
// with linear probes, each slot the snapped position itself and its node id
// + 1 (0 is empty), so that a probe costs one cache line. Sized for a closed
// mesh (a node per two triangles) at most half full; it doubles when a mesh
// has more nodes.
class PositionWeld {
 public:
  explicit PositionWeld(std::size_t corners) {
    std::size_t capacity = 16;
    while (capacity < corners / 3) capacity *= 2;
    Allocate(capacity);
  }

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[Home(hash)]); }

  std::uint32_t FindOrAdd(const Corner& c) {
    for (std::size_t i = Home(c.hash);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.id == 0) {
        const std::uint32_t id = nodes_++;
        s = {c.x, c.y, c.z, id + 1};
        if (2 * nodes_ > capacity_) Grow();
        return id;
      }
      if (s.x == c.x && s.y == c.y && s.z == c.z) return static_cast<std::uint32_t>(s.id - 1);
    }
  }

  std::uint32_t Nodes() const { return nodes_; }

 private:
  struct Slot {
    std::uint64_t x, y, z, id;
  };

  std::size_t Home(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash * 0xD6E8FEB86659FD93ull >> shift_);
  }

  void Allocate(std::size_t capacity) {
    slots_ = Alloc<Slot>(capacity, true);
    capacity_ = capacity;
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
  }

  void Grow() {
    Block<Slot> old = std::move(slots_);
    const std::size_t n = capacity_;
    Allocate(2 * capacity_);
    for (std::size_t k = 0; k < n; ++k) {
      if (old[k].id == 0) continue;
      std::size_t i = Home(Hash(old[k].x, old[k].y, old[k].z));
      while (slots_[i].id != 0) i = (i + 1) & mask_;
      slots_[i] = old[k];
    }
  }

  Block<Slot> slots_;
  std::size_t capacity_ = 0, mask_ = 0;
  int shift_ = 64;
  std::uint32_t nodes_ = 0;
};

inline std::uint32_t Root(std::uint32_t* parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];  // path halving
    x = parent[x];
  }
  return x;
}

struct Joined {
  Block<std::uint32_t> node;    // per corner
  Block<std::uint32_t> parent;  // per triangle, the union-find
  std::size_t bodies = 0;
};

// The corner after `c` in its triangle: the other end of c's edge.
inline std::size_t Next(std::size_t c) { return c % 3 == 2 ? c - 2 : c + 1; }

Joined WeldAndJoin(const double* xyz, std::size_t tri3s) {
  Joined out;
  const std::size_t corners = 3 * tri3s;
  out.node = Alloc<std::uint32_t>(corners);
  std::uint32_t* node = out.node.get();

  // The weld: each corner's slot is prefetched this many corners ahead.
  std::uint32_t nodes = 0;
  {
    constexpr std::size_t kAhead = 16;
    PositionWeld weld(corners);
    Corner ahead[kAhead];
    for (std::size_t i = 0; i < std::min(kAhead, corners); ++i) {
      ahead[i] = MakeCorner(xyz + 3 * i);
      weld.Prefetch(ahead[i].hash);
    }
    for (std::size_t i = 0; i < corners; ++i) {
      Corner& c = ahead[i % kAhead];
      node[i] = weld.FindOrAdd(c);
      if (i + kAhead < corners) {
        c = MakeCorner(xyz + 3 * (i + kAhead));
        weld.Prefetch(c.hash);
      }
    }
    nodes = weld.Nodes();
  }

  // Each corner stands for the edge to the next corner of its triangle. The
  // edges under their larger node, by one counting sort: `start` counts each
  // node's edges, becomes their end offsets, and after the placement (from
  // the back) their start offsets.
  Block<std::uint32_t> start = Alloc<std::uint32_t>(static_cast<std::size_t>(nodes) + 1, true);
  for (std::size_t c = 0; c < corners; ++c) ++start[std::max(node[c], node[Next(c)])];
  std::uint32_t sum = 0;
  for (std::size_t v = 0; v <= nodes; ++v) {
    sum += start[v];
    start[v] = sum;
  }
  Block<std::uint32_t> edges = Alloc<std::uint32_t>(corners);
  for (std::size_t c = 0; c < corners; ++c) {
    edges[--start[std::max(node[c], node[Next(c)])]] = static_cast<std::uint32_t>(c);
  }

  // Triangles on one node pair, joined: within a node's edges, `mark` holds
  // for each smaller node the first triangle seen with it, and for which
  // larger node that was.
  out.parent = Alloc<std::uint32_t>(tri3s);
  std::uint32_t* parent = out.parent.get();
  for (std::size_t t = 0; t < tri3s; ++t) parent[t] = static_cast<std::uint32_t>(t);
  Block<std::uint64_t> mark = Alloc<std::uint64_t>(nodes, true);
  std::size_t bodies = tri3s;
  for (std::uint32_t v = 0; v < nodes; ++v) {
    const std::uint64_t stamp = static_cast<std::uint64_t>(v + 1) << 32;
    for (std::uint32_t e = start[v]; e < start[v + 1]; ++e) {
      const std::uint32_t c = edges[e];
      const std::uint32_t lower = std::min(node[c], node[Next(c)]);
      const std::uint32_t t = c / 3;
      const std::uint64_t m = mark[lower];
      if ((m & ~0xFFFFFFFFull) != stamp) {
        mark[lower] = stamp | t;
        continue;
      }
      const std::uint32_t a = Root(parent, static_cast<std::uint32_t>(m)), b = Root(parent, t);
      if (a == b) continue;
      parent[std::max(a, b)] = std::min(a, b);
      --bodies;
    }
  }
  out.bodies = bodies;
  return out;
}

}  // namespace

bool StraightIsSingleBody(const double* xyz, std::int64_t tri3s) {
  return WeldAndJoin(xyz, static_cast<std::size_t>(tri3s)).bodies == 1;
}

std::vector<std::int64_t> StraightUnreachedTri3s(const double* xyz, std::int64_t tri3s) {
  const Joined joined = WeldAndJoin(xyz, static_cast<std::size_t>(tri3s));
  std::vector<std::int64_t> unreached;
  const std::uint32_t first = Root(joined.parent.get(), 0);
  std::set<std::array<std::uint32_t, 3>> seen;
  for (std::int64_t t = 0; t < tri3s; ++t) {
    if (Root(joined.parent.get(), static_cast<std::uint32_t>(t)) == first) continue;
    std::array<std::uint32_t, 3> nodes;
    std::copy_n(joined.node.get() + 3 * t, 3, nodes.begin());
    std::sort(nodes.begin(), nodes.end());
    if (seen.insert(nodes).second) unreached.push_back(t);
  }
  return unreached;
}
