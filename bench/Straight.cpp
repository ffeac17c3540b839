#include "Straight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

namespace {

// Zeroed memory straight from the allocator: large blocks come as fresh
// pages that are zero already, so nothing is written before first use.
template <typename T>
struct Zeroed {
  explicit Zeroed(std::size_t n) : data(static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)))) {
    if (data == nullptr) throw std::bad_alloc();
  }
  ~Zeroed() { std::free(data); }
  Zeroed(const Zeroed&) = delete;
  Zeroed& operator=(const Zeroed&) = delete;
  T& operator[](std::size_t i) { return data[i]; }
  T* data;
};

using Key = std::array<std::uint64_t, 3>;

inline std::uint64_t SnappedBits(double v) {
  if (std::fabs(v) < 1e-9) v = 0.0;  // -0.0 too; NaN fails the test and keeps its bits
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline void MakeKey(const double* p, Key& key, std::uint64_t& hash) {
  for (int d = 0; d < 3; ++d) key[static_cast<std::size_t>(d)] = SnappedBits(p[d]);
  // Each coordinate folded before its factor: float32 values widened to
  // double have 29 zero bits at the bottom.
  std::uint64_t h = (key[0] ^ (key[0] >> 29)) * 0x9E3779B97F4A7C15ull;
  h ^= (key[1] ^ (key[1] >> 29)) * 0xC2B2AE3D27D4EB4Full;
  h ^= (key[2] ^ (key[2] >> 29)) * 0x165667B19E3779F9ull;
  hash = h ^ (h >> 32);
}

// Positions to dense node ids in order of first occurrence. A slot holds the
// node id + 1 in its low half and 32 bits of the hash in its high half, so a
// probe reads a node's position only when the tags agree. Sized for a closed
// mesh (a node per two triangles) at most half full; it doubles when a mesh
// has more nodes.
class PositionWeld {
 public:
  explicit PositionWeld(std::size_t corners) : keys_(new Key[corners]) {
    std::size_t capacity = 1024;
    while (capacity < corners / 3) capacity *= 2;  // twice the nodes of a closed mesh
    Allocate(capacity);
  }

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[Home(hash)]); }

  std::uint32_t FindOrAdd(const Key& key, std::uint64_t hash) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = Home(hash);; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        const std::uint32_t id = nodes_++;
        keys_[id] = key;
        slots_[i] = static_cast<std::uint64_t>(tag) << 32 | (id + 1);
        if (2 * nodes_ > capacity_) Grow();
        return id;
      }
      const auto id = static_cast<std::uint32_t>(slot) - 1;
      if (static_cast<std::uint32_t>(slot >> 32) == tag && keys_[id] == key) return id;
    }
  }

  std::uint32_t Nodes() const { return nodes_; }

 private:
  std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash * 0xD6E8FEB86659FD93ull >> shift_); }

  void Allocate(std::size_t capacity) {
    slots_.reset(static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t))));
    if (!slots_) throw std::bad_alloc();
    capacity_ = capacity;
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
  }

  void Grow() {
    Allocate(2 * capacity_);
    for (std::uint32_t id = 0; id < nodes_; ++id) {
      const Key& key = keys_[id];
      std::uint64_t h = (key[0] ^ (key[0] >> 29)) * 0x9E3779B97F4A7C15ull;
      h ^= (key[1] ^ (key[1] >> 29)) * 0xC2B2AE3D27D4EB4Full;
      h ^= (key[2] ^ (key[2] >> 29)) * 0x165667B19E3779F9ull;
      const std::uint64_t hash = h ^ (h >> 32);
      std::size_t i = Home(hash);
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = (hash >> 32) << 32 | (id + 1);
    }
  }

  struct Free {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t[], Free> slots_;
  std::unique_ptr<Key[]> keys_;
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
  std::unique_ptr<std::uint32_t[]> node;    // per corner
  std::unique_ptr<std::uint32_t[]> parent;  // per triangle, the union-find
  std::size_t bodies = 0;
};

Joined WeldAndJoin(const double* xyz, std::size_t tri3s) {
  Joined out;
  const std::size_t corners = 3 * tri3s;
  out.node.reset(new std::uint32_t[corners]);
  std::uint32_t* node = out.node.get();

  // The weld: each corner's slot is prefetched this many corners ahead.
  constexpr std::size_t kAhead = 16;
  PositionWeld weld(corners);
  Key keys[kAhead];
  std::uint64_t hashes[kAhead];
  for (std::size_t i = 0; i < std::min(kAhead, corners); ++i) {
    MakeKey(xyz + 3 * i, keys[i], hashes[i]);
    weld.Prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < corners; ++i) {
    const std::size_t r = i % kAhead;
    node[i] = weld.FindOrAdd(keys[r], hashes[r]);
    if (i + kAhead < corners) {
      MakeKey(xyz + 3 * (i + kAhead), keys[r], hashes[r]);
      weld.Prefetch(hashes[r]);
    }
  }
  const std::uint32_t nodes = weld.Nodes();

  // The edges under their larger node, by one counting sort: `start` counts
  // each node's edges, becomes their end offsets, and after the placement
  // (from the back) their start offsets.
  Zeroed<std::uint32_t> start(static_cast<std::size_t>(nodes) + 1);
  for (std::size_t c = 0; c < corners; ++c) {
    const std::size_t t = c / 3 * 3;
    const std::uint32_t a = node[c], b = node[t + (c - t + 1) % 3];
    ++start[std::max(a, b)];
  }
  std::uint32_t sum = 0;
  for (std::size_t v = 0; v <= nodes; ++v) {
    sum += start[v];
    start[v] = sum;
  }
  std::unique_ptr<std::uint64_t[]> edges(new std::uint64_t[corners]);  // smaller node << 32 | triangle
  for (std::size_t t = 0; t < tri3s; ++t) {
    const std::uint32_t* n = node + 3 * t;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = n[k], b = n[(k + 1) % 3];
      edges[--start[std::max(a, b)]] = static_cast<std::uint64_t>(std::min(a, b)) << 32 | t;
    }
  }

  // Triangles on one node pair, joined: within a node's edges, `mark` holds
  // for each smaller node the first triangle seen with it (and which larger
  // node that was for).
  out.parent.reset(new std::uint32_t[tri3s]);
  std::uint32_t* parent = out.parent.get();
  for (std::size_t t = 0; t < tri3s; ++t) parent[t] = static_cast<std::uint32_t>(t);
  Zeroed<std::uint64_t> mark(nodes);
  std::size_t bodies = tri3s;
  for (std::uint32_t v = 0; v < nodes; ++v) {
    const std::uint64_t stamp = static_cast<std::uint64_t>(v + 1) << 32;
    for (std::uint32_t e = start[v]; e < start[v + 1]; ++e) {
      const auto lower = static_cast<std::uint32_t>(edges[e] >> 32);
      const auto t = static_cast<std::uint32_t>(edges[e]);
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
