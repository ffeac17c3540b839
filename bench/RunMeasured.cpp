// Runs one command and tells what it cost:
//
//   qstlgeo_run_measured PROGRAM [ARG...]
//
// spawns PROGRAM with this process's standard streams, waits for it with
// wait4 and writes "WALL_SECONDS USER_SECONDS SYSTEM_SECONDS MAX_RSS_KIB
// STATUS" on file descriptor 3 (the exit status, or 128 + the signal).
//
// The benchmark runs its tool commands through this small program rather
// than spawning them itself: a process that is made by fork or vfork and then
// calls exec keeps, as its own peak resident set, the peak of the process it
// was made from. Spawned from this program, that peak is this program's own
// (linked statically, a few hundred KiB), not the benchmark's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 3);
  const double start = Now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) {
    std::fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[1]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  const double wall = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%.9f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime),
                              Seconds(usage.ru_stime), usage.ru_maxrss, code);
  return n > 0 && write(3, line, static_cast<std::size_t>(n)) == n ? 0 : 2;
}
