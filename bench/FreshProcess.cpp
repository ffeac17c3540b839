/*
 * Runs calls of an approach in a new process and brings the figures back through a pipe. ColdCall
 * and RepeatedCalls are the parent's side: they build arguments with ChildArgs, start the
 * benchmark's own executable through SpawnOne and parse its one line. RunChild is the child's side
 * and prints one of two formats, depending on whether a number of calls was given. Each printf
 * there is tied to the sscanf of the matching parent function, so fields must be added or
 * reordered on both sides.
 */
#include "FreshProcess.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "RealMeshes.h"
#include "Results.h"

extern char** environ;

namespace {

// `source` is the value of --mesh=: a generated case or a file.
bool LoadMesh(const std::string& source, BenchMesh& mesh, std::string& error) {
  // rfind with position 0 matches only at the start of the string, so this is a prefix test; the
  // prefix has five characters, hence substr(5).
  if (source.rfind("case:", 0) == 0) {
    MeshCase c{MeshKind::kTorus, 0};
    if (!ParseCase(source.substr(5), c)) {
      error = "no such case";
      return false;
    }
    mesh = MakeMesh(c);
    return true;
  }
  if (source.rfind("file:", 0) == 0) {
    std::string format;
    return LoadMeshFile(source.substr(5), mesh, format, error);
  }
  error = "--mesh= takes case:NAME or file:PATH";
  return false;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
long StatusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, length) == 0) {
      // strtol skips the blanks after the field name and stops at the unit, so "VmRSS:   1234 kB"
      // gives 1234.
      kib = std::strtol(line + length, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kib;
}

// Sets the process's peak resident set (VmHWM) to its present size.
bool ResetResidentPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  // The text is buffered and may reach the kernel only in fclose, so its result counts as much as
  // that of fputs. It stands first in the condition so that the file is closed even when the write
  // failed.
  return std::fclose(f) == 0 && written;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// One child: what it printed, or false.
bool SpawnOne(const std::vector<std::string>& args, std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without this close the parent would itself hold the pipe open, and the read loop would never
  // see end of file.
  close(fds[1]);
  if (spawned == 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  // The pipe has been drained by now, so the child cannot be stuck writing while the parent waits
  // for it.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ChildArgs(Approach a, const std::string& mesh) {
  return {"qstlgeo_bench", std::string("--cold=") + ApproachName(a), "--mesh=" + mesh};
}

}  // namespace

int RunChild(const std::string& approach, const std::string& source, const std::string& calls) {
  Approach a = Approach::kIsSingleBody;
  if (!ParseApproach(approach, a)) {
    std::fprintf(stderr, "qstlgeo_bench: no approach %s in this build\n", approach.c_str());
    return 2;
  }
  BenchMesh mesh;
  std::string error;
  if (!LoadMesh(source, mesh, error)) {
    std::fprintf(stderr, "qstlgeo_bench: %s: %s\n", source.c_str(), error.c_str());
    return 2;
  }
  if (!calls.empty()) {
    const int n = std::stoi(calls);
    // This call takes the first-call costs before the counters are read. It also supplies the
    // answer when n is 0.
    bool answer = RunOnce(a, mesh).answer;
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < n; ++i) answer = RunOnce(a, mesh).answer;
    getrusage(RUSAGE_SELF, &after);
    // getrusage reports totals since the process began, so the loop's own share is the difference
    // of the two readings.
    std::printf("%.6f %.6f %ld %d\n", Seconds(after.ru_utime) - Seconds(before.ru_utime),
                Seconds(after.ru_stime) - Seconds(before.ru_stime), after.ru_minflt - before.ru_minflt,
                answer ? 1 : 0);
    return 0;
  }
  // The peak resident set from here on: what the call adds to the input.
  const bool resident = ResetResidentPeak();
  // Read after the reset and before the clock starts: the mesh is already resident and belongs to
  // the base, and reading /proc is not timed.
  const long base = StatusKiB("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  const CallOutcome outcome = RunOnce(a, mesh);
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = StatusKiB("VmHWM:");
  // With a base of 20000 KiB and a peak of 26000 KiB this gives 6000 * 1024 = 6144000 bytes. If
  // the reset or either reading failed, -1 is sent.
  const double added = resident && base >= 0 && peak >= 0 ? 1024.0 * static_cast<double>(peak - base) : -1.0;
  std::printf("%.9g %d %.0f\n", outcome.partSeconds >= 0.0 ? outcome.partSeconds : whole, outcome.answer ? 1 : 0,
              added);
  return 0;
}

ColdOutcome ColdCall(Approach a, const std::string& mesh, int children) {
  ColdOutcome outcome;
  std::vector<double> samples, resident;
  for (int i = 0; i < children; ++i) {
    std::string out;
    double seconds = 0.0, added = -1.0;
    int answer = 0;
    if (!SpawnOne(ChildArgs(a, mesh), out) ||
        std::sscanf(out.c_str(), "%lf %d %lf", &seconds, &answer, &added) != 3) {
      continue;
    }
    samples.push_back(seconds);
    // A child that could not tell its memory still counts for the time, so the two medians may
    // rest on different numbers of samples.
    if (added >= 0.0) resident.push_back(added);
    outcome.answer = answer != 0;
  }
  if (samples.empty()) return outcome;
  outcome.measured = true;
  outcome.seconds = Median(samples);
  if (!resident.empty()) outcome.residentBytes = Median(resident);
  return outcome;
}

KernelShare RepeatedCalls(Approach a, const MeshCase& c, int calls) {
  KernelShare k;
  std::vector<std::string> args = ChildArgs(a, "case:" + c.Name());
  args.push_back("--calls=" + std::to_string(calls));
  std::string out;
  long faults = 0;
  int answer = 0;
  // sscanf writes straight into `k`, so a partly parsed line can leave times in it; only
  // `measured` tells whether they count.
  if (!SpawnOne(args, out) ||
      std::sscanf(out.c_str(), "%lf %lf %ld %d", &k.userSeconds, &k.systemSeconds, &faults, &answer) != 4) {
    return k;
  }
  k.measured = true;
  k.approach = a;
  k.tri3s = c.tri3s;
  k.calls = calls;
  // Faults are reported per call, while the two times stay totals over all calls; `calls` must be
  // above zero.
  k.minorFaults = static_cast<double>(faults) / calls;
  return k;
}
