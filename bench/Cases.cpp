#include "Cases.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "FreshProcess.h"
#include "HeapCounter.h"

namespace {

// Calls of a second or less are timed in five rounds and the median kept: the
// machine is shared, and one slow iteration should not decide a ratio. The
// rounds take the approaches of a mesh in turn, so that a stretch of load on
// the machine falls on all of them alike rather than on the one that was
// running. The long ones (the ordered maps, CGAL, anything at 4M) run once.
constexpr int kRounds = 5;
// Each round runs for at least this long: enough iterations for the small
// meshes, one for the big ones.
constexpr double kRoundSeconds = 0.1;
// Fresh processes per cold figure; the median is kept.
constexpr int kColdChildren = 3;
constexpr int kColdChildrenOneTri3 = 9;
// Repeated warm calls in one fresh process, for the kernel's share.
constexpr int kKernelCalls = 200;

bool IsPart(Approach a) {
  return a == Approach::kTables || a == Approach::kReportText || a == Approach::kFormatFloor;
}

bool IsReport(Approach a) { return IsPart(a) || a == Approach::kDebug; }

}  // namespace

Sizes MakeSizes(bool smoke) {
  if (smoke) return Sizes{{100, 10000}, 10000, 10000, 10000, 10000, 10000, {CadPartTri3s(32)}};
  return Sizes{{100, 1000, 10000, 100000, 1000000, 4000000},
               10000,
               100000,
               1000000,
               4000000,
               100000,
               {CadPartTri3s(32), CadPartTri3s(320), CadPartTri3s(3200)}};
}

std::vector<MeshCase> GeneratedCases(const Sizes& s, bool smoke) {
  std::vector<MeshCase> cases;
  cases.push_back({MeshKind::kOneTri3, 1});
  for (MeshKind kind : {MeshKind::kTorus, MeshKind::kTorusShuffled, MeshKind::kSphere,
                        MeshKind::kSphereShuffled}) {
    for (std::int64_t n : s.decades) cases.push_back({kind, n});
  }
  cases.push_back({MeshKind::kTorusFloat32, s.medium});
  if (!smoke) cases.push_back({MeshKind::kTorusFloat32, s.goal});
  for (std::int64_t n : s.cadParts) cases.push_back({MeshKind::kCadPart, n});
  for (MeshKind kind : {MeshKind::kTwoBodies, MeshKind::kEightBodies}) {
    cases.push_back({kind, s.small});
    if (!smoke) cases.push_back({kind, s.goal});
  }
  cases.push_back({MeshKind::kBook, s.book});
  for (MeshKind kind : {MeshKind::kFan, MeshKind::kColliding, MeshKind::kSoup}) {
    cases.push_back({kind, s.goal});
  }
  return cases;
}

// The report approaches need the two-tori mesh, whose second half the walk
// does not reach. Two peers are quadratic on one adversarial mesh each and
// would take hours there: the ordered-map model's walk collects the book's
// spine of 100,000 triangles again from every page, and CGAL's soup
// orientation slows with the degree of the fan's centre (a 100k fan takes
// it about 16 s, 10 times the 30k fan).
//
// Above 1M triangles only the library, meshoptimizer and ADMesh in
// generation order run: no goal reads the others there, and the ordered
// maps, CGAL and shuffled ADMesh take a minute or more each at 4M.
bool Applies(Approach a, const MeshCase& c) {
  if (IsReport(a)) return c.kind == MeshKind::kTwoBodies;
  if (a == Approach::kReference && c.kind == MeshKind::kBook) return false;
  if (c.tri3s > 1000000) {
    const bool shuffled = c.kind == MeshKind::kTorusShuffled || c.kind == MeshKind::kSphereShuffled;
    if (a == Approach::kReference || a == Approach::kCgal || (a == Approach::kAdmesh && shuffled)) return false;
  }
  return !(a == Approach::kCgal && c.kind == MeshKind::kFan);
}

// ADMesh's exact edge hashing is slow on meshes out of order and on the soup
// and fan (4 s for the shuffled 1M torus): those run once above 100k. Above
// 1M only the library and meshoptimizer run every round, so that their warm
// figures are medians too.
bool Repeated(Approach a, const MeshCase& c) {
  const bool admeshSlow = c.kind == MeshKind::kTorusShuffled || c.kind == MeshKind::kSphereShuffled ||
                          c.kind == MeshKind::kSoup || c.kind == MeshKind::kFan;
  const bool everyRound =
      a == Approach::kIsSingleBody || a == Approach::kQuick || a == Approach::kMeshopt;
  return (c.tri3s <= 1000000 || everyRound) && a != Approach::kReference && a != Approach::kCgal &&
         !(a == Approach::kAdmesh && admeshSlow && c.tri3s > 100000);
}

const BenchMesh& MeshCache::Get(const MeshCase& c) {
  if (!mesh_ || name_ != c.Name()) {
    mesh_.reset();
    mesh_ = std::make_unique<BenchMesh>(MakeMesh(c));
    name_ = c.Name();
  }
  return *mesh_;
}

void RegisterGenerated(const Sizes& s, bool smoke, MeshCache& cache, Results& results) {
  for (const MeshCase& c : GeneratedCases(s, smoke)) {
    for (int round = 0; round < (smoke ? 1 : kRounds); ++round) {
      for (Approach a : Available()) {
        if (!Applies(a, c) || (round > 0 && !Repeated(a, c))) continue;
        const std::string key = CaseKey(a, c);
        CaseResult& result = results.cases.Add(a, c);
        auto run = [&cache, &result, a, c](benchmark::State& state) {
          const BenchMesh& mesh = cache.Get(c);
          // A warm call follows a call of its own. Small cases make many
          // calls a round; a case above 1M makes one, which would otherwise
          // follow the other approaches' calls and pay for the system
          // finding it fresh huge pages (0.6 s of kernel time for the 4M
          // torus, against 5-15 ms after a call of the same size). Cold
          // calls are measured on their own, in fresh processes.
          if (c.tri3s > 1000000) RunOnce(a, mesh);
          std::int64_t peak = 0;
          for (auto _ : state) {
            const std::int64_t base = HeapCounter::StartPeak();
            const CallOutcome outcome = RunOnce(a, mesh);
            if (outcome.partSeconds >= 0.0) state.SetIterationTime(outcome.partSeconds);
            result.answer = outcome.answer;
            peak = std::max(peak, HeapCounter::PeakBytes() - base);
          }
          // The median of the rounds, like the time: what the allocator had
          // left over from the approaches before can add slack to one round's
          // blocks.
          result.peaks.push_back(static_cast<double>(peak));
          result.peakBytes = Median(result.peaks);
          state.counters["peakB/tri"] = static_cast<double>(peak) / static_cast<double>(c.tri3s);
        };
        auto* b = benchmark::RegisterBenchmark(key.c_str(), run);
        b->Unit(c.tri3s < 10000 ? benchmark::kMicrosecond : benchmark::kMillisecond);
        if (IsPart(a)) {
          b->UseManualTime();
        } else {
          b->UseRealTime();
        }
        if (smoke) {
          b->Iterations(1);
        } else {
          b->MinTime(kRoundSeconds);
        }
      }
    }
  }
}

CollectingReporter::CollectingReporter(Results& results)
    : benchmark::ConsoleReporter(isatty(1) ? OO_Defaults : OO_None), results_(results) {}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
    CaseResult* r = results_.cases.Get(run.run_name.function_name);
    if (r == nullptr) continue;
    r->samples.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    r->seconds = Median(r->samples);
    r->done = true;
  }
  ConsoleReporter::ReportRuns(runs);
}

void RunColdCases(const Sizes& s, bool smoke, Results& results) {
  const std::vector<Approach> whole = {Approach::kIsSingleBody, Approach::kMeshopt, Approach::kAdmesh};
  std::vector<std::pair<MeshCase, std::vector<Approach>>> plan;
  plan.push_back({{MeshKind::kOneTri3, 1}, whole});
  for (MeshKind kind : {MeshKind::kTorus, MeshKind::kTorusShuffled, MeshKind::kSphere,
                        MeshKind::kSphereShuffled}) {
    for (std::int64_t n : s.decades) {
      if (n <= s.goal) plan.push_back({{kind, n}, whole});
    }
  }
  plan.push_back({{MeshKind::kTorusFloat32, s.medium}, whole});
  for (std::int64_t n : s.cadParts) plan.push_back({{MeshKind::kCadPart, n}, whole});
  // The ordered-map design answers once per process in the tests' use of it.
  plan.push_back({{MeshKind::kTorus, s.goal}, {Approach::kReference}});

  for (const auto& [c, approaches] : plan) {
    for (Approach a : approaches) {
      if (!IsAvailable(a) || !Applies(a, c)) continue;
      CaseResult* r = results.cases.Get(CaseKey(a, c));
      if (r == nullptr) continue;
      const int children = smoke ? 1 : (c.kind == MeshKind::kOneTri3 ? kColdChildrenOneTri3
                                        : a == Approach::kReference ? 1 : kColdChildren);
      const ColdOutcome cold = ColdCall(a, "case:" + c.Name(), children);
      if (!cold.measured) {
        std::fprintf(stderr, "qstlgeo_bench: cold %s failed\n", CaseKey(a, c).c_str());
        continue;
      }
      r->coldSeconds = cold.seconds;
      std::printf("cold %-40s %12.3f ms\n", CaseKey(a, c).c_str(), cold.seconds * 1e3);
    }
  }
}

void MeasureKernelShare(const Sizes& s, bool smoke, Results& results) {
  const MeshCase c{MeshKind::kTorus, s.medium};
  const int calls = smoke ? 3 : kKernelCalls;
  for (Approach a : {Approach::kIsSingleBody, Approach::kMeshopt}) {
    if (!IsAvailable(a)) continue;
    const KernelShare k = RepeatedCalls(a, c, calls);
    if (!k.measured) {
      std::fprintf(stderr, "qstlgeo_bench: repeated calls of %s failed\n", ApproachName(a));
      continue;
    }
    results.kernel.push_back(k);
    std::printf("kernel share %-14s %d calls on %s: user %.3f s, system %.3f s, %.1f faults/call\n",
                ApproachName(a), calls, c.Name().c_str(), k.userSeconds, k.systemSeconds, k.minorFaults);
  }
}
