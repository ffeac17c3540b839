// The tool where its surroundings fail it: a file cut short while it is
// read, no thread to be had, FIFOs, sockets and devices given as files, a
// stream on standard input, a reader of its output that goes away, a full
// disk under its output and under a report. Every run has a deadline: one
// that outlives it is killed and fails, so a hang is a failure, not a stall.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files.h"
#include "MeshFixtures.h"
#include "Sanitized.h"
#include "Text.h"
#include "ToolRun.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

using qstlgeo_test::ToolRun;
// What the tool starts with: its standard streams, limits and signals.
using Surroundings = qstlgeo_test::ToolOptions;

using qstlgeo_test::Lines;

class ToolFaults : public qstlgeo_test::ScratchDirTest {
 protected:
  ToolRun Run(const std::vector<std::string>& args, Surroundings setup = {}) const {
    setup.deadline = kDeadline;
    const ToolRun run = qstlgeo_test::RunTool(QSTLGEO_TOOL, args, dir_.Path(), setup);
    EXPECT_TRUE(run.started) << "fork: " << std::strerror(errno);
    return run;
  }
};

#define EXPECT_ENDED(run)                                                    \
  do {                                                                       \
    ASSERT_FALSE((run).killed) << "still running after " << kDeadline.count() << " s"; \
    ASSERT_EQ((run).signal, 0) << "killed by signal " << (run).signal << "; stderr: " << (run).err; \
  } while (false)

std::string CubeStl() { return qstlgeo_test::BinaryStl(qstlgeo_test::Cube()); }

// A mapping of the file would fault (SIGBUS) on the pages the cut takes
// away; a read sees a shorter file. The cut comes at different moments of
// the read, from another process's point of view the only way it can.
TEST_F(ToolFaults, AFileCutShortWhileItIsReadGivesOneLineAndTheNextFileIsChecked) {
  const std::string big = qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(500, 1000));  // 1M triangles, 50 MB
  const std::string cube = Write("cube.stl", CubeStl());
  const std::string path = Path("big.stl");
  for (const int delayMs : {0, 2, 5, 10, 15, 20, 30, 45}) {
    SCOPED_TRACE("cut after " + std::to_string(delayMs) + " ms");
    qstlgeo_test::WriteFile(path, big);
    std::thread cutter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      truncate(path.c_str(), 0);
    });
    const ToolRun run = Run({"check", path, cube});
    cutter.join();
    EXPECT_ENDED(run);
    std::vector<std::string> out = Lines(run.out);
    const std::vector<std::string> err = Lines(run.err);
    // The run ends with its summary line.
    ASSERT_FALSE(out.empty()) << run.err;
    EXPECT_EQ(out.back().rfind("2 files, ", 0), 0u) << run.out;
    out.pop_back();
    ASSERT_FALSE(out.empty()) << run.err;
    EXPECT_EQ(out.back().rfind(cube + ": single body", 0), 0u) << run.out;
    // The big file gives its result or one error line.
    EXPECT_EQ(out.size() + err.size(), 2u) << run.out << run.err;
    if (!err.empty()) {
      EXPECT_EQ(err[0].rfind("stlgeoutils: " + path + ": ", 0), 0u) << err[0];
      EXPECT_EQ(run.status, 2);
    }
  }
}

// No thread can be created: each would take its stack from RLIMIT_STACK
// (1 GiB here), and the address space (RLIMIT_AS) has no room for one. This
// holds for root too, unlike RLIMIT_NPROC. The body count of a mesh this
// large would run on a thread, and --verbose's listener does.
TEST_F(ToolFaults, WithoutThreadsTheWorkRunsOnTheCallingThread) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
  const std::string grid = Write("grid.stl", qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(50, 50)));  // 5,000
  Surroundings noThreads;
  noThreads.inChild = [] {
    rlimit stack{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    rlimit space{std::uint64_t{768} << 20, std::uint64_t{768} << 20};
    if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(124);
  };
  const ToolRun verbose = Run({"check", "--verbose", grid}, noThreads);
  EXPECT_ENDED(verbose);
  ASSERT_NE(verbose.status, 124) << "cannot set the limits";
  if (verbose.err.find("STLGeoUtils IsSingleBody(") != std::string::npos) {
    GTEST_SKIP() << "threads were still created under the limits; this environment cannot show it";
  }
  EXPECT_EQ(verbose.err, "stlgeoutils: cannot listen on the debug channel\n");
  EXPECT_EQ(verbose.out.rfind(grid + ": single body, 5000 triangles (", 0), 0u) << verbose.out;
  EXPECT_EQ(verbose.status, 0);
  const ToolRun quiet = Run({"check", "--json", grid}, noThreads);
  EXPECT_ENDED(quiet);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find("\"single_body\":true,\"bodies\":1,\"largest_body\":5000"), std::string::npos)
      << quiet.out;
  EXPECT_EQ(quiet.status, 0);
}

// Opening a FIFO for reading waits for a writer; a socket cannot be opened;
// a device is no mesh. Each gives its line at once and the run goes on.
TEST_F(ToolFaults, FifosSocketsAndDevicesAreRefusedWithoutWaiting) {
  const std::string fifo = Path("fifo.stl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = Path("socket.stl");
  const int s = qstlgeo_test::BindUnixSocket(socketPath);
  ASSERT_GE(s, 0) << "cannot bind " << socketPath;
  const std::string cube = Write("cube.stl", CubeStl());
  const ToolRun run = Run({"check", fifo, socketPath, "/dev/zero", cube});
  close(s);
  EXPECT_ENDED(run);
  EXPECT_EQ(run.err, "stlgeoutils: " + fifo + ": is not a regular file\n" + "stlgeoutils: " + socketPath +
                         ": is not a regular file\n" + "stlgeoutils: /dev/zero: is not a regular file\n");
  EXPECT_EQ(run.out.rfind(cube + ": single body", 0), 0u) << run.out;
  EXPECT_EQ(run.status, 2);
  // As the report path: the library's open would wait for a reader.
  const ToolRun report = Run({"check", "--report", fifo, cube});
  EXPECT_ENDED(report);
  EXPECT_EQ(report.err, "stlgeoutils: " + fifo + ": cannot write the report: is not a regular file\n");
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.status, 2);
}

// "-" reads standard input to its end, whatever it is: a pipe (the format
// told by content, no extension to go by) or a redirected file.
TEST_F(ToolFaults, DashReadsStandardInputAsAStream) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const std::string loose = qstlgeo_test::AsciiStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::LooseTriangle()));
  std::thread writer([&] {
    // In pieces, so that the tool sees a stream and not one read.
    for (std::size_t done = 0; done < loose.size(); done += 100) {
      const std::size_t n = std::min<std::size_t>(100, loose.size() - done);
      if (write(ends[1], loose.data() + done, n) != static_cast<ssize_t>(n)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(ends[1]);
  });
  Surroundings piped;
  piped.stdinFd = ends[0];
  const ToolRun run = Run({"check", "-"}, piped);
  writer.join();
  close(ends[0]);
  EXPECT_ENDED(run);
  EXPECT_EQ(run.out.rfind("-: not a single body: 2 bodies, 13 triangles, 1 not reached", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);

  Surroundings redirected;
  redirected.stdinPath = Write("cube.stl", CubeStl());
  const ToolRun file = Run({"check", "--json", "-"}, redirected);
  EXPECT_ENDED(file);
  EXPECT_EQ(file.out.rfind(R"({"path":"-","format":"stl-binary","triangles":12,)", 0), 0u) << file.out;
  EXPECT_EQ(file.status, 0);
}

// A reader that stops reading (`stlgeoutils check ... | head -1`) is a
// failed write to report, not a SIGPIPE to die of.
TEST_F(ToolFaults, AClosedReaderOfTheOutputIsAWriteError) {
  const std::string cube = Write("cube.stl", CubeStl());
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  Surroundings closed;
  closed.stdoutFd = ends[1];
  const ToolRun run = Run({"check", cube, cube, cube}, closed);
  close(ends[1]);
  EXPECT_ENDED(run);
  EXPECT_EQ(run.err, "stlgeoutils: write error: Broken pipe\n");
  EXPECT_EQ(run.status, 2);
}

TEST_F(ToolFaults, OutputToAFullDiskIsAWriteError) {
  const std::string cube = Write("cube.stl", CubeStl());
  Surroundings full;
  full.stdoutPath = "/dev/full";
  const std::vector<std::vector<std::string>> cases = {
      {"check", cube}, {"check", "--json", cube, cube}, {"check", "--help"}, {"--version"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ToolRun run = Run(args, full);
    EXPECT_ENDED(run);
    EXPECT_EQ(run.err, "stlgeoutils: write error: No space left on device\n");
    EXPECT_EQ(run.status, 2);
  }
  // The output grows past the file-size limit: the last lines would be lost.
  Surroundings limited;
  limited.inChild = [] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit size{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
  };
  const std::vector<std::string> many(200, cube);
  std::vector<std::string> args = {"check", "--json"};
  args.insert(args.end(), many.begin(), many.end());
  const ToolRun run = Run(args, limited);
  EXPECT_ENDED(run);
  ASSERT_NE(run.status, 124) << "cannot set the limit";
  EXPECT_EQ(run.err, "stlgeoutils: write error: File too large\n");
  EXPECT_EQ(run.status, 2);
}

// The file-size limit (RLIMIT_FSIZE) is reached while the library writes
// the report, as on a full disk: the write fails (the SIGXFSZ it raises
// kills no one), the file's result is shown, no report is announced, and
// the run fails.
TEST_F(ToolFaults, AReportCutShortIsNotAnnounced) {
  const std::string two = Write("two.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))));
  const std::string report = Path("report.stl");
  Surroundings small;
  small.inChild = [] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit size{1000, 1000};  // the report of 12 triangles takes about 2,300 bytes
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"check", "--report", report, two};
    if (json) args.insert(args.begin() + 1, "--json");
    const ToolRun run = Run(args, small);
    EXPECT_ENDED(run);
    ASSERT_NE(run.status, 124) << "cannot set the limit";
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_EQ(err[0].rfind("stlgeoutils: " + report + ": the report was ", 0), 0u) << err[0];
    if (json) {
      EXPECT_EQ(run.out.find("\"report\":"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("\"report_error\":\"" + report + ": the report was "), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out.rfind(two + ": not a single body: 2 bodies, 24 triangles", 0), 0u) << run.out;
      EXPECT_EQ(run.out.find("; report"), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.status, 2);
  }
}

// Whatever the address space allows, the tool gives an answer or error
// lines of its own, never an abort. The limits go from the least the loader
// can start the tool in (below that the loader itself refuses, status 127)
// up in small steps, where the C++ runtime cannot even allocate an
// exception, then in larger ones through thread stacks, the listener and
// the meshes of -j, --bodies, split and view.
TEST_F(ToolFaults, AnyAddressSpaceLimitEndsInAnAnswerOrAnErrorLine) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
  const std::string cube = Write("cube.stl", CubeStl());
  const std::string grids = Write("grids.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(
                                                   qstlgeo_test::GridMesh(50, 50), qstlgeo_test::GridMesh(40, 50, 100))));
  const std::string out = Path("out");
  const auto at = [&](std::uint64_t kib, const std::vector<std::string>& args) {
    Surroundings limited;
    limited.inChild = [kib] {
      rlimit space{kib << 10, kib << 10};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(124);
    };
    return Run(args, limited);
  };
  const auto loaderFailed = [](const ToolRun& run) { return run.exited && run.status == 127; };
  std::uint64_t low = 1024, high = 1024 * 1024;
  ASSERT_FALSE(loaderFailed(at(high, {"--version"}))) << "the tool does not start in 1 GiB";
  while (high - low > 4) {
    const std::uint64_t mid = (low + high) / 2;
    (loaderFailed(at(mid, {"--version"})) ? low : high) = mid;
  }
  std::vector<std::string> faults;
  const auto check = [&](std::uint64_t kib, const std::vector<std::string>& args) {
    const ToolRun run = at(kib, args);
    const std::string where = std::to_string(kib) + " KiB, " + testing::PrintToString(args) + ": ";
    if (run.killed || !run.exited) {
      faults.push_back(where + (run.killed ? "still running" : "signal " + std::to_string(run.signal)) + ", " + run.err);
      return;
    }
    if (run.status == 124) faults.push_back(where + "cannot set the limit");
    if (loaderFailed(run)) return;  // the loader's own refusal: no tool code has run
    if (run.status < 0 || run.status > 2) faults.push_back(where + "status " + std::to_string(run.status));
    for (const std::string& line : Lines(run.err)) {
      if (line.rfind("stlgeoutils: ", 0) != 0 && line.rfind("STLGeoUtils ", 0) != 0) {
        faults.push_back(where + "stderr line '" + line + "'");
      }
    }
    if (run.status == 2 && run.err.empty()) faults.push_back(where + "status 2 without a word");
  };
  for (std::uint64_t kib = high - std::min<std::uint64_t>(high, 64); kib < high + 512; kib += 4) {
    check(kib, {"check", "--verbose", cube});
  }
  for (std::uint64_t kib = high; kib < high + 48 * 1024; kib += 1024) {
    check(kib, {"check", "--verbose", grids});
    check(kib, {"check", "-j", "4", "--bodies", cube, grids, cube, grids});
    check(kib, {"split", "--force", grids, "-o", out});
    check(kib, {"view", "--force", grids, "-o", Path("grids.html")});
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong, the first:\n"
                              << (faults.empty() ? "" : faults.front()) << "\nthe last:\n"
                              << (faults.empty() ? "" : faults.back());
}

// -j runs the checks on worker processes and prints their results in input
// order: the output is that of one job, byte for byte but the times.
// scripts/test-reliability.sh runs this under ThreadSanitizer, with the
// tool built with it: the tool forks its workers while it has one thread,
// and --verbose adds the debug listener's thread, where a race ends the
// tool with a report and another status.
TEST_F(ToolFaults, ManyJobsGiveTheOutputOfOne) {
  std::vector<std::string> files;
  const std::string kinds[] = {
      CubeStl(),
      qstlgeo_test::BinaryStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))),
      qstlgeo_test::AsciiStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::LooseTriangle())),
      // Large enough to take a worker a while.
      qstlgeo_test::BinaryStl(qstlgeo_test::Append(qstlgeo_test::GridMesh(50, 50), qstlgeo_test::GridMesh(40, 50, 100))),
      "solid broken\nfacet normal 0 0 1\nouter ring\n",
  };
  for (int i = 0; i < 60; ++i) {
    files.push_back(Write("f" + std::to_string(100 + i) + ".stl", kinds[i % 5]));
  }
  const auto withoutTimes = [](const std::string& text) {
    static const std::regex times(R"( \([0-9]+\.[0-9]{2} m?s\)|"seconds":[-+.e0-9]+|:[0-9]+\.[0-9]{6} s)");
    return std::regex_replace(text, times, "");
  };
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--bodies"}, std::vector<std::string>{"--json", "--bodies"},
        std::vector<std::string>{"--report", Path("r.stl")}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> one = args, many = args;
    one.insert(one.begin() + 1, {"-j", "1"});
    many.insert(many.begin() + 1, {"-j", "8"});
    const ToolRun first = Run(one);
    const ToolRun second = Run(many);
    EXPECT_ENDED(first);
    EXPECT_ENDED(second);
    EXPECT_EQ(first.status, 2) << first.err;
    EXPECT_EQ(second.status, first.status) << second.err;
    EXPECT_EQ(withoutTimes(second.out), withoutTimes(first.out));
    EXPECT_EQ(second.err, first.err);
    EXPECT_EQ(Lines(first.err).size(), 12u) << first.err;
  }
  // --verbose: one job, and the listener's thread beside it.
  const ToolRun verbose = Run({"check", "-j", "8", "--verbose", files[0], files[1], files[3]});
  EXPECT_ENDED(verbose);
  EXPECT_EQ(verbose.status, 1) << verbose.err;
  EXPECT_EQ(Lines(verbose.err).size(), 3u) << verbose.err;
}

}  // namespace
