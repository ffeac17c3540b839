// Approaches: every way of answering the question that the benchmark times,
// and the one call of each on a mesh.
#ifndef QSTLGEO_BENCH_APPROACHES_H
#define QSTLGEO_BENCH_APPROACHES_H

#include <string>
#include <vector>

#include "BenchMeshes.h"

enum class Approach {
  kFloor,         // reading every double once
  kIsSingleBody,
  kQuick,         // the same mesh as node indices
  kDebug,         // report written to /dev/null
  kTables,        // the bodies with every table of the tool and the module (gmBodies at kTables)
  kReportText,    // WriteUnConnectedTri3s alone, after untimed bodies
  kFormatFloor,   // the report's text for the unreached half, formatted straight from the soup
  kReference,     // the ordered-map design
  kAdmesh,
  kMeshopt,
  kCgal,
};

const char* ApproachName(Approach a);
// The approach of that name among those built in; false when there is none.
bool ParseApproach(const std::string& name, Approach& a);

// Every approach this build can run: the peers whose packages were found.
std::vector<Approach> Available();
bool IsAvailable(Approach a);

struct CallOutcome {
  bool answer = false;
  // The time of the timed part, for the approaches that time only a part of
  // their work (the mesh built untimed); negative for a whole call.
  double partSeconds = -1.0;
};

// One call of the approach on the mesh.
CallOutcome RunOnce(Approach a, const BenchMesh& mesh);

#endif  // QSTLGEO_BENCH_APPROACHES_H
