/*
 * Starts a program in a forked child and returns how it ended and what it printed. Arguments,
 * environment and paths are prepared in the parent; the child redirects its descriptors and then
 * executes the program. The parent waits under the deadline, then reads the capture files. Their
 * names are fixed, so runs at the same time need different scratch directories.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "Child.h"
#include "Files.h"

namespace qstlgeo_test {

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& scratchDir, const ToolOptions& options) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // These pointers refer into argv's strings, so argv must not change before the exec.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // The environment is made before the fork: the child may not allocate.
  std::vector<std::string> environment = options.environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so a given PATH=/x replaces PATH=/bin but not PATHEXT=1.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : options.environment) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool caught = options.stdoutFd < 0 && options.stdoutPath.empty() && !options.merged;
  const std::string outPath = options.stdoutPath.empty() ? scratchDir + "/.tool.out" : options.stdoutPath;
  const std::string errPath = scratchDir + "/.tool.err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the parent may have threads.
    const int create = O_WRONLY | O_CREAT | O_TRUNC;
    const int in = options.stdinFd >= 0 ? options.stdinFd : open(options.stdinPath.c_str(), O_RDONLY);
    const int err = open(errPath.c_str(), create, 0644);
    // Merged output shares one open file and its offset, so neither stream overwrites the other;
    // the text lands in run.err and run.out stays empty.
    const int out = options.merged ? err
                    : options.stdoutFd >= 0 ? options.stdoutFd
                                            : open(outPath.c_str(), create, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(125);
    }
    // Relative redirection paths were opened before this and follow the caller's directory; a
    // relative program path follows cwd.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(125);
    // An ignored signal would stay ignored across exec.
    signal(SIGPIPE, SIG_DFL);
    if (options.inChild) options.inChild();
    if (program.find('/') == std::string::npos) {
      // The search uses this process's PATH, not one from options.environment.
      execvpe(pointers[0], pointers.data(), envp.data());
    } else {
      execve(pointers[0], pointers.data(), envp.data());
    }
    _exit(126);
  }
  ToolRun run;
  if (pid < 0) return run;
  run.started = true;
  const ChildEnd end = WaitForChild(pid, options.deadline);
  run.killed = end.timedOut;
  run.exited = end.exited;
  run.status = end.exited ? end.code : -1;
  run.signal = end.signal;
  if (caught) run.out = ReadFile(outPath).value_or("");
  run.err = ReadFile(errPath).value_or("");
  // Gone again, so that a listing of the scratch directory shows only what
  // the tool wrote there.
  if (options.stdoutPath.empty()) unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

}  // namespace qstlgeo_test
