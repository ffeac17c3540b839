// RealSuite: the real-mesh files, each timed warm (the median of calls in
// this process, the approaches taking turns) and cold (fresh processes).
#ifndef QSTLGEO_BENCH_REALSUITE_H
#define QSTLGEO_BENCH_REALSUITE_H

#include <vector>

#include "RealMeshes.h"
#include "Results.h"

void RunRealSuite(const std::vector<MeshFileEntry>& list, bool smoke, Results& results);

#endif  // QSTLGEO_BENCH_REALSUITE_H
