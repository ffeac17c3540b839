// What the report file cannot do to the process that asked for it: block
// it on a FIFO or a socket, or kill it with a signal of its write. The
// answer and both messages stay as usual; the write alone is skipped or cut.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Child.h"
#include "DebugChannel.h"
#include "Files.h"
#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using namespace qstlgeo_test;
using QuelvarSTLGeoUtils::Count;

std::string ReportMessage(int facets, const std::string& path) {
  return "STLGeoUtils FreeTri3s:" + std::to_string(facets) + ", Output: " + path;
}

// The report's worked example (FourTriangles), written out: three of its
// triangles are not reached, so the report is several hundred bytes long.
const Soup& Mesh() {
  static const Soup soup{0, 0, 0, 1, 0, 0, 0, 1, 0,     10, 0, 0, 11, 0, 0, 10, 1, 0,
                         20, 0, 0, 21, 0, 0, 20, 1, 0,  0, 1, 0, 11, 0, 0, 20, 0, 0};
  return soup;
}

bool Debug(const Soup& soup, const std::string& path) {
  GuardedArray<double> xyz(soup);
  GuardedString outPath(path);
  return QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(soup.size()), xyz.data(),
                                               outPath.c_str());
}

// ---------------------------------------------------------------------------
// Files that are not regular: nothing is opened for writing, so nothing
// can block, and the file stays what it was.

struct SpecialFile {
  const char* name;
  // Makes it at `path`; returns what keeps it alive (a bound socket), or -1.
  std::function<int(const std::string& path)> make;
  mode_t type;
};

void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.name; }

class SpecialReportFileTest : public DebugChannelTest,
                              public ::testing::WithParamInterface<SpecialFile> {
 protected:
  ScratchDir dir_;
};

TEST_P(SpecialReportFileTest, SkippedPromptlyWithTheMessagesSent) {
  const SpecialFile& c = GetParam();
  const std::string path = dir_ / "report.stl";
  const int keep = c.make(path);
  ASSERT_TRUE(std::filesystem::exists(path));
  std::future<bool> answer = std::async(std::launch::async, [&] { return Debug(Mesh(), path); });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let a call stuck in open go, or the test could not end.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    answer.wait();
    if (reader >= 0) close(reader);
    FAIL() << "the call blocked on the " << c.name;
  }
  EXPECT_FALSE(answer.get());
  EXPECT_THAT(TakeMessages(), ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 4, false)),
                                          ReportMessage(3, path)));
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  if (keep >= 0) close(keep);
}

INSTANTIATE_TEST_SUITE_P(
    Report, SpecialReportFileTest,
    ::testing::Values(
        // Nobody reads it: an open for writing would wait for a reader forever.
        SpecialFile{"Fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0 ? -1 : -2; },
                    S_IFIFO},
        SpecialFile{"Socket",
                    [](const std::string& p) {
                      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                      sockaddr_un addr{};
                      addr.sun_family = AF_UNIX;
                      std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
                      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                      listen(fd, 1);
                      return fd;
                    },
                    S_IFSOCK}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// A file-size limit below the report's size: the write raises SIGXFSZ,
// which must not reach the process. Each case runs in a child, with the
// limit and the signal mask it starts from.

struct SizeLimitCase {
  const char* name;
  bool blockedBefore;  // SIGXFSZ blocked by the host before the call
  bool pendingBefore;  // ... and one already pending
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimitTest : public ::testing::TestWithParam<SizeLimitCase> {
 protected:
  ScratchDir dir_;
};

// Exit codes of the child, one per thing that went wrong.
enum : int { kOk = 0, kWrongAnswer = 1, kWrongMessages = 2, kPendingLost = 3, kPendingMade = 4,
             kMaskChanged = 5, kNoListener = 6 };

TEST_P(FileSizeLimitTest, HostSurvivesAndAnswers) {
  const SizeLimitCase& c = GetParam();
  const std::string path = dir_ / "report.stl";
  constexpr rlim_t kLimit = 100;  // the report of Mesh() is longer
  const ChildEnd end = RunInChild([&] {
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (c.blockedBefore) sigprocmask(SIG_BLOCK, &xfsz, nullptr);
    if (c.pendingBefore) raise(SIGXFSZ);
    sigset_t maskBefore;
    sigprocmask(SIG_SETMASK, nullptr, &maskBefore);
    const rlimit limit{kLimit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kChildCannot;

    DebugChannel channel;
    if (!channel.Bound()) return static_cast<int>(kNoListener);
    if (Debug(Mesh(), path)) return static_cast<int>(kWrongAnswer);
    const std::vector<std::string> messages = channel.Take();
    if (messages.size() != 2 || messages[1] != ReportMessage(3, path)) {
      return static_cast<int>(kWrongMessages);
    }
    sigset_t pending;
    sigpending(&pending);
    if (c.pendingBefore && sigismember(&pending, SIGXFSZ) != 1) return static_cast<int>(kPendingLost);
    if (!c.pendingBefore && sigismember(&pending, SIGXFSZ) == 1) return static_cast<int>(kPendingMade);
    sigset_t maskAfter;
    sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
    if (sigismember(&maskAfter, SIGXFSZ) != sigismember(&maskBefore, SIGXFSZ) ||
        sigismember(&maskAfter, SIGPIPE) != sigismember(&maskBefore, SIGPIPE)) {
      return static_cast<int>(kMaskChanged);
    }
    return static_cast<int>(kOk);
  });
  if (end.exited && end.code == kChildCannot) GTEST_SKIP() << "cannot limit the file size";
  EXPECT_TRUE(end.exited && end.code == kOk) << end;
  // The write was cut at the limit, and nothing beyond it was written.
  const auto size = std::filesystem::file_size(path);
  EXPECT_LE(size, kLimit);
}

INSTANTIATE_TEST_SUITE_P(Report, FileSizeLimitTest,
                         ::testing::Values(SizeLimitCase{"Unblocked", false, false},
                                           SizeLimitCase{"BlockedByTheHost", true, false},
                                           SizeLimitCase{"AlreadyPending", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
