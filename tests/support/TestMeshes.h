// Small meshes with known answers, shared by every suite that calls the
// library (on any platform), the fuzz seeds and the benchmark: plain C++17,
// no test framework. Larger shapes built from node indices are in Shapes.h,
// their bytes in each file format in MeshFixtures.h.
#ifndef QSTLGEO_TESTS_SUPPORT_TESTMESHES_H
#define QSTLGEO_TESTS_SUPPORT_TESTMESHES_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qstlgeo_test {

// Nine doubles per triangle, as IsSingleBody and IsSingleBodyDebug take them.
using Soup = std::vector<double>;
// Three node indices per triangle, as IsSingleBodyQuick takes them.
using Indexed = std::vector<std::int32_t>;

struct Point {
  double x, y, z;
};

inline void AddTriangle(Soup& soup, Point a, Point b, Point c) {
  soup.insert(soup.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
}

// b after a: two soups, or two indexed meshes.
template <class T>
std::vector<T> Concat(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The unit cube: eight corners, twelve outward-facing triangles over them.
inline constexpr int kCubeCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
inline constexpr int kCubeFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                          {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                          {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// The cube's twelve triangles as a soup, moved to origin and scaled by size.
inline Soup CubeSoup(Point origin = {0, 0, 0}, double size = 1) {
  Soup soup;
  for (const auto& face : kCubeFaces) {
    for (int corner : face) {
      soup.push_back(origin.x + size * kCubeCorners[corner][0]);
      soup.push_back(origin.y + size * kCubeCorners[corner][1]);
      soup.push_back(origin.z + size * kCubeCorners[corner][2]);
    }
  }
  return soup;
}

// The same cube as node indices first + 0 .. first + 7.
inline Indexed CubeIndexed(std::int32_t first = 0) {
  Indexed indices;
  for (const auto& face : kCubeFaces) {
    for (int corner : face) indices.push_back(first + corner);
  }
  return indices;
}

// A strip of n triangles in the plane z = 0, each sharing an edge with the
// next: a single body of any size.
inline Soup StripSoup(int n) {
  Soup soup;
  for (int i = 0; i < n; ++i) {
    const double x = i / 2;
    if (i % 2 == 0) {
      AddTriangle(soup, {x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
    } else {
      AddTriangle(soup, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0});
    }
  }
  return soup;
}

inline double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double NaNWithPayload(std::uint64_t payload) {
  return FromBits(0x7ff8000000000000ULL | payload);
}

// Two corners that must or must not become one node: snapping is the only
// tolerance, and a NaN matches only the same NaN in the same component.
struct CornerPair {
  double a[3];
  double b[3];
  bool same;
};

inline std::vector<CornerPair> CornerPairs() {
  const double nan = FromBits(0x7ff8000000000000ULL);
  const double otherNan = FromBits(0x7ff8000000000123ULL);
  const double negNan = FromBits(0xfff8000000000000ULL);
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {{1e-10, 0, 0}, {-3e-10, 0, 0}, true},
      {{-0.0, -0.0, -0.0}, {0, 0, 0}, true},
      {{-0.0, 0, 0}, {0, -0.0, 0}, true},
      {{1, 0, 0}, {1 + 1e-12, 0, 0}, false},
      {{0, 0, 0}, {1e-9, 0, 0}, false},
      {{-1e-9, 0, 0}, {1e-9, 0, 0}, false},
      {{nan, 1, 2}, {nan, 1, 2}, true},
      {{nan, 1, 2}, {otherNan, 1, 2}, false},
      {{nan, 1, 2}, {negNan, 1, 2}, false},
      {{1, nan, 2}, {1, 0, 2}, false},
      {{0, nan, 0}, {0, nan, 1}, false},
      {{nan, 0, 0}, {0, 0, 0}, false},
      {{1, 2, nan}, {1, 2, inf}, false},
      {{inf, -inf, 0}, {inf, -inf, 0}, true},
      {{inf, 0, 0}, {-inf, 0, 0}, false},
  };
}

inline std::ostream& operator<<(std::ostream& os, const CornerPair& c) {
  return os << "(" << c.a[0] << "," << c.a[1] << "," << c.a[2] << ") vs (" << c.b[0] << ","
            << c.b[1] << "," << c.b[2] << ")";
}

// The four triangles X, Y, W, Z of the report's worked example: Z touches X,
// Y and W at single corners only, so only X is reached.
inline Soup FourTriangles() {
  Soup soup;
  AddTriangle(soup, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});     // X
  AddTriangle(soup, {10, 0, 0}, {11, 0, 0}, {10, 1, 0});  // Y
  AddTriangle(soup, {20, 0, 0}, {21, 0, 0}, {20, 1, 0});  // W
  AddTriangle(soup, {0, 1, 0}, {11, 0, 0}, {20, 0, 0});   // Z
  return soup;
}

// The report text of FourTriangles: facets Y, Z, W in triangle-key order,
// 575 characters with line feeds (a text-mode file on Windows widens each).
inline std::string FourTrianglesReport() {
  return "solid UnConnectedTri3s\n"
         "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop\n"
         "\t\t\tvertex 10.000000 0.000000 0.000000\n"
         "\t\t\tvertex 11.000000 0.000000 0.000000\n"
         "\t\t\tvertex 10.000000 1.000000 0.000000\n"
         "\t\tendloop\n\tendfacet\n"
         "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop\n"
         "\t\t\tvertex 0.000000 1.000000 0.000000\n"
         "\t\t\tvertex 11.000000 0.000000 0.000000\n"
         "\t\t\tvertex 20.000000 0.000000 0.000000\n"
         "\t\tendloop\n\tendfacet\n"
         "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop\n"
         "\t\t\tvertex 20.000000 0.000000 0.000000\n"
         "\t\t\tvertex 21.000000 0.000000 0.000000\n"
         "\t\t\tvertex 20.000000 1.000000 0.000000\n"
         "\t\tendloop\n\tendfacet\n"
         "endsolid UnConnectedTri3s";
}

// The report of any single body: header and trailer, 48 characters.
inline std::string EmptySolid() { return "solid UnConnectedTri3s\nendsolid UnConnectedTri3s"; }

struct NamedSoup {
  std::string name;
  Soup soup;
  bool singleBody;
  std::int32_t freeTri3s;  // distinct triangles the walk does not reach
};

// Soups whose answer and number of unreached triangles follow from the
// merging rules alone.
inline std::vector<NamedSoup> NamedSoups() {
  std::vector<NamedSoup> meshes;
  auto add = [&](std::string name, Soup soup, bool single, std::int32_t free) {
    meshes.push_back({std::move(name), std::move(soup), single, free});
  };
  Soup s;
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  add("OneTriangle", s, true, 0);

  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
  add("SharedEdge", s, true, 0);

  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  add("TwoApart", s, false, 1);

  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 0, 0}, {2, 0, 0}, {2, 1, 0});
  add("SharedCornerOnly", s, false, 1);

  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  add("RepeatedTriangle", s, true, 0);

  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {0, 1, 0}, {1, 0, 0}, {0, 0, 0});
  AddTriangle(s, {5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  AddTriangle(s, {6, 0, 0}, {5, 1, 0}, {5, 0, 0});
  add("RepeatedPairApart", s, false, 1);

  // Corners on the planes only after snapping: 5e-10 and -0.0 become +0.0.
  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 5e-10, 0}, {1, 1, 0}, {-0.0, 1, -5e-10});
  add("EdgeSharedAfterSnapping", s, true, 0);

  // 1e-9 is not below the snapping bound: no shared edge.
  s.clear();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 1e-9, 0}, {1, 1, 0}, {0, 1, 0});
  add("AtSnappingBound", s, false, 1);

  s.clear();
  const double nan1 = NaNWithPayload(1);
  AddTriangle(s, {nan1, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 0, 0}, {1, 1, 0}, {nan1, 0, 0});
  add("SameNaNCorner", s, true, 0);

  s.clear();
  AddTriangle(s, {nan1, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AddTriangle(s, {1, 0, 0}, {1, 1, 0}, {NaNWithPayload(2), 0, 0});
  add("DifferentNaNCorners", s, false, 1);

  add("Cube", CubeSoup(), true, 0);

  // A third triangle on one cube edge: still one body.
  s = CubeSoup();
  AddTriangle(s, {0, 0, 0}, {1, 0, 0}, {0.5, -1, -1});
  add("CubeWithFin", s, true, 0);

  add("TwoCubes", Concat(CubeSoup(), CubeSoup({3, 0, 0})), false, 12);
  add("CubesSharingACorner", Concat(CubeSoup(), CubeSoup({1, 1, 1})), false, 12);

  s = CubeSoup();
  AddTriangle(s, {3, 0, 0}, {4, 0, 0}, {3, 1, 0});
  add("CubeAndLooseTriangle", s, false, 1);

  add("FourTriangles", FourTriangles(), false, 3);
  add("Strip1000", StripSoup(1000), true, 0);
  return meshes;
}

// The case of NamedSoups() by its name; a name that is not there is the
// test's own fault, so it throws.
inline NamedSoup NamedSoupCase(const std::string& name) {
  for (NamedSoup& mesh : NamedSoups()) {
    if (mesh.name == name) return mesh;
  }
  throw std::invalid_argument("no soup named " + name);
}

struct NamedIndexed {
  std::string name;
  Indexed indices;
  bool singleBody;
};

inline std::vector<NamedIndexed> NamedIndexedMeshes() {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  Indexed twoCubes = CubeIndexed(0);
  const Indexed second = CubeIndexed(100);
  twoCubes.insert(twoCubes.end(), second.begin(), second.end());
  return {
      {"OneTriangle", {0, 1, 2}, true},
      {"SharedEdge", {0, 1, 2, 2, 1, 3}, true},
      {"TwoApart", {0, 1, 2, 3, 4, 5}, false},
      {"SharedCornerOnly", {0, 1, 2, 2, 3, 4}, false},
      {"RepeatedTriangle", {0, 1, 2, 2, 0, 1}, true},
      {"ExtremeIndices", {kMin, kMax, 0, 0, kMax, -1}, true},
      {"ExtremeIndicesApart", {kMin, kMax, 0, -1, -2, -3}, false},
      {"Cube", CubeIndexed(-4), true},
      {"TwoCubes", twoCubes, false},
  };
}

// Test frameworks print a case by its name rather than by its bytes.
inline void PrintTo(const NamedSoup& mesh, std::ostream* os) { *os << mesh.name; }
inline void PrintTo(const NamedIndexed& mesh, std::ostream* os) { *os << mesh.name; }

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_TESTMESHES_H
