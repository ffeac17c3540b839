#include "ToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "Files.h"

extern char** environ;

namespace qstlgeo_test {

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& scratchDir, const ToolOptions& options) {
  const std::string outPath = scratchDir + "/.tool.out", errPath = scratchDir + "/.tool.err";
  const int create = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), create, 0644);
  if (options.merged) {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), create, 0644);
  }
  // Paths above are absolute, so changing directory last leaves them be.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  ToolRun run;
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  run.started = true;
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      run.killed = true;
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.exited = WIFEXITED(wstatus);
  run.signal = run.exited ? 0 : WTERMSIG(wstatus);
  run.status = run.exited ? WEXITSTATUS(wstatus) : 128 + run.signal;
  run.out = options.merged ? "" : ReadFile(outPath).value_or("");
  run.err = ReadFile(errPath).value_or("");
  return run;
}

}  // namespace qstlgeo_test
