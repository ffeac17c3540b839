// One soup call and one indexed call: two triangles sharing an edge are one
// body, with a third apart they are not.
#include <cstdint>
#include <cstdio>

#include <QuelvarSTLGeoutils.h>

int main() {
  double soup[27] = {0, 0, 0, 1, 0, 0, 0, 1, 0,  1, 0, 0, 1, 1, 0, 0, 1, 0,
                     5, 0, 0, 6, 0, 0, 5, 1, 0};
  std::int32_t indices[6] = {0, 1, 2, 1, 3, 2};
  const bool pair = QuelvarSTLGeoUtils::IsSingleBody(18, soup);
  const bool three = QuelvarSTLGeoUtils::IsSingleBody(27, soup);
  const bool quick = QuelvarSTLGeoUtils::IsSingleBodyQuick(2, indices);
  std::printf("consumer: pair %d, three %d, quick %d\n", pair, three, quick);
  return pair && !three && quick ? 0 : 1;
}
