// ColdCalls: the first call of an approach in a fresh process.
//
// The benchmark spawns itself in its child mode,
//
//   qstlgeo_bench --cold=APPROACH --mesh=case:KIND/TRIANGLES
//   qstlgeo_bench --cold=APPROACH --mesh=file:PATH
//
// which makes or reads the mesh, times one call of the approach and prints
// "SECONDS ANSWER". Every approach so pays alike for its first call: loading
// its code, binding its symbols, its first allocations (the library is
// linked as a shared library, as users link it).
#ifndef QSTLGEO_BENCH_COLDCALLS_H
#define QSTLGEO_BENCH_COLDCALLS_H

#include <string>

#include "Approaches.h"

// The child mode: returns the process's exit status.
int RunColdChild(const std::string& approach, const std::string& mesh);

struct ColdOutcome {
  bool measured = false;
  double seconds = 0.0;  // the median of the children
  bool answer = false;
};

// `children` fresh processes, one call each; `mesh` as for --mesh=.
ColdOutcome ColdCall(Approach a, const std::string& mesh, int children);

#endif  // QSTLGEO_BENCH_COLDCALLS_H
