// Checks two small meshes with the library: a closed cube (one body) and the
// same cube with a loose triangle beside it (two bodies).
#include <cstdio>
#include <vector>

#include "QuelvarSTLGeoutils.h"

namespace {

// The 12 triangles of the unit cube, nine doubles each.
std::vector<double> Cube() {
  const double v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<double> soup;
  for (const auto& f : faces) {
    for (int corner : f) soup.insert(soup.end(), v[corner], v[corner] + 3);
  }
  return soup;
}

void Check(const char* name, std::vector<double> soup) {
  const bool single = QuelvarSTLGeoUtils::IsSingleBody(
      static_cast<QuelvarSTLGeoUtils::Count>(soup.size()), soup.data());
  std::printf("%s: %zu triangles: %s\n", name, soup.size() / 9,
              single ? "single body" : "not a single body");
}

}  // namespace

int main() {
  Check("cube", Cube());
  std::vector<double> loose = Cube();
  const double triangle[9] = {3, 0, 0, 4, 0, 0, 3, 1, 0};
  loose.insert(loose.end(), triangle, triangle + 9);
  Check("cube and a loose triangle", loose);
  return 0;
}
