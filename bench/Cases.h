// Cases: the generated meshes and what is timed on them, warm (Google
// Benchmark, in rounds) and cold (fresh child processes), and the kernel's
// share of repeated calls.
#ifndef QSTLGEO_BENCH_CASES_H
#define QSTLGEO_BENCH_CASES_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "Results.h"

struct Sizes {
  std::vector<std::int64_t> decades;  // tori and spheres: 100 to 4M
  std::int64_t small;   // the small bodies case
  std::int64_t medium;  // 100k: the float32 torus, the kernel share, the scaling base
  std::int64_t goal;    // 1M: the standing goals
  std::int64_t large;   // 4M: the top of the scaling
  std::int64_t book;
  std::vector<std::int64_t> cadParts;
};

Sizes MakeSizes(bool smoke);
std::vector<MeshCase> GeneratedCases(const Sizes& s, bool smoke);

// Whether the approach runs on the case at all, and whether in every round.
bool Applies(Approach a, const MeshCase& c);
bool Repeated(Approach a, const MeshCase& c);

// The one generated mesh the registered cases are on, made when the first
// of its cases runs: cases are registered mesh by mesh.
class MeshCache {
 public:
  const BenchMesh& Get(const MeshCase& c);

 private:
  std::string name_;
  std::unique_ptr<BenchMesh> mesh_;
};

// Registers every warm case with Google Benchmark; `cache` and `results`
// must outlive the run.
void RegisterGenerated(const Sizes& s, bool smoke, MeshCache& cache, Results& results);

// Collects each run's time into the results beside the console output.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: the log of scripts/bench.sh stays plain text.
  explicit CollectingReporter(Results& results);
  void ReportRuns(const std::vector<Run>& runs) override;

 private:
  Results& results_;
};

// The first calls in fresh processes, on the cases the goals read.
void RunColdCases(const Sizes& s, bool smoke, Results& results);

// getrusage over repeated warm calls on the medium torus, in a fresh
// process.
void MeasureKernelShare(const Sizes& s, bool smoke, Results& results);

#endif  // QSTLGEO_BENCH_CASES_H
