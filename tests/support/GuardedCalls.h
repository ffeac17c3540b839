// The entry points called on copies of a mesh in sealed memory: a read past
// the counted elements kills the test instead of passing unseen.
#ifndef QSTLGEO_TESTS_SUPPORT_GUARDEDCALLS_H
#define QSTLGEO_TESTS_SUPPORT_GUARDEDCALLS_H

#include <cstddef>
#include <string>

#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"

namespace qstlgeo_test {

using Count = QuelvarSTLGeoUtils::Count;

inline Count CountOf(std::size_t n) { return static_cast<Count>(n); }

inline bool Single(const Soup& soup) {
  GuardedArray<double> xyz(soup);
  return QuelvarSTLGeoUtils::IsSingleBody(CountOf(soup.size()), xyz.data());
}

inline bool Quick(const Indexed& indices) {
  GuardedArray<std::int32_t> data(indices);
  return QuelvarSTLGeoUtils::IsSingleBodyQuick(CountOf(indices.size() / 3), data.data());
}

inline bool Debug(const Soup& soup, const std::string& path) {
  GuardedArray<double> xyz(soup);
  GuardedString outPath(path);
  return QuelvarSTLGeoUtils::IsSingleBodyDebug(CountOf(soup.size()), xyz.data(), outPath.c_str());
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_GUARDEDCALLS_H
