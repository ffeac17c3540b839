/*
 * Answers the single-body question by welding equal corners with meshoptimizer and joining
 * triangles that share an edge. Each triangle starts as its own union-find root, a hash table maps
 * an edge to its first triangle, and each join lowers the root count. One root left means one
 * body; an empty soup has none.
 */
#include <meshoptimizer.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "Peers.h"

namespace {

std::uint32_t FindRoot(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];  // path halving
    x = parent[x];
  }
  return x;
}

}  // namespace

bool MeshoptIsSingleBody(const double* xyz, std::int64_t tri3s) {
  const auto corners = static_cast<std::size_t>(3 * tri3s);
  std::vector<unsigned int> remap(corners);
  meshopt_generateVertexRemap(remap.data(), nullptr, corners, xyz, corners, 3 * sizeof(double));

  // Edge -> first triangle seen on it; every later triangle on the edge is
  // joined to that one.
  std::size_t capacity = 16;
  // shift stays 64 minus log2 of capacity, so the top bits of the hash give the slot. For 12
  // triangles, 36 corners need 48 slots: capacity 64, shift 58. At most 36 fill up, so a probe
  // always meets an empty one.
  int shift = 60;
  while (capacity < corners + corners / 3) {
    capacity *= 2;
    --shift;
  }
  const std::size_t mask = capacity - 1;
  std::unique_ptr<std::uint64_t[]> keys(new std::uint64_t[capacity]());
  std::unique_ptr<std::uint32_t[]> owner(new std::uint32_t[capacity]);
  std::vector<std::uint32_t> parent(static_cast<std::size_t>(tri3s));
  for (std::size_t t = 0; t < parent.size(); ++t) parent[t] = static_cast<std::uint32_t>(t);
  std::size_t roots = parent.size();

  for (std::size_t t = 0; t < parent.size(); ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      std::uint64_t a = remap[3 * t + k];
      std::uint64_t b = remap[3 * t + (k + 1) % 3];
      // Ordered ids give an edge the same key from both of its directions.
      if (a < b) std::swap(a, b);
      const std::uint64_t key = (a << 32 | b) + 1;  // 0 marks an empty slot
      std::size_t i = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift);
      for (std::size_t step = 1; keys[i] != 0 && keys[i] != key; ++step) i = (i + step) & mask;
      if (keys[i] == 0) {
        keys[i] = key;
        owner[i] = static_cast<std::uint32_t>(t);
        continue;
      }
      const std::uint32_t r = FindRoot(parent, owner[i]);
      const std::uint32_t s = FindRoot(parent, static_cast<std::uint32_t>(t));
      if (r != s) {
        parent[s] = r;
        --roots;
      }
    }
  }
  return roots == 1;
}
