// Meshes with known answers for the Windows tests.
//
// The Linux tests are getting a shared table of meshes in tests/support;
// until it is there this small one stands in, and the Windows tests should
// switch to the shared one then.
#ifndef QSTLGEO_TESTS_WINDOWS_WINMESHES_H
#define QSTLGEO_TESTS_WINDOWS_WINMESHES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace winTest {

using Soup = std::vector<double>;

inline void AddTri3(Soup& soup, const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
  soup.insert(soup.end(), a, a + 3);
  soup.insert(soup.end(), b, b + 3);
  soup.insert(soup.end(), c, c + 3);
}

inline Soup Tri3s(std::initializer_list<std::vector<double>> corners) {
  Soup soup;
  for (const auto& c : corners) soup.insert(soup.end(), c.begin(), c.end());
  return soup;
}

// The 12 triangles of the unit cube.
inline Soup Cube() {
  const double v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  Soup soup;
  for (const auto& f : faces) AddTri3(soup, v[f[0]], v[f[1]], v[f[2]]);
  return soup;
}

// n by n unit squares in the plane z = 0, two triangles each: one body of
// 2n^2 triangles.
inline Soup Grid(int n) {
  Soup soup;
  soup.reserve(static_cast<std::size_t>(18 * n * n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = i, y = j;
      const double a[3] = {x, y, 0}, b[3] = {x + 1, y, 0}, c[3] = {x, y + 1, 0},
                   d[3] = {x + 1, y + 1, 0};
      AddTri3(soup, a, b, c);
      AddTri3(soup, b, d, c);
    }
  }
  return soup;
}

// X, Y, W, Z in this order: Z touches each of the others at a single corner
// only, so the walk reaches X alone and the report lists Y, Z, W.
inline Soup FourTriangles() {
  return Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0},
                {10, 0, 0, 11, 0, 0, 10, 1, 0},
                {20, 0, 0, 21, 0, 0, 20, 1, 0},
                {0, 1, 0, 11, 0, 0, 20, 0, 0}});
}

struct SoupCase {
  std::string name;
  Soup xyz;
  bool single;
};

inline std::vector<SoupCase> SoupCases() {
  Soup cubeAndLoose = Cube();
  const Soup loose = Tri3s({{3, 0, 0, 4, 0, 0, 3, 1, 0}});
  cubeAndLoose.insert(cubeAndLoose.end(), loose.begin(), loose.end());
  return {
      {"one triangle", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}}), true},
      {"shared edge", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}}), true},
      {"no common corner", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {5, 5, 5, 6, 5, 5, 5, 6, 5}}),
       false},
      {"one common corner", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 2, 0, 0, 2, 1, 0}}),
       false},
      {"same triangle twice", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0, 1, 0, 0}}),
       true},
      {"edge of three triangles",
       Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0},
              {0, 0, 0, 1, 0, 0, 0, 0, 1},
              {1, 0, 0, 0, 0, 0, 0, -1, 0}}),
       true},
      {"signed zero and tiny values snap",
       Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, -0.0, 5e-10, -5e-10, 1, 0, 1, 1, 0}}), true},
      {"1e-9 does not snap", Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 1e-9, 0, 0, 1, 0, 1, 1, 0}}),
       false},
      {"first triangle apart from the rest",
       Tri3s(
           {{9, 9, 9, 8, 9, 9, 9, 8, 9}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}}),
       false},
      {"cube", Cube(), true},
      {"cube and a loose triangle", cubeAndLoose, false},
      {"four triangles touching at corners", FourTriangles(), false},
      {"grid", Grid(20), true},
  };
}

struct IndexedCase {
  std::string name;
  std::vector<std::int32_t> indices;
  bool single;
};

inline std::vector<IndexedCase> IndexedCases() {
  return {
      {"one triangle", {0, 1, 2}, true},
      {"shared edge", {0, 1, 2, 2, 1, 3}, true},
      {"no common index", {0, 1, 2, 3, 4, 5}, false},
      {"one common index", {0, 1, 2, 2, 3, 4}, false},
      {"same triangle twice", {0, 1, 2, 2, 0, 1}, true},
      {"keys are only keys", {-7, 2000000000, 5, 5, -7, 42}, true},
      {"first triangle apart from the rest", {0, 1, 2, 3, 4, 5, 4, 5, 6}, false},
  };
}

}  // namespace winTest

#endif  // QSTLGEO_TESTS_WINDOWS_WINMESHES_H
