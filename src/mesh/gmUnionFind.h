// gmUnionFind: triangles joined into sets, each set named by its smallest
// triangle (path halving; the smaller root wins, so a triangle's parent is
// never above it).
#ifndef QSTLGEO_MESH_GMUNIONFIND_H
#define QSTLGEO_MESH_GMUNIONFIND_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "mesh/gmScratch.h"

class gmUnionFind {
 public:
  gmUnionFind(std::size_t count, gmArena& arena) : parent_(count, arena), sets_(count) {
    for (std::size_t t = 0; t < count; ++t) parent_[t] = static_cast<std::uint32_t>(t);
  }

  void Join(std::uint32_t a, std::uint32_t b) noexcept {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (a < b) {
      parent_[b] = a;
    } else {
      parent_[a] = b;
    }
    --sets_;
  }
  std::size_t Sets() const noexcept { return sets_; }

  // Ends the joining: every element's set as a number from 0, the sets
  // counted in the order of their smallest element. As a parent is never
  // above its element, one pass in order finds each element's parent
  // numbered already. Returns the numbers, by element.
  gmScratch<std::uint32_t> Number() && noexcept {
    std::uint32_t next = 0;
    for (std::size_t t = 0; t < parent_.size(); ++t) {
      const std::uint32_t p = parent_[t];
      assert(p <= t && "a parent is never above its element");
      parent_[t] = p == t ? next++ : parent_[p];
    }
    assert(next == sets_ && "every set numbered once");
    return std::move(parent_);
  }

 private:
  std::uint32_t Root(std::uint32_t t) noexcept {
    while (parent_[t] != t) {
      parent_[t] = parent_[parent_[t]];
      t = parent_[t];
    }
    return t;
  }

  gmScratch<std::uint32_t> parent_;
  std::size_t sets_;
};

#endif  // QSTLGEO_MESH_GMUNIONFIND_H
