// Results: what one run of the benchmark measured, held by main and filled
// in by the cases, then read by the goals and the report.
#ifndef QSTLGEO_BENCH_RESULTS_H
#define QSTLGEO_BENCH_RESULTS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Approaches.h"
#include "BenchMeshes.h"

double Median(std::vector<double> values);

// One approach on one generated mesh.
struct CaseResult {
  Approach approach = Approach::kIsSingleBody;
  MeshCase mesh{MeshKind::kTorus, 0};
  bool answer = false;
  bool done = false;
  double seconds = 0.0;      // warm: per call, the median of the rounds
  double peakBytes = 0.0;    // the median of the rounds' heap peaks
  double coldSeconds = -1.0; // the first call in a fresh process (median of the children), or -1
  double coldResidentBytes = -1.0;  // what that call added to the process's peak resident set, or -1
  std::vector<double> samples;
  std::vector<double> peaks;
  std::vector<double> coldSamples;

  double NsPerTri3() const { return seconds * 1e9 / static_cast<double>(mesh.tri3s); }
  double BytesPerTri3() const { return peakBytes / static_cast<double>(mesh.tri3s); }
  double ResidentBytesPerTri3() const {
    return coldResidentBytes < 0.0 ? -1.0 : coldResidentBytes / static_cast<double>(mesh.tri3s);
  }
};

std::string CaseKey(Approach a, const MeshCase& c);

// The generated cases, in the order they were registered.
class CaseResults {
 public:
  CaseResult& Add(Approach a, const MeshCase& c);
  CaseResult* Get(const std::string& key);
  // The case if it ran (warm), else null.
  const CaseResult* Find(Approach a, MeshKind kind, std::int64_t tri3s) const;
  const std::vector<std::string>& Order() const { return order_; }
  const CaseResult& At(const std::string& key) const { return byKey_.at(key); }

 private:
  std::map<std::string, CaseResult> byKey_;
  std::vector<std::string> order_;
};

// One approach on one real mesh file; a negative time was not measured.
struct FileTiming {
  double warm = -1.0;
  double cold = -1.0;
  bool answer = false;
};

struct RealResult {
  std::string package;
  std::string path;
  std::string format;
  std::int64_t tri3s = 0;
  std::int64_t unreached = 0;  // distinct triangles in the report
  double formatFloor = -1.0;   // seconds to format their report text straight from the soup
  std::map<Approach, FileTiming> timings;

  const FileTiming* Timing(Approach a) const {
    auto it = timings.find(a);
    return it == timings.end() ? nullptr : &it->second;
  }
};

struct RealSuiteResults {
  std::vector<RealResult> files;
  int listed = 0;      // paths in the list
  int missing = 0;     // not installed here
  int unreadable = 0;  // not a mesh the readers take
  int duplicates = 0;  // the same triangles as a file before
};

// Repeated warm calls of one approach on one mesh, seen through getrusage.
struct KernelShare {
  bool measured = false;
  Approach approach = Approach::kIsSingleBody;
  std::int64_t tri3s = 0;
  int calls = 0;
  double userSeconds = 0.0;
  double systemSeconds = 0.0;
  double minorFaults = 0.0;  // per call

  double Share() const {
    const double total = userSeconds + systemSeconds;
    return total > 0.0 ? systemSeconds / total : 0.0;
  }
};

// One command run as child processes: the medians of its runs, wall time
// from the spawn to the exit, user and system time and peak resident set
// from wait4. A negative figure was not measured.
struct ProcessFigures {
  int runs = 0;
  double wall = -1.0;
  double user = -1.0;
  double system = -1.0;
  double residentBytes = -1.0;

  bool Measured() const { return runs > 0; }
};

// The command-line tool as users run it, one process per file or one
// process for many, next to ADMesh's own program and the Python module.
struct ToolResults {
  bool ran = false;
  std::int64_t bigTri3s = 0;  // the binary STL of a closed torus
  ProcessFigures bigCheck, bigBodies, bigAdmesh;
  std::int64_t tinyTri3s = 0;  // the start-up file
  ProcessFigures tinyCheck, tinyAdmesh;
  // The real-mesh suite as STL files, one process per file: summed medians.
  int suiteRuns = 0;  // per file and command
  int suiteFiles = 0;
  int suiteConverted = 0;  // of them written as binary STL from another format
  int suiteLeftOut = 0;    // a command failed on them
  double suiteCheck = -1.0, suiteBodies = -1.0, suiteAdmesh = -1.0;
  double suiteCheckCpu = -1.0, suiteAdmeshCpu = -1.0;  // user + system, summed
  // Many files in one run: the suite's STL files written several times.
  int manyFiles = 0;
  int manyCopies = 0;
  double manyBytes = 0.0;
  ProcessFigures manyJobs, manyXargs;
  // The batch run over the same files: rows to a file on worker processes,
  // and the same with one job.
  ProcessFigures manyOutput, manyOutputOne;
  int manyJobsThreads = 10;
  int oneTri3Files = 0;
  ProcessFigures oneTri3Jobs8, oneTri3Jobs1;
  // The Python module on the suite's largest file.
  std::string pythonFile;
  std::int64_t pythonTri3s = 0;
  double pythonSingle = -1.0, pythonBodies = -1.0;
};

struct Results {
  CaseResults cases;
  RealSuiteResults real;
  ToolResults tool;
  std::vector<KernelShare> kernel;
  bool smoke = false;
};

#endif  // QSTLGEO_BENCH_RESULTS_H
