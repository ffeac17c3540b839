// Runs a command-line tool the way a shell would start it, with its output
// caught in files and a deadline, so that a tool that hangs fails its test
// instead of stalling the suite.
#ifndef QSTLGEO_TESTS_SUPPORT_TOOLRUN_H
#define QSTLGEO_TESTS_SUPPORT_TOOLRUN_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qstlgeo_test {

struct ToolRun {
  bool started = false;  // else the process could not be made at all
  bool killed = false;   // outlived its deadline
  bool exited = false;   // else ended by `signal` (or killed)
  int status = -1;       // exit status when it exited
  int signal = 0;        // the signal that ended it, or 0
  std::string out;       // empty when stdout went elsewhere
  std::string err;
};

// Where the tool runs and what it starts with.
struct ToolOptions {
  std::string cwd;                     // empty: here
  std::string stdinPath = "/dev/null";
  int stdinFd = -1;                    // taken instead of stdinPath when set
  std::string stdoutPath;              // empty: a file of the scratch directory
  int stdoutFd = -1;                   // taken instead of stdoutPath when set
  bool merged = false;                 // stdout into stderr, to see how the two interleave
  std::function<void()> inChild;       // before exec: async-signal-safe calls only (limits)
  std::vector<std::string> environment;  // NAME=VALUE, added to the tool's (or replacing)
  std::chrono::milliseconds deadline = std::chrono::seconds(20);
};

// Runs program (argv[0] too; a bare name is looked up in PATH) with args in
// a forked child, with SIGPIPE as a shell leaves it and stderr (and stdout,
// unless told otherwise) in files of scratchDir, removed once read.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& scratchDir, const ToolOptions& options = {});

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_TOOLRUN_H
