// The benchmark: every approach on every generated mesh, then the goal ratios.
//
//   qstlgeo_bench [--smoke] [--md=FILE] [--csv=FILE] [Google Benchmark flags]
//
// Times are per call, the median of five rounds for calls of about a second
// or less.
//
// --smoke runs only the smallest mesh of each kind, one iteration each (CI
// checks that the program runs, not how fast). --md writes the results and
// goal tables as Markdown, --csv one line per case for the plot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "HeapCounter.h"
#include "Peers.h"
#include "QuelvarSTLGeoutils.h"
#include "mesh/gmTriangleMesh.h"
#if defined(QSTLGEO_BENCH_REFERENCE)
#include "ReferenceMesh.h"
#endif

namespace {

enum class Approach {
  kFloor,         // reading every double once
  kIsSingleBody,
  kQuick,         // the same mesh as node indices
  kDebug,         // report written to /dev/null
  kWalk,          // IsConnected alone, on a mesh built untimed
  kReportText,    // WriteUnConnectedTri3s alone, after an untimed build and walk
  kFormatFloor,   // the report's text for the unreached half, formatted straight from the soup
  kReference,     // the ordered-map design
  kAdmesh,
  kMeshopt,
  kCgal,
};

const char* ApproachName(Approach a) {
  switch (a) {
    case Approach::kFloor: return "read-floor";
    case Approach::kIsSingleBody: return "IsSingleBody";
    case Approach::kQuick: return "IsSingleBodyQuick";
    case Approach::kDebug: return "IsSingleBodyDebug";
    case Approach::kWalk: return "walk-only";
    case Approach::kReportText: return "report-text-only";
    case Approach::kFormatFloor: return "format-floor";
    case Approach::kReference: return "ordered-maps";
    case Approach::kAdmesh: return "admesh";
    case Approach::kMeshopt: return "meshopt+uf";
    case Approach::kCgal: return "cgal";
  }
  return "?";
}

// Soup input without a const: the entry points take double*.
double* Soup(const BenchMesh& mesh) { return const_cast<double*>(mesh.xyz.data()); }
QuelvarSTLGeoUtils::Count SoupCount(const BenchMesh& mesh) {
  return static_cast<QuelvarSTLGeoUtils::Count>(mesh.xyz.size());
}

void Fill(gmTriangleMesh& mesh, const BenchMesh& input) {
  mesh.AllocTables(static_cast<std::int32_t>(input.tri3s));
  for (std::size_t i = 0; i < input.xyz.size(); i += 9) {
    const double* p = &input.xyz[i];
    mesh.AddTri3ByPoints(p, p + 3, p + 6);
  }
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The text IsSingleBodyDebug writes for the second half of the triangles
// (the unreached body of the two-tori mesh), with nothing but formatting.
std::size_t FormatUnreachedHalf(const BenchMesh& mesh) {
  std::string text = "solid UnConnectedTri3s\n";
  char buffer[256];
  for (std::size_t t = static_cast<std::size_t>(mesh.tri3s / 2); t < static_cast<std::size_t>(mesh.tri3s); ++t) {
    text.append("\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop");
    for (std::size_t v = 0; v < 3; ++v) {
      const double* p = &mesh.xyz[9 * t + 3 * v];
      text.append("\n\t\t\tvertex ");
      std::snprintf(buffer, sizeof buffer, "%lf %lf %lf", p[0], p[1], p[2]);
      text.append(buffer);
    }
    text.append("\n\t\tendloop\n\tendfacet\n");
  }
  text.append("endsolid UnConnectedTri3s");
  return text.size();
}

// One call of the approach. Approaches that time only a part of their work
// set the iteration time themselves.
bool RunOnce(Approach a, const BenchMesh& mesh, benchmark::State& state) {
  switch (a) {
    case Approach::kFloor: {
      double sum = 0.0;
      for (double v : mesh.xyz) sum += v;
      benchmark::DoNotOptimize(sum);
      return true;
    }
    case Approach::kIsSingleBody:
      return QuelvarSTLGeoUtils::IsSingleBody(SoupCount(mesh), Soup(mesh));
    case Approach::kQuick:
      return QuelvarSTLGeoUtils::IsSingleBodyQuick(
          static_cast<QuelvarSTLGeoUtils::Count>(mesh.tri3s),
          const_cast<std::int32_t*>(mesh.indices.data()));
    case Approach::kDebug: {
      char path[] = "/dev/null";
      return QuelvarSTLGeoUtils::IsSingleBodyDebug(SoupCount(mesh), Soup(mesh), path);
    }
    case Approach::kWalk: {
      gmTriangleMesh m;
      Fill(m, mesh);
      const auto start = std::chrono::steady_clock::now();
      const bool answer = m.IsConnected();
      state.SetIterationTime(Seconds(start));
      return answer;
    }
    case Approach::kReportText: {
      gmTriangleMesh m;
      Fill(m, mesh);
      const bool answer = m.IsConnected();
      std::string text;
      const auto start = std::chrono::steady_clock::now();
      m.WriteUnConnectedTri3s(text);
      state.SetIterationTime(Seconds(start));
      benchmark::DoNotOptimize(text.data());
      return answer;
    }
    case Approach::kFormatFloor: {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(FormatUnreachedHalf(mesh));
      state.SetIterationTime(Seconds(start));
      return false;
    }
    case Approach::kReference:
#if defined(QSTLGEO_BENCH_REFERENCE)
      return qstlgeo_test::ReferenceMesh::FromSoup(mesh.xyz.data(), mesh.xyz.size()).Answer();
#else
      return false;
#endif
    case Approach::kAdmesh:
#if defined(QSTLGEO_BENCH_ADMESH)
      return AdmeshIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#else
      return false;
#endif
    case Approach::kMeshopt:
#if defined(QSTLGEO_BENCH_MESHOPT)
      return MeshoptIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#else
      return false;
#endif
    case Approach::kCgal:
#if defined(QSTLGEO_BENCH_CGAL)
      return CgalIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#else
      return false;
#endif
  }
  return false;
}

bool ManualTime(Approach a) {
  return a == Approach::kWalk || a == Approach::kReportText || a == Approach::kFormatFloor;
}

std::vector<Approach> Available() {
  std::vector<Approach> list = {Approach::kFloor, Approach::kIsSingleBody, Approach::kQuick,
                                Approach::kDebug, Approach::kWalk, Approach::kReportText,
                                Approach::kFormatFloor};
#if defined(QSTLGEO_BENCH_REFERENCE)
  list.push_back(Approach::kReference);
#endif
#if defined(QSTLGEO_BENCH_ADMESH)
  list.push_back(Approach::kAdmesh);
#endif
#if defined(QSTLGEO_BENCH_MESHOPT)
  list.push_back(Approach::kMeshopt);
#endif
#if defined(QSTLGEO_BENCH_CGAL)
  list.push_back(Approach::kCgal);
#endif
  return list;
}

// The report approaches need the two-tori mesh, whose second half the walk
// does not reach. Two peers are quadratic on one adversarial mesh each and
// would take hours there: the ordered-map model's walk collects the book's
// spine of 100,000 triangles again from every page, and CGAL's soup
// orientation slows with the degree of the fan's centre (a 100k fan takes
// it about 16 s, 10 times the 30k fan).
bool Applies(Approach a, const MeshCase& c) {
  const bool report = a == Approach::kDebug || a == Approach::kWalk ||
                      a == Approach::kReportText || a == Approach::kFormatFloor;
  if (report) return c.kind == MeshKind::kTwoBodies;
  if (a == Approach::kReference && c.kind == MeshKind::kBook) return false;
  return !(a == Approach::kCgal && c.kind == MeshKind::kFan);
}

// Calls of a second or less are timed in five rounds and the median kept: the
// machine is shared, and one slow iteration should not decide a ratio. The
// rounds take the approaches of a mesh in turn, so that a stretch of load on
// the machine falls on all of them alike rather than on the one that was
// running. The long ones (the ordered maps, CGAL, anything at 4M) run once.
constexpr int kRounds = 5;

bool Repeated(Approach a, const MeshCase& c) {
  return c.tri3s <= 1000000 && a != Approach::kReference && a != Approach::kCgal &&
         !(a == Approach::kAdmesh && (c.kind == MeshKind::kTorusShuffled ||
                                      c.kind == MeshKind::kSphereShuffled ||
                                      c.kind == MeshKind::kSoup || c.kind == MeshKind::kFan));
}

// One generated mesh at a time: cases are registered mesh by mesh.
const BenchMesh& CachedMesh(const MeshCase& c) {
  static std::string name;
  static std::unique_ptr<BenchMesh> mesh;
  if (!mesh || name != c.Name()) {
    mesh.reset();
    mesh = std::make_unique<BenchMesh>(MakeMesh(c));
    name = c.Name();
  }
  return *mesh;
}

struct Result {
  Approach approach;
  MeshCase mesh;
  bool answer = false;
  double seconds = 0.0;  // per call: the median of the repetitions
  double peakBytes = 0.0;  // the median of the rounds' peaks
  bool done = false;
  std::vector<double> samples;
  std::vector<double> peaks;

  double NsPerTri3() const { return seconds * 1e9 / static_cast<double>(mesh.tri3s); }
  double BytesPerTri3() const { return peakBytes / static_cast<double>(mesh.tri3s); }
};

std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}
std::vector<std::string>& Order() {
  static std::vector<std::string> order;
  return order;
}

std::string Key(Approach a, const MeshCase& c) { return std::string(ApproachName(a)) + "/" + c.Name(); }

void RunCase(benchmark::State& state, Approach a, MeshCase c) {
  const BenchMesh& mesh = CachedMesh(c);
  Result& result = Results()[Key(a, c)];
  std::int64_t peak = 0;
  for (auto _ : state) {
    const std::int64_t base = HeapCounter::StartPeak();
    result.answer = RunOnce(a, mesh, state);
    peak = std::max(peak, HeapCounter::PeakBytes() - base);
  }
  // The median of the rounds, like the time: what the allocator had left
  // over from the approaches before can add slack to one round's blocks.
  result.peaks.push_back(static_cast<double>(peak));
  std::vector<double> sorted = result.peaks;
  std::sort(sorted.begin(), sorted.end());
  result.peakBytes = sorted[sorted.size() / 2];
  state.counters["peakB/tri"] = static_cast<double>(peak) / static_cast<double>(c.tri3s);
}

// Collects the measured time of every run next to the console output.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      auto it = Results().find(run.run_name.function_name);
      if (it == Results().end()) continue;
      Result& r = it->second;
      r.samples.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      std::vector<double> sorted = r.samples;
      std::sort(sorted.begin(), sorted.end());
      r.seconds = sorted[sorted.size() / 2];
      r.done = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

struct Sizes {
  std::int64_t small, medium, goal, large, book;
};

std::vector<MeshCase> Cases(const Sizes& s, bool smoke) {
  std::vector<MeshCase> cases;
  const std::vector<std::int64_t> scaling =
      smoke ? std::vector<std::int64_t>{s.small}
            : std::vector<std::int64_t>{s.small, s.medium, s.goal, s.large};
  for (MeshKind kind : {MeshKind::kTorus, MeshKind::kTorusShuffled, MeshKind::kSphere,
                        MeshKind::kSphereShuffled}) {
    for (std::int64_t n : scaling) cases.push_back({kind, n});
  }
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

const Result* Find(Approach a, MeshKind kind, std::int64_t tri3s) {
  auto it = Results().find(Key(a, {kind, tri3s}));
  return it != Results().end() && it->second.done ? &it->second : nullptr;
}

struct Measure {
  bool measured = false;  // false: a case it needs did not run
  double value = 0.0;
};

struct Goal {
  std::string what;
  Measure measure;
  double limit = 0.0;
};

// The ratio of the ns/triangle of two cases.
Measure Ratio(const Result* a, const Result* b) {
  if (a == nullptr || b == nullptr || b->NsPerTri3() <= 0.0) return {};
  return {true, a->NsPerTri3() / b->NsPerTri3()};
}

Measure BytesPerTri3(const Result* r) {
  if (r == nullptr) return {};
  return {true, r->BytesPerTri3()};
}

std::vector<Goal> Goals(const Sizes& s) {
  using A = Approach;
  using K = MeshKind;
  std::vector<Goal> goals;
  const Result* single = Find(A::kIsSingleBody, K::kTorus, s.goal);
  goals.push_back({"1. IsSingleBody / admesh, torus in generation order",
                   Ratio(single, Find(A::kAdmesh, K::kTorus, s.goal)), 0.5});
  goals.push_back({"1. IsSingleBody / ordered maps, torus in generation order",
                   Ratio(single, Find(A::kReference, K::kTorus, s.goal)), 0.05});
  goals.push_back({"2. IsSingleBody / meshopt+uf, torus shuffled",
                   Ratio(Find(A::kIsSingleBody, K::kTorusShuffled, s.goal),
                         Find(A::kMeshopt, K::kTorusShuffled, s.goal)),
                   0.5});
  goals.push_back({"3. ns/tri of the largest torus / the 100k torus",
                   Ratio(Find(A::kIsSingleBody, K::kTorus, s.large),
                         Find(A::kIsSingleBody, K::kTorus, s.medium)),
                   1.5});
  goals.push_back({"3. ns/tri of the largest shuffled torus / the 100k shuffled torus",
                   Ratio(Find(A::kIsSingleBody, K::kTorusShuffled, s.large),
                         Find(A::kIsSingleBody, K::kTorusShuffled, s.medium)),
                   1.5});
  goals.push_back({"3. ns/tri of the book / the torus of its size",
                   Ratio(Find(A::kIsSingleBody, K::kBook, s.book),
                         Find(A::kIsSingleBody, K::kTorus, s.book)),
                   3.0});
  goals.push_back({"3. ns/tri of the fan / the torus of its size",
                   Ratio(Find(A::kIsSingleBody, K::kFan, s.goal), single), 3.0});
  goals.push_back({"3. ns/tri of the colliding coordinates / the torus of their size",
                   Ratio(Find(A::kIsSingleBody, K::kColliding, s.goal), single), 3.0});
  const Result* soup = Find(A::kIsSingleBody, K::kSoup, s.goal);
  goals.push_back({"4. peak bytes/triangle beyond the input, torus",
                   BytesPerTri3(single), 200.0});
  goals.push_back({"4. peak bytes/triangle beyond the input, soup of disjoint triangles",
                   BytesPerTri3(soup), 400.0});
  goals.push_back({"5. IsSingleBodyQuick / IsSingleBody, torus",
                   Ratio(Find(A::kQuick, K::kTorus, s.goal), single), 0.5});
  const Result* debug = Find(A::kDebug, K::kTwoBodies, s.goal);
  const Result* plain = Find(A::kIsSingleBody, K::kTwoBodies, s.goal);
  const Result* walk = Find(A::kWalk, K::kTwoBodies, s.goal);
  const Result* format = Find(A::kFormatFloor, K::kTwoBodies, s.goal);
  const Result* text = Find(A::kReportText, K::kTwoBodies, s.goal);
  Measure call;
  if (debug && plain && walk && format && walk->seconds > 0.0) {
    call = {true, (debug->seconds - plain->seconds - format->seconds) / walk->seconds};
  }
  goals.push_back({"5. (IsSingleBodyDebug - IsSingleBody - formatting) / walk, half unreached",
                   call, 1.0});
  Measure alone;
  if (text && walk && format && walk->seconds > 0.0) {
    alone = {true, (text->seconds - format->seconds) / walk->seconds};
  }
  goals.push_back({"5. (report text alone - formatting) / walk, half unreached", alone, 1.0});
  return goals;
}

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string ResultsMarkdown() {
  std::string md =
      "| mesh | triangles | approach | ms per call | ns/triangle | peak bytes/triangle | answer |\n"
      "|---|---:|---|---:|---:|---:|:---:|\n";
  for (const std::string& key : Order()) {
    const Result& r = Results()[key];
    if (!r.done) continue;
    md += "| " + std::string(KindName(r.mesh.kind)) + " | " + std::to_string(r.mesh.tri3s) + " | " +
          ApproachName(r.approach) + " | " + Format("%.3f", r.seconds * 1e3) + " | " +
          Format("%.1f", r.NsPerTri3()) + " | " + Format("%.1f", r.BytesPerTri3()) + " | " +
          (r.answer ? "1" : "0") + " |\n";
  }
  return md;
}

std::string GoalsMarkdown(const std::vector<Goal>& goals) {
  std::string md = "| goal | measured | at most | met |\n|---|---:|---:|:---:|\n";
  for (const Goal& g : goals) {
    const Measure& m = g.measure;
    md += "| " + g.what + " | " + (m.measured ? Format("%.3f", m.value) : "not run") + " | " +
          Format("%g", g.limit) + " | " +
          (m.measured ? (m.value <= g.limit ? "yes" : "**no**") : "-") + " |\n";
  }
  return md;
}

std::string Csv() {
  std::string csv = "mesh,triangles,approach,seconds,ns_per_triangle,peak_bytes_per_triangle,answer\n";
  for (const std::string& key : Order()) {
    const Result& r = Results()[key];
    if (!r.done) continue;
    csv += std::string(KindName(r.mesh.kind)) + "," + std::to_string(r.mesh.tri3s) + "," +
           ApproachName(r.approach) + "," + Format("%.9g", r.seconds) + "," +
           Format("%.4g", r.NsPerTri3()) + "," + Format("%.4g", r.BytesPerTri3()) + "," +
           (r.answer ? "1" : "0") + "\n";
  }
  return csv;
}

void WriteFile(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "qstlgeo_bench: cannot write %s\n", path.c_str());
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Takes out this program's own flags; Google Benchmark sees the rest.
std::string TakeFlag(std::vector<char*>& args, const char* prefix) {
  std::string value;
  const std::size_t length = std::strlen(prefix);
  for (auto it = args.begin(); it != args.end();) {
    if (std::strncmp(*it, prefix, length) == 0) {
      value = *it + length;
      if (value.empty()) value = "1";
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const bool smoke = !TakeFlag(args, "--smoke").empty();
  const std::string mdPath = TakeFlag(args, "--md=");
  const std::string csvPath = TakeFlag(args, "--csv=");
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const Sizes sizes = smoke ? Sizes{10000, 10000, 10000, 10000, 10000}
                            : Sizes{10000, 100000, 1000000, 4000000, 100000};
  for (const MeshCase& c : Cases(sizes, smoke)) {
    for (int round = 0; round < (smoke ? 1 : kRounds); ++round) {
      for (Approach a : Available()) {
        if (!Applies(a, c) || (round > 0 && !Repeated(a, c))) continue;
        const std::string key = Key(a, c);
        if (round == 0) {
          Results()[key] = Result{a, c, false, 0.0, 0.0, false, {}, {}};
          Order().push_back(key);
        }
        auto* b = benchmark::RegisterBenchmark(key.c_str(), RunCase, a, c);
        b->Unit(benchmark::kMillisecond);
        if (ManualTime(a)) {
          b->UseManualTime();
        } else {
          b->UseRealTime();
        }
        if (smoke) b->Iterations(1);
      }
    }
  }

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::vector<Goal> goals = Goals(sizes);
  const std::string goalsMd = GoalsMarkdown(goals);
  const std::string resultsMd = ResultsMarkdown();
  std::printf("\nEvery case:\n%s\nGoals (%s):\n%s", resultsMd.c_str(),
              smoke ? "smoke run, small meshes only" : "one run", goalsMd.c_str());
  if (!HeapCounter::Available()) std::printf("\n(peak heap not measured: allocator not wrapped)\n");
  WriteFile(mdPath, "## Goals\n\n" + goalsMd + "\n## Every case\n\n" + resultsMd);
  WriteFile(csvPath, Csv());
  return 0;
}
