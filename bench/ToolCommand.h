// ToolCommand: the command-line tool run as a child process, as a user runs
// it, timed from the spawn to its exit; its standard output goes to
// /dev/null.
#ifndef QSTLGEO_BENCH_TOOLCOMMAND_H
#define QSTLGEO_BENCH_TOOLCOMMAND_H

#include <string>
#include <vector>

// The seconds of `stlgeoutils ARGS...`. Ends this program with status 2 when
// the tool cannot be run or exits with a status above `highestStatus`.
double TimeToolCommand(const std::vector<std::string>& args, int highestStatus);

#endif  // QSTLGEO_BENCH_TOOLCOMMAND_H
