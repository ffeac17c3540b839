// Meshes of any size whose answer follows from how they are built: strips,
// books, fans, grids, and random bodies put together from them. Each shape is
// made as node indices first; a soup places every index at a position of its
// own, so both entry points see the same connectivity.
#ifndef QSTLGEO_TESTS_SUPPORT_SHAPES_H
#define QSTLGEO_TESTS_SUPPORT_SHAPES_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "TestMeshes.h"

namespace qstlgeo_test {

inline void AddTri3(Indexed& mesh, std::int32_t a, std::int32_t b, std::int32_t c) {
  mesh.insert(mesh.end(), {a, b, c});
}

inline std::uint32_t Tri3s(const Indexed& mesh) {
  return static_cast<std::uint32_t>(mesh.size() / 3);
}
inline std::uint32_t Doubles(const Soup& soup) { return static_cast<std::uint32_t>(soup.size()); }

// n triangles, each sharing an edge with the next: the walk from triangle 1
// goes n deep.
inline Indexed Strip(std::int32_t n, std::int32_t first = 0) {
  Indexed mesh;
  for (std::int32_t i = 0; i < n; ++i) AddTri3(mesh, first + i, first + i + 1, first + i + 2);
  return mesh;
}

// n pages on the one edge (first, first + 1).
inline Indexed Book(std::int32_t n, std::int32_t first = 0) {
  Indexed mesh;
  for (std::int32_t i = 0; i < n; ++i) AddTri3(mesh, first, first + 1, first + 2 + i);
  return mesh;
}

// n triangles around the node `first`, neighbours sharing a spoke, the last
// closing the ring on the first.
inline Indexed Fan(std::int32_t n, std::int32_t first = 0) {
  Indexed mesh;
  for (std::int32_t i = 0; i < n; ++i) {
    AddTri3(mesh, first, first + 1 + i, first + 1 + (i + 1) % n);
  }
  return mesh;
}

// n triangles that have only the node `first` in common: no two are
// neighbours.
inline Indexed Star(std::int32_t n, std::int32_t first = 0) {
  Indexed mesh;
  for (std::int32_t i = 0; i < n; ++i) AddTri3(mesh, first, first + 1 + 2 * i, first + 2 + 2 * i);
  return mesh;
}

// A w x h patch of quads, two triangles each, over nodes first ..
// first + (w + 1)(h + 1) - 1.
inline Indexed Grid(std::int32_t w, std::int32_t h, std::int32_t first = 0) {
  Indexed mesh;
  const auto node = [&](std::int32_t i, std::int32_t j) { return first + j * (w + 1) + i; };
  for (std::int32_t j = 0; j < h; ++j) {
    for (std::int32_t i = 0; i < w; ++i) {
      AddTri3(mesh, node(i, j), node(i + 1, j), node(i + 1, j + 1));
      AddTri3(mesh, node(i, j), node(i + 1, j + 1), node(i, j + 1));
    }
  }
  return mesh;
}

inline std::int32_t MaxIndex(const Indexed& mesh) {
  return mesh.empty() ? -1 : *std::max_element(mesh.begin(), mesh.end());
}

// Where a soup puts a node index.
using Placement = std::function<void(std::int32_t index, double xyz[3])>;

// Distinct indices, distinct positions: x is the index, y and z fixed.
inline void OnALine(std::int32_t index, double xyz[3]) {
  xyz[0] = index;
  xyz[1] = 1.0;
  xyz[2] = -2.5;
}

inline Soup ToSoup(const Indexed& mesh, const Placement& place = OnALine) {
  Soup soup(mesh.size() * 3);
  for (std::size_t i = 0; i < mesh.size(); ++i) place(mesh[i], &soup[3 * i]);
  return soup;
}

// A mesh of one to three bodies (strips, grids, books, fans), shuffled,
// with corners rotated and windings flipped, and some triangles given twice.
struct RandomBodies {
  Indexed mesh;
  bool singleBody = false;
  std::int32_t freeTri3s = 0;  // distinct triangles not in the body of the first
};

inline RandomBodies MakeRandomBodies(std::mt19937& rng, std::int32_t maxTri3s) {
  std::uniform_int_distribution<std::int32_t> bodiesDist(1, 3);
  const std::int32_t bodies = bodiesDist(rng);
  std::vector<std::vector<std::int32_t>> tri3s;  // distinct triangles, as node triples
  std::vector<std::int32_t> bodyOf;
  std::vector<std::int32_t> bodySize;
  std::int32_t first = -1000000 * static_cast<std::int32_t>(rng() % 3);  // negative indices too
  for (std::int32_t b = 0; b < bodies; ++b) {
    const auto most = static_cast<std::uint32_t>(maxTri3s / bodies);
    const std::int32_t size = std::max<std::int32_t>(1, static_cast<std::int32_t>(rng() % most));
    Indexed body;
    switch (rng() % 4) {
      case 0: body = Strip(size, first); break;
      case 1: {
        const std::int32_t w = std::max<std::int32_t>(1, static_cast<std::int32_t>(rng() % 40));
        body = Grid(w, std::max<std::int32_t>(1, size / (2 * w)), first);
        break;
      }
      case 2: body = Book(size, first); break;
      default: body = Fan(std::max<std::int32_t>(3, size), first); break;
    }
    for (std::size_t i = 0; i < body.size(); i += 3) {
      tri3s.push_back({body[i], body[i + 1], body[i + 2]});
      bodyOf.push_back(b);
    }
    bodySize.push_back(static_cast<std::int32_t>(Tri3s(body)));
    first = MaxIndex(body) + 1 + static_cast<std::int32_t>(rng() % 5);
  }
  std::vector<std::size_t> order(tri3s.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  RandomBodies result;
  for (std::size_t k : order) {
    std::vector<std::int32_t> t = tri3s[k];
    std::rotate(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(rng() % 3), t.end());
    if (rng() % 2) std::swap(t[1], t[2]);
    AddTri3(result.mesh, t[0], t[1], t[2]);
    if (rng() % 16 == 0) AddTri3(result.mesh, t[2], t[1], t[0]);
  }
  result.singleBody = bodies == 1;
  result.freeTri3s = static_cast<std::int32_t>(tri3s.size()) -
                     bodySize[static_cast<std::size_t>(bodyOf[order[0]])];
  return result;
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_SHAPES_H
