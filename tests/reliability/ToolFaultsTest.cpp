// The tool where its surroundings fail it: a file cut short while it is
// read, no thread to be had, FIFOs, sockets and devices given as files, a
// stream on standard input, a reader of its output that goes away, a full
// disk under its output and under a report. Every run has a deadline: one
// that outlives it is killed and fails, so a hang is a failure, not a stall.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files.h"
#include "MeshFixtures.h"
#include "Sanitized.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

struct ToolRun {
  bool killed = false;  // outlived the deadline
  int signal = 0;       // the signal that ended it, or 0
  int status = -1;      // exit status when it exited
  std::string out;
  std::string err;
};

struct Surroundings {
  std::string stdinPath = "/dev/null";
  int stdinFd = -1;          // taken instead of stdinPath when set
  std::string stdoutPath;    // empty: a file of the scratch directory
  int stdoutFd = -1;         // taken instead of stdoutPath when set
  std::function<void()> inChild;  // async-signal-safe calls only: limits, signals
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class ToolFaults : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    qstlgeo_test::WriteFile(Path(name), bytes);
    return Path(name);
  }

  // fork and exec rather than posix_spawn, for the limits and signal
  // dispositions the child must start with.
  ToolRun Run(const std::vector<std::string>& args, const Surroundings& setup = {}) const {
    std::vector<std::string> argv = {QSTLGEO_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string outPath = setup.stdoutPath.empty() ? Path(".out") : setup.stdoutPath;
    const std::string errPath = Path(".err");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = setup.stdinFd >= 0 ? setup.stdinFd : open(setup.stdinPath.c_str(), O_RDONLY);
      const int out = setup.stdoutFd >= 0 ? setup.stdoutFd
                                          : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
      // As a shell would start it, whatever the test runner ignores.
      signal(SIGPIPE, SIG_DFL);
      if (setup.inChild) setup.inChild();
      execv(pointers[0], pointers.data());
      _exit(126);
    }
    ToolRun run;
    if (pid < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        run.killed = true;
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!run.killed) {
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
      if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    if (setup.stdoutFd < 0 && setup.stdoutPath.empty()) run.out = qstlgeo_test::ReadFile(outPath).value_or("");
    run.err = qstlgeo_test::ReadFile(errPath).value_or("");
    return run;
  }

  qstlgeo_test::ScratchDir dir_;
};

#define EXPECT_ENDED(run)                                                    \
  do {                                                                       \
    ASSERT_FALSE((run).killed) << "still running after " << kDeadline.count() << " s"; \
    ASSERT_EQ((run).signal, 0) << "killed by signal " << (run).signal << "; stderr: " << (run).err; \
  } while (false)

std::string CubeStl() { return fixtures::BinaryStl(fixtures::Cube()); }

// A mapping of the file would fault (SIGBUS) on the pages the cut takes
// away; a read sees a shorter file. The cut comes at different moments of
// the read, from another process's point of view the only way it can.
TEST_F(ToolFaults, AFileCutShortWhileItIsReadGivesOneLineAndTheNextFileIsChecked) {
  const std::string big = fixtures::BinaryStl(fixtures::Grid(500, 1000));  // 1M triangles, 50 MB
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
  const std::string grid = Write("grid.stl", fixtures::BinaryStl(fixtures::Grid(50, 50)));  // 5,000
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
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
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
  const std::string loose = fixtures::AsciiStl(fixtures::Append(fixtures::Cube(), fixtures::LooseTriangle()));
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
  const std::string two = Write("two.stl", fixtures::BinaryStl(fixtures::Append(fixtures::Cube(), fixtures::Cube(2))));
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

}  // namespace
