// Thousands of calls on random meshes through all three entry points, every
// answer checked, while resident memory is sampled from /proc/self/statm:
// after a warm-up it must stay where it was. The figures are printed (and
// recorded as test properties) so that a creeping leak shows before it
// fails. QSTLGEO_SOAK_CALLS sets the number of calls (default 3000);
// scripts/test-reliability.sh runs a longer soak and a short one under
// valgrind.
//
// Under AddressSanitizer and valgrind freed memory sits in quarantine, so
// resident memory says nothing there; their leak checkers do that job
// instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "Files.h"
#include "QuelvarSTLGeoutils.h"
#include "Sanitized.h"
#include "Shapes.h"

namespace {

std::int64_t ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

// valgrind preloads its allocator into the process it runs.
bool UnderValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

int SoakCalls() {
  const char* calls = std::getenv("QSTLGEO_SOAK_CALLS");
  return calls != nullptr && std::atoi(calls) > 0 ? std::atoi(calls) : 3000;
}

// Positions: node index times a power of two (exact), at one of a few
// offsets, so that soups differ in more than their connectivity.
qstlgeo_test::Soup PlaceRandomly(const qstlgeo_test::Indexed& mesh, std::mt19937& rng) {
  const double scale = static_cast<double>(1u << (rng() % 8)) / 16.0;
  const double offset = static_cast<double>(rng() % 5) - 2.0;
  return qstlgeo_test::ToSoup(mesh, [&](std::int32_t index, double xyz[3]) {
    xyz[0] = index * scale;
    xyz[1] = offset;
    xyz[2] = -offset;
  });
}

TEST(SoakTest, ResidentMemoryStaysFlatOverThousandsOfCalls) {
  const int calls = SoakCalls();
  const int warmUp = std::max(30, calls / 10);
  qstlgeo_test::ScratchDir dir;
  std::string path = dir / "soak.stl";
  std::mt19937 rng(20240607);
  std::int64_t warm = 0, peak = 0;
  int wrong = 0;
  for (int i = 0; i < calls; ++i) {
    const qstlgeo_test::RandomBodies bodies = qstlgeo_test::MakeRandomBodies(rng, 2000);
    bool answer = false;
    switch (i % 3) {
      case 0: {
        qstlgeo_test::Soup soup = PlaceRandomly(bodies.mesh, rng);
        answer = QuelvarSTLGeoUtils::IsSingleBody(qstlgeo_test::Doubles(soup), soup.data());
        break;
      }
      case 1: {
        qstlgeo_test::Indexed mesh = bodies.mesh;
        answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(qstlgeo_test::Tri3s(mesh), mesh.data());
        break;
      }
      default: {
        qstlgeo_test::Soup soup = PlaceRandomly(bodies.mesh, rng);
        answer = QuelvarSTLGeoUtils::IsSingleBodyDebug(qstlgeo_test::Doubles(soup), soup.data(),
                                                       &path[0]);
        break;
      }
    }
    if (answer != bodies.singleBody) ++wrong;
    const std::int64_t resident = ResidentKiB();
    peak = std::max(peak, resident);
    if (i + 1 == warmUp) warm = resident;
  }
  const std::int64_t end = ResidentKiB();
  std::printf("soak: %d calls, resident after %d calls %lld KiB, at the end %lld KiB, "
              "peak %lld KiB\n",
              calls, warmUp, static_cast<long long>(warm), static_cast<long long>(end),
              static_cast<long long>(peak));
  RecordProperty("calls", calls);
  RecordProperty("residentWarmKiB", static_cast<int>(warm));
  RecordProperty("residentEndKiB", static_cast<int>(end));
  RecordProperty("residentPeakKiB", static_cast<int>(peak));
  EXPECT_EQ(wrong, 0);
  // A call on these meshes allocates well under a megabyte; leaking even a
  // small part of that on every call would pass this bound within a few
  // thousand calls.
  if (!kSanitized && !UnderValgrind()) {
    EXPECT_LE(end - warm, 2048) << "resident memory grew by " << end - warm << " KiB";
  }
}

}  // namespace
