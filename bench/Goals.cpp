#include "Goals.h"

#include <algorithm>

namespace {

using A = Approach;
using K = MeshKind;

constexpr std::int64_t kBigFile = 1000;

// The ratio of the ns/triangle of two cases.
Measure Ratio(const CaseResult* a, const CaseResult* b) {
  if (a == nullptr || b == nullptr || b->NsPerTri3() <= 0.0) return {};
  return {true, a->NsPerTri3() / b->NsPerTri3()};
}

Measure ColdRatio(const CaseResult* a, const CaseResult* b) {
  if (a == nullptr || b == nullptr || a->coldSeconds < 0.0 || b->coldSeconds <= 0.0) return {};
  return {true, a->coldSeconds / b->coldSeconds};
}

Measure BytesPerTri3(const CaseResult* r) {
  if (r == nullptr) return {};
  return {true, r->BytesPerTri3()};
}

Measure Share(int part, int whole) {
  if (whole == 0) return {};
  return {true, static_cast<double>(part) / static_cast<double>(whole)};
}

// The time of one way (warm or cold) of one approach on a file, or < 0.
double Time(const RealResult& r, Approach a, bool cold) {
  const FileTiming* t = r.Timing(a);
  if (t == nullptr) return -1.0;
  return cold ? t->cold : t->warm;
}

}  // namespace

RealSummary SummarizeReal(const RealSuiteResults& suite, std::int64_t lowest, std::int64_t highest,
                          const std::string& package) {
  RealSummary s;
  double warmLib = 0.0, warmMeshopt = 0.0, coldLib = 0.0, coldFaster = 0.0;
  int warmWins = 0, coldWins = 0, warmBig = 0, coldBig = 0;
  bool anyWarm = false, anyCold = false;
  for (const RealResult& r : suite.files) {
    if (r.tri3s < lowest || (highest >= 0 && r.tri3s >= highest)) continue;
    if (!package.empty() && r.package != package) continue;
    ++s.files;
    const bool big = r.tri3s >= kBigFile;
    if (big) ++s.bigFiles;
    const FileTiming* lib = r.Timing(A::kIsSingleBody);
    for (const auto& [a, t] : r.timings) {
      if (lib != nullptr && t.answer != lib->answer && (a == A::kMeshopt || a == A::kAdmesh)) {
        ++s.disagreements;
        break;
      }
    }
    for (bool cold : {false, true}) {
      const double l = Time(r, A::kIsSingleBody, cold);
      const double m = Time(r, A::kMeshopt, cold);
      const double d = Time(r, A::kAdmesh, cold);
      if (l < 0.0 || m < 0.0) continue;
      const double faster = d >= 0.0 ? std::min(m, d) : m;
      if (cold) {
        coldLib += l;
        coldFaster += faster;
        anyCold = true;
      } else {
        warmLib += l;
        warmMeshopt += m;
        anyWarm = true;
      }
      if (!big) continue;
      (cold ? coldBig : warmBig) += 1;
      if (l < faster) (cold ? coldWins : warmWins) += 1;
    }
  }
  if (anyWarm && warmMeshopt > 0.0) s.warmVsMeshopt = {true, warmLib / warmMeshopt};
  if (anyCold && coldFaster > 0.0) s.coldVsFaster = {true, coldLib / coldFaster};
  s.warmFastestShare = Share(warmWins, warmBig);
  s.coldFastestShare = Share(coldWins, coldBig);
  return s;
}

std::vector<Goal> Goals(const Sizes& s, const Results& results) {
  const CaseResults& c = results.cases;
  std::vector<Goal> goals;

  const RealSummary real = SummarizeReal(results.real, 0, -1);
  goals.push_back({"1. real meshes, warm: IsSingleBody / meshopt+uf, summed", real.warmVsMeshopt, 0.6});
  goals.push_back({"1. real meshes, cold: IsSingleBody / the faster of admesh and meshopt+uf, summed",
                   real.coldVsFaster, 0.6});
  goals.push_back({"1. real meshes of 1,000 triangles or more: share on which IsSingleBody is fastest, warm",
                   real.warmFastestShare, 0.9, true});
  goals.push_back({"1. real meshes of 1,000 triangles or more: share on which IsSingleBody is fastest, cold",
                   real.coldFastestShare, 0.9, true});

  for (std::int64_t n : s.decades) {
    Measure worst;
    std::string which;
    for (K kind : {K::kTorus, K::kTorusShuffled, K::kSphere, K::kSphereShuffled}) {
      const Measure m = Ratio(c.Find(A::kIsSingleBody, kind, n), c.Find(A::kMeshopt, kind, n));
      if (m.measured && (!worst.measured || m.value > worst.value)) {
        worst = m;
        which = KindName(kind);
      }
    }
    goals.push_back({"2. warm IsSingleBody / meshopt+uf at " + std::to_string(n) +
                         " triangles, the worst of tori and spheres in both orders" +
                         (which.empty() ? "" : " (" + which + ")"),
                     worst, 0.8});
  }

  Measure kernel;
  for (const KernelShare& k : results.kernel) {
    if (k.measured && k.approach == A::kIsSingleBody) kernel = {true, k.Share()};
  }
  goals.push_back({"3. kernel share of repeated warm calls, torus of " + std::to_string(s.medium), kernel, 0.05});

  goals.push_back({"4. torus of float32 coordinates / torus of doubles, " + std::to_string(s.medium),
                   Ratio(c.Find(A::kIsSingleBody, K::kTorusFloat32, s.medium),
                         c.Find(A::kIsSingleBody, K::kTorus, s.medium)),
                   1.1});

  const CaseResult* one = c.Find(A::kIsSingleBody, K::kOneTri3, 1);
  Measure coldOne, warmOne;
  if (one != nullptr && one->coldSeconds >= 0.0) coldOne = {true, one->coldSeconds * 1e6};
  if (one != nullptr) warmOne = {true, one->seconds * 1e6};
  goals.push_back({"5. one triangle, cold: microseconds per call", coldOne, 30.0});
  goals.push_back({"5. one triangle, warm, the message included: microseconds per call", warmOne, 8.0});

  const CaseResult* single = c.Find(A::kIsSingleBody, K::kTorus, s.goal);
  goals.push_back({"6. IsSingleBody / admesh, torus in generation order",
                   Ratio(single, c.Find(A::kAdmesh, K::kTorus, s.goal)), 0.5});
  goals.push_back({"6. IsSingleBody / meshopt+uf, torus shuffled",
                   Ratio(c.Find(A::kIsSingleBody, K::kTorusShuffled, s.goal),
                         c.Find(A::kMeshopt, K::kTorusShuffled, s.goal)),
                   0.5});
  goals.push_back({"6. IsSingleBody / ordered maps, torus in generation order, cold",
                   ColdRatio(single, c.Find(A::kReference, K::kTorus, s.goal)), 0.05});
  goals.push_back({"6. ns/tri of the largest torus / the 100k torus",
                   Ratio(c.Find(A::kIsSingleBody, K::kTorus, s.large),
                         c.Find(A::kIsSingleBody, K::kTorus, s.medium)),
                   1.5});
  goals.push_back({"6. ns/tri of the largest shuffled torus / the 100k shuffled torus",
                   Ratio(c.Find(A::kIsSingleBody, K::kTorusShuffled, s.large),
                         c.Find(A::kIsSingleBody, K::kTorusShuffled, s.medium)),
                   1.5});
  goals.push_back({"6. IsSingleBodyQuick / IsSingleBody, torus", Ratio(c.Find(A::kQuick, K::kTorus, s.goal), single),
                   0.5});
  goals.push_back({"6. peak bytes/triangle beyond the input, torus", BytesPerTri3(single), 150.0});
  goals.push_back({"6. peak bytes/triangle beyond the input, soup of disjoint triangles",
                   BytesPerTri3(c.Find(A::kIsSingleBody, K::kSoup, s.goal)), 400.0});

  // Earlier goals, still held: the adversarial meshes and the report.
  goals.push_back({"earlier: ns/tri of the book / the torus of its size",
                   Ratio(c.Find(A::kIsSingleBody, K::kBook, s.book), c.Find(A::kIsSingleBody, K::kTorus, s.book)),
                   3.0});
  goals.push_back({"earlier: ns/tri of the fan / the torus of its size",
                   Ratio(c.Find(A::kIsSingleBody, K::kFan, s.goal), single), 3.0});
  goals.push_back({"earlier: ns/tri of the colliding coordinates / the torus of their size",
                   Ratio(c.Find(A::kIsSingleBody, K::kColliding, s.goal), single), 3.0});
  const CaseResult* format = c.Find(A::kFormatFloor, K::kTwoBodies, s.goal);
  const CaseResult* text = c.Find(A::kReportText, K::kTwoBodies, s.goal);
  Measure alone;
  if (text && format && format->seconds > 0.0) alone = {true, text->seconds / format->seconds};
  goals.push_back({"report text alone / formatting its facets straight from the soup, half unreached", alone, 1.2});
  return goals;
}

std::vector<std::string> WrongAnswers(const Results& results) {
  std::vector<std::string> wrong;
  for (const std::string& key : results.cases.Order()) {
    const CaseResult& r = results.cases.At(key);
    const bool answers = r.approach == A::kIsSingleBody || r.approach == A::kQuick ||
                         r.approach == A::kDebug || r.approach == A::kReference;
    if (!r.done || !answers || r.answer == IsOneBody(r.mesh.kind)) continue;
    wrong.push_back(key + " answered " + (r.answer ? "1" : "0"));
  }
  for (const RealResult& r : results.real.files) {
    const FileTiming* lib = r.Timing(A::kIsSingleBody);
    const FileTiming* reference = r.Timing(A::kReference);
    if (lib == nullptr || reference == nullptr || reference->warm < 0.0 || lib->answer == reference->answer) continue;
    wrong.push_back(r.path + ": IsSingleBody answered " + (lib->answer ? "1" : "0") + ", the ordered maps " +
                    (reference->answer ? "1" : "0"));
  }
  return wrong;
}
