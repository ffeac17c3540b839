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
  std::vector<double> samples;
  std::vector<double> peaks;
  std::vector<double> coldSamples;

  double NsPerTri3() const { return seconds * 1e9 / static_cast<double>(mesh.tri3s); }
  double BytesPerTri3() const { return peakBytes / static_cast<double>(mesh.tri3s); }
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

struct Results {
  CaseResults cases;
  RealSuiteResults real;
  std::vector<KernelShare> kernel;
  bool smoke = false;
};

#endif  // QSTLGEO_BENCH_RESULTS_H
