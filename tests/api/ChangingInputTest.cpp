// A caller that changes its array while a call reads it (another thread
// writing to it, as a Python program may while the interpreter is unlocked)
// may get a wrong answer, but the call reads and writes nothing outside its
// input and its own tables. The writer races the call on purpose: under
// ASan an access out of bounds is a finding, without it a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "QuelvarSTLGeoutils.h"
#include "Shapes.h"
#include "TestMeshes.h"

namespace {

using QuelvarSTLGeoUtils::Count;

// Writes value(k) for k = 0, 1, 2, ... over every seventh element of the
// array, sweep after sweep, as fast as it can, until stopped.
template <class T>
class Scribbler {
 public:
  template <class Value>
  Scribbler(T* array, std::size_t size, Value value)
      : thread_([this, array, size, value] {
          std::size_t k = 0;
          while (!stop_.load(std::memory_order_relaxed)) {
            volatile T* target = array;
            for (std::size_t i = 0; i < size; i += 7) target[i] = value(k++);
          }
        }) {}
  ~Scribbler() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ChangingInput, IndicesChangedDuringTheCallStayWithinTheTables) {
  // A strip spans no more values than it has corners, so the weld takes
  // offsets from the smallest. The values written drift lower, slowly
  // enough for the span to stay narrow: a read after the pass that found
  // the smallest sees one below it.
  std::vector<std::int32_t> indices = qstlgeo_test::Strip(20000);
  Scribbler<std::int32_t> scribbler(indices.data(), indices.size(), [](std::size_t k) {
    return -1 - static_cast<std::int32_t>(k / 1000 % 39000);
  });
  for (int call = 0; call < 300; ++call) {
    QuelvarSTLGeoUtils::IsSingleBodyQuick(static_cast<Count>(indices.size() / 3), indices.data());
  }
  SUCCEED();
}

TEST(ChangingInput, ASoupChangedDuringTheCallStaysWithinTheTables) {
  std::vector<double> soup = qstlgeo_test::ToSoup(qstlgeo_test::Strip(20000));
  const double values[] = {0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), -0.0, 1e-10, 5.0};
  Scribbler<double> scribbler(soup.data(), soup.size(), [values](std::size_t k) { return values[k % 6]; });
  char report[] = "/dev/null";
  for (int call = 0; call < 100; ++call) {
    QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(soup.size()), soup.data());
    QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(soup.size()), soup.data(), report);
  }
  SUCCEED();
}

}  // namespace
