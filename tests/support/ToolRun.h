// Runs a command-line tool the way a shell would, with its output caught in
// files and a deadline, so that a tool that hangs fails its test instead of
// stalling the suite.
#ifndef QSTLGEO_TESTS_SUPPORT_TOOLRUN_H
#define QSTLGEO_TESTS_SUPPORT_TOOLRUN_H

#include <chrono>
#include <string>
#include <vector>

namespace qstlgeo_test {

struct ToolRun {
  bool started = false;  // else the program could not be run at all
  bool exited = false;   // else ended by `signal`
  int status = -1;       // exit status, or 128 + the signal, as a shell has it
  int signal = 0;
  bool killed = false;   // outlived its deadline
  std::string out;       // empty when merged into err
  std::string err;
};

struct ToolOptions {
  std::string cwd;      // where it runs; empty for here
  bool merged = false;  // stdout into the stderr file, to see how the two interleave
  std::chrono::milliseconds deadline = std::chrono::seconds(20);
};

// Runs program with args (program is argv[0] too), stdin from /dev/null,
// stdout and stderr into files in scratchDir.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& scratchDir, const ToolOptions& options = {});

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_TOOLRUN_H
