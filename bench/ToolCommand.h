// ToolCommand: what the benchmarks of the command-line tool share: the tool
// run as a child process, as a user runs it, timed from the spawn to its
// exit (its standard output goes to /dev/null), the binary STL they time it
// on, and the median they print.
#ifndef QSTLGEO_BENCH_TOOLCOMMAND_H
#define QSTLGEO_BENCH_TOOLCOMMAND_H

#include <cstdint>
#include <string>
#include <vector>

// The seconds of `stlgeoutils ARGS...`. Ends this program with status 2 when
// the tool cannot be run or exits with a status above `highestStatus`.
double TimeToolCommand(const std::vector<std::string>& args, int highestStatus);

// A binary STL of `bodies` strips of rows x cols quads, two triangles each,
// written row by row as a mesher would, the strips a row apart; with
// `repeatEvery`, every so many triangles the previous one comes again.
void WriteGridStrips(const std::string& path, std::uint32_t bodies, std::uint32_t rows, std::uint32_t cols,
                     std::uint32_t repeatEvery = 0);

double Median(std::vector<double> v);

#endif  // QSTLGEO_BENCH_TOOLCOMMAND_H
