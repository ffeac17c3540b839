// ToolSuite: the command-line tool as users run it, each command a child
// process (spawned, then reaped with wait4 for its user and system time and
// its peak resident set), next to ADMesh's own program on the same STL
// files, and the Python module's bodies() next to its is_single_body():
//
// - a binary STL of a closed 1M-triangle torus (float32): check,
//   check --bodies and admesh;
// - a 12-triangle cube: the start-up of check and of admesh;
// - the real-mesh suite as STL files, one process per file (the suite's STL
//   files as they are, every other file written as a binary STL of its
//   triangles): check, check --bodies and admesh;
// - the suite's STL files written several times as distinct files, at least
//   5,000 of them, checked by one `check -j 10` against
//   `xargs -n 100 -P 10 stlgeoutils check`, both with --json, and the
//   batch run `check -j 10 --output rows.jsonl DIR` against its -j 1;
// - 10,000 one-triangle files, `check -j 8` against `check -j 1`.
//
// Children run on every core of the machine, whatever core the benchmark is
// pinned to: a user's tool, and its threads, are not pinned.
#ifndef QSTLGEO_BENCH_TOOLSUITE_H
#define QSTLGEO_BENCH_TOOLSUITE_H

#include <string>

#include "Results.h"

// False where this build has no tool (or no readers to make its files).
bool ToolSuiteBuiltIn();

// Runs the section in `workDir` (made, and removed again at the end), on the
// files the real-mesh suite timed.
void RunToolSuite(const std::string& workDir, bool smoke, Results& results);

#endif  // QSTLGEO_BENCH_TOOLSUITE_H
