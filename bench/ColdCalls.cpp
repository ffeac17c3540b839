/*
 * Measures an approach's first call by running the benchmark's own executable again as a child
 * process, once per sample. ColdCall builds the argument list, SpawnOne runs one child and parses
 * the line it prints, and RunColdChild is the work done inside the child. The mesh is loaded
 * before the clock starts, so loading it is not part of the figure. The printf in RunColdChild and
 * the sscanf in SpawnOne form one format and must change together.
 */
#include "ColdCalls.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "RealMeshes.h"
#include "Results.h"

extern char** environ;

namespace {

bool LoadMesh(const std::string& spec, BenchMesh& mesh, std::string& error) {
  if (spec.rfind("case:", 0) == 0) {
    MeshCase c{MeshKind::kTorus, 0};
    if (!ParseCase(spec.substr(5), c)) {
      error = "no such case";
      return false;
    }
    mesh = MakeMesh(c);
    return true;
  }
  if (spec.rfind("file:", 0) == 0) {
    std::string format;
    return LoadMeshFile(spec.substr(5), mesh, format, error);
  }
  error = "--mesh= takes case:NAME or file:PATH";
  return false;
}

// One child: its printed line, or false.
bool SpawnOne(const std::vector<std::string>& args, double& seconds, bool& answer) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  // posix_spawn wants char* pointers, hence the cast; they point into `args`, which must stay
  // unchanged until the spawn returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop: while it is open, read never reports
  // end of file and the loop would hang.
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting comes after reading to the end, so a child cannot block on a full pipe. Any exit other
  // than status 0 discards the output.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  int flag = 0;
  if (std::sscanf(out.c_str(), "%lf %d", &seconds, &flag) != 2) return false;
  answer = flag != 0;
  return true;
}

}  // namespace

int RunColdChild(const std::string& approach, const std::string& spec) {
  Approach a = Approach::kIsSingleBody;
  if (!ParseApproach(approach, a)) {
    std::fprintf(stderr, "qstlgeo_bench: no approach %s in this build\n", approach.c_str());
    return 2;
  }
  BenchMesh mesh;
  std::string error;
  if (!LoadMesh(spec, mesh, error)) {
    std::fprintf(stderr, "qstlgeo_bench: %s: %s\n", spec.c_str(), error.c_str());
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const CallOutcome outcome = RunOnce(a, mesh);
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A negative partSeconds means the approach gave no time of its own, and the whole call is
  // reported instead.
  std::printf("%.9g %d\n", outcome.partSeconds >= 0.0 ? outcome.partSeconds : whole, outcome.answer ? 1 : 0);
  return 0;
}

ColdOutcome ColdCall(Approach a, const std::string& mesh, int children) {
  const std::vector<std::string> args = {"qstlgeo_bench", std::string("--cold=") + ApproachName(a),
                                         "--mesh=" + mesh};
  ColdOutcome outcome;
  std::vector<double> samples;
  for (int i = 0; i < children; ++i) {
    double seconds = 0.0;
    bool answer = false;
    // A failed child is skipped and not retried, so the median may rest on fewer samples than
    // `children`.
    if (!SpawnOne(args, seconds, answer)) continue;
    samples.push_back(seconds);
    outcome.answer = answer;
  }
  if (samples.empty()) return outcome;
  outcome.measured = true;
  outcome.seconds = Median(samples);
  return outcome;
}
