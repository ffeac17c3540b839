// FreshProcess: calls of an approach in a fresh process, the benchmark
// spawned in its child mode,
//
//   qstlgeo_bench --cold=APPROACH --mesh=case:KIND/TRIANGLES [--calls=N]
//   qstlgeo_bench --cold=APPROACH --mesh=file:PATH [--calls=N]
//
// which makes or reads the mesh, then
// - without --calls, times one call of the approach and prints
//   "SECONDS ANSWER RESIDENT_BYTES": the cold call, and how far it raised
//   the process's peak resident set above what the process held before it
//   (the input included; -1 where /proc cannot tell). Every approach so pays alike for its
//   first call: loading its code, binding its symbols, its first
//   allocations (the library is linked as a shared library, as users link
//   it);
// - with --calls=N, makes one untimed call, then N calls under getrusage,
//   and prints "USER_SECONDS SYSTEM_SECONDS MINOR_FAULTS ANSWER": an
//   application's repeated calls, on a heap that no other case shaped.
#ifndef QSTLGEO_BENCH_FRESHPROCESS_H
#define QSTLGEO_BENCH_FRESHPROCESS_H

#include <string>

#include "Approaches.h"
#include "BenchMeshes.h"
#include "Results.h"

// The child mode: returns the process's exit status. `calls` is the value
// of --calls= ("" for none).
int RunChild(const std::string& approach, const std::string& source, const std::string& calls);

struct ColdOutcome {
  bool measured = false;
  double seconds = 0.0;  // the median of the children
  double residentBytes = -1.0;  // the median of what each child's call added to its peak resident set
  bool answer = false;
};

// `children` fresh processes, one call each; `mesh` as for --mesh=.
ColdOutcome ColdCall(Approach a, const std::string& mesh, int children);

// `calls` repeated calls in one fresh process.
KernelShare RepeatedCalls(Approach a, const MeshCase& c, int calls);

#endif  // QSTLGEO_BENCH_FRESHPROCESS_H
