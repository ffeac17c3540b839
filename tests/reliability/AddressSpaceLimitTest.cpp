// Exhausted memory for real: a child process limits its own address space
// (RLIMIT_AS) to what it uses plus a little, then calls each entry point with
// a mesh that cannot fit, and with counts at the largest the input check
// takes. Every such call must answer false and send nothing, and calls on
// small meshes in the same process must then answer and report as usual.
//
// The sanitizers reserve terabytes of address space for their shadow
// memory, so under them the test is skipped.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DebugChannel.h"
#include "Files.h"
#include "QuelvarSTLGeoutils.h"
#include "Sanitized.h"
#include "Shapes.h"
#include "TestMeshes.h"

namespace {

using qstlgeo_test::Indexed;
using qstlgeo_test::Soup;

// Room above what the child has mapped when the limit is set: enough for
// the small calls, and far too little for the big ones.
constexpr std::uint64_t kHeadroom = 64ull << 20;

// The largest counts that the input check accepts.
constexpr QuelvarSTLGeoUtils::Count kMaxSoupCount = 0xffffffffu - 0xffffffffu % 9;  // T 477,218,588
using QuelvarSTLGeoUtils::kMaxIndexedTri3s;

std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Readable zero pages that cost no memory until touched (and reading them
// touches only the shared zero page).
class ZeroPages {
 public:
  explicit ZeroPages(std::uint64_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : p;
  }
  ~ZeroPages() {
    if (data_ != nullptr) munmap(data_, bytes_);
  }
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  template <class T>
  T* As() const { return static_cast<T*>(data_); }

 private:
  std::uint64_t bytes_;
  void* data_;
};

// Runs in the child: returns the failed check, or nullptr when all held.
const char* CallsUnderTheLimit() {
  // Everything the calls take as input exists before the limit is set.
  // Single bodies, so that false can only mean that the call failed.
  Indexed bigIndexed = qstlgeo_test::Strip(4000000);
  Soup bigSoup = qstlgeo_test::ToSoup(qstlgeo_test::Strip(2000000));
  const ZeroPages atLimitIndices(std::uint64_t{3} * kMaxIndexedTri3s * sizeof(std::int32_t));
  const ZeroPages atLimitSoup(std::uint64_t{kMaxSoupCount} * sizeof(double));
  if (atLimitIndices.As<void>() == nullptr || atLimitSoup.As<void>() == nullptr) {
    return "mapping the inputs at the count limits";
  }
  qstlgeo_test::Soup cube = qstlgeo_test::CubeSoup();
  Soup apartSoup =
      qstlgeo_test::ToSoup(qstlgeo_test::Concat(qstlgeo_test::Strip(2), qstlgeo_test::Strip(1, 10)));
  Indexed joined = {0, 1, 2, 2, 1, 3};
  Indexed apart = {0, 1, 2, 3, 4, 5};
  qstlgeo_test::ScratchDir dir;
  std::string bigReport = dir / "big.stl";
  std::string smallReport = dir / "small.stl";
  qstlgeo_test::DebugChannel channel;
  if (!channel.Bound()) return "binding the debug channel";
  channel.Take();  // the listener thread has run and allocated once

  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return "getrlimit";
  limit.rlim_cur = MappedBytes() + kHeadroom;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit";

  using namespace QuelvarSTLGeoUtils;
  if (IsSingleBodyQuick(qstlgeo_test::Tri3s(bigIndexed), bigIndexed.data()))
    return "IsSingleBodyQuick on 4M triangles";
  if (IsSingleBody(qstlgeo_test::Doubles(bigSoup), bigSoup.data()))
    return "IsSingleBody on 2M triangles";
  if (IsSingleBodyDebug(qstlgeo_test::Doubles(bigSoup), bigSoup.data(), &bigReport[0]))
    return "IsSingleBodyDebug on 2M triangles";
  if (IsSingleBodyQuick(kMaxIndexedTri3s, atLimitIndices.As<std::int32_t>()))
    return "IsSingleBodyQuick at the largest tri3Count";
  if (IsSingleBody(kMaxSoupCount, atLimitSoup.As<double>()))
    return "IsSingleBody at the largest count";
  if (!channel.Take().empty()) return "a failed call sent a message";
  if (qstlgeo_test::ReadFile(bigReport)) return "a failed debug call wrote its report";

  if (!IsSingleBodyQuick(2, joined.data())) return "IsSingleBodyQuick after the failures (joined)";
  if (IsSingleBodyQuick(2, apart.data())) return "IsSingleBodyQuick after the failures (apart)";
  if (!IsSingleBody(qstlgeo_test::Doubles(cube), cube.data()))
    return "IsSingleBody after the failures";
  if (IsSingleBodyDebug(qstlgeo_test::Doubles(apartSoup), apartSoup.data(), &smallReport[0]))
    return "IsSingleBodyDebug after the failures";
  const std::vector<std::string> messages = channel.Take();
  if (messages.size() != 5 || messages[4] != "STLGeoUtils FreeTri3s:1, Output: " + smallReport)
    return "the messages of the calls after the failures";
  const std::optional<std::string> report = qstlgeo_test::ReadFile(smallReport);
  if (!report || report->find("endfacet") == std::string::npos) {
    return "the report after the failures";
  }
  return nullptr;
}

TEST(AddressSpaceLimitTest, CallsThatCannotGetMemoryAnswerFalseAndLaterCallsStillWork) {
#if defined(QSTLGEO_SANITIZED)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
#endif
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const char* failed = CallsUnderTheLimit();
    if (failed != nullptr) std::fprintf(stderr, "under RLIMIT_AS: %s\n", failed);
    std::fflush(stderr);
    _exit(failed == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's line above";
}

}  // namespace
