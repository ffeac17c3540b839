/*
 * Turns the benchmark's raw results into a list of goals, each a label, a measured figure and a
 * limit, and lists the answers that contradict each other or the known shape of a mesh. Small
 * helpers form the ratios and return an empty Measure when an input is missing, so Goals can list
 * a goal even if its cases were not run. SummarizeReal and WorstDebugFile first reduce the
 * real-mesh suite to a few figures, which Goals then places among those of the generated meshes
 * and the command-line tool. Nothing is run or timed here.
 */
#include "Goals.h"

#include <algorithm>
#include <cstdio>

namespace {

using A = Approach;
using K = MeshKind;

// Files of at least this many triangles count towards the shares of files on which IsSingleBody is
// fastest; smaller ones enter only the sums.
constexpr std::int64_t kBigFile = 1000;

// The ratio of the ns/triangle of two cases.
Measure Ratio(const CaseResult* a, const CaseResult* b) {
  // A case that was not run arrives as a null pointer and gives an unmeasured ratio; the test for
  // zero also keeps the division defined.
  if (a == nullptr || b == nullptr || b->NsPerTri3() <= 0.0) return {};
  return {true, a->NsPerTri3() / b->NsPerTri3()};
}

// Compares whole first-call times, not times per triangle, so both cases should have the same
// number of triangles. A negative coldSeconds stands for no cold measurement.
Measure ColdRatio(const CaseResult* a, const CaseResult* b) {
  if (a == nullptr || b == nullptr || a->coldSeconds < 0.0 || b->coldSeconds <= 0.0) return {};
  return {true, a->coldSeconds / b->coldSeconds};
}

Measure BytesPerTri3(const CaseResult* r) {
  if (r == nullptr) return {};
  return {true, r->BytesPerTri3()};
}

Measure Share(int part, int whole) {
  // With no files to count there is no share, which is different from a share of 0.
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

// Sums the suite's times over the files in a size range and, if `package` is not empty, of that
// package alone. The two time ratios are ratios of sums, so files that take long weigh more than
// quick ones; the two shares count every big file once, whatever its time. An upper bound below
// zero means no upper bound.
RealSummary SummarizeReal(const RealSuiteResults& suite, std::int64_t lowest, std::int64_t highest,
                          const std::string& package) {
  RealSummary s;
  double warmLib = 0.0, warmMeshopt = 0.0, coldLib = 0.0, coldFaster = 0.0;
  int warmWins = 0, coldWins = 0, warmBig = 0, coldBig = 0;
  bool anyWarm = false, anyCold = false;
  for (const RealResult& r : suite.files) {
    // The range includes `lowest` and excludes `highest`: 1000 to 10000 takes files of 1000 and
    // 9999 triangles but not one of 10000. Adjoining ranges therefore never count a file twice.
    if (r.tri3s < lowest || (highest >= 0 && r.tri3s >= highest)) continue;
    if (!package.empty() && r.package != package) continue;
    ++s.files;
    const bool big = r.tri3s >= kBigFile;
    if (big) ++s.bigFiles;
    const FileTiming* lib = r.Timing(A::kIsSingleBody);
    for (const auto& [a, t] : r.timings) {
      // Only meshopt and admesh are compared with the library here. The break makes this a count
      // of files, so a file on which both differ adds 1.
      if (lib != nullptr && t.answer != lib->answer && (a == A::kMeshopt || a == A::kAdmesh)) {
        ++s.disagreements;
        break;
      }
    }
    for (bool cold : {false, true}) {
      const double l = Time(r, A::kIsSingleBody, cold);
      const double m = Time(r, A::kMeshopt, cold);
      const double d = Time(r, A::kAdmesh, cold);
      // A file enters the sums only if both the library and meshopt have a time for this pass, so
      // both sides of a ratio cover the same files. A missing admesh time does not exclude the
      // file.
      if (l < 0.0 || m < 0.0) continue;
      // With the library at 2 ms, meshopt at 5 ms and admesh at 3 ms, `faster` is 3 ms. The cold
      // pass then adds 2 and 3 to its sums, while the warm pass adds 2 and 5, as its ratio is
      // against meshopt alone.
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
      // A win means beating the faster rival, in the warm pass too. The comparison is strict, so a
      // tie is not a win.
      if (l < faster) (cold ? coldWins : warmWins) += 1;
    }
  }
  if (anyWarm && warmMeshopt > 0.0) s.warmVsMeshopt = {true, warmLib / warmMeshopt};
  if (anyCold && coldFaster > 0.0) s.coldVsFaster = {true, coldLib / coldFaster};
  // The divisors count the big files that had the needed times, which can be fewer than
  // s.bigFiles.
  s.warmFastestShare = Share(warmWins, warmBig);
  s.coldFastestShare = Share(coldWins, coldBig);
  return s;
}

namespace {

// Writes a number with a comma before each group of three digits. For 1234567 the commas fall
// where 6 and 3 digits remain, giving 1,234,567. `n` is expected to be non-negative, since a minus
// sign would be counted as a digit.
std::string Count(std::int64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A negative dividend stands for a time that was not taken and gives no measure; a dividend of
// zero is a valid result.
Measure Quotient(double a, double b) {
  if (a < 0.0 || b <= 0.0) return {};
  return {true, a / b};
}

// The member pointer selects which figure to compare, so wall time and resident memory go through
// the same checks. Both processes must have been measured.
Measure Figure(const ProcessFigures& a, const ProcessFigures& b, double ProcessFigures::*field) {
  if (!a.Measured() || !b.Measured()) return {};
  return Quotient(a.*field, b.*field);
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The worst file of the real-mesh suite for IsSingleBodyDebug: among the
// files with an empty report, the highest IsSingleBodyDebug / IsSingleBody;
// among the others, the highest (IsSingleBodyDebug - IsSingleBody) / the
// floor of the report's text. `over` counts the files above `limit`.
struct WorstFile {
  Measure measure;
  std::string path;
  int files = 0;
  int over = 0;
};

// Goes through one of two groups of files, chosen by whether any triangle was unreached, and keeps
// the highest measure with its path. Files lacking a warm time for either entry point are passed
// over.
WorstFile WorstDebugFile(const RealSuiteResults& suite, bool emptyReport, double limit) {
  WorstFile w;
  for (const RealResult& r : suite.files) {
    if ((r.unreached == 0) != emptyReport) continue;
    const FileTiming* debug = r.Timing(A::kDebug);
    const FileTiming* plain = r.Timing(A::kIsSingleBody);
    if (debug == nullptr || plain == nullptr || debug->warm < 0.0 || plain->warm <= 0.0) continue;
    Measure m;
    // With an empty report the two calls are compared directly. Otherwise the extra time is set
    // against the cost of formatting the text: 5 ms with the report, 3 ms without and a floor of 2
    // ms give 1.0.
    if (emptyReport) {
      m = Quotient(debug->warm, plain->warm);
    } else if (r.formatFloor > 0.0) {
      m = {true, (debug->warm - plain->warm) / r.formatFloor};
    }
    // A file with unreached triangles but no positive format floor ends here, so `files` counts
    // only the files that gave a figure.
    if (!m.measured) continue;
    ++w.files;
    if (m.value > limit) ++w.over;
    // The first figure is taken whatever its value, because a difference of two times can be
    // negative and would never exceed an initial 0. Of equal figures the first file stays.
    if (!w.measure.measured || m.value > w.measure.value) {
      w.measure = m;
      w.path = r.path;
    }
  }
  return w;
}

// Builds the tail of a goal's label, such as " (worst of 12 files: part.stl; 2 above 1.2)". It is
// empty when no file gave a figure, so the label never names a missing file.
std::string WorstLabel(const WorstFile& w, double limit) {
  if (!w.measure.measured) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", limit);
  return " (worst of " + std::to_string(w.files) + " files: " + FileName(w.path) + "; " + std::to_string(w.over) +
         " above " + buffer + ")";
}

}  // namespace

// Builds the goals in the order in which they are to be listed; the number that opens a label
// groups related ones. Each entry is added whether or not its figure exists, so the list keeps its
// place for a case that was not run. Sizes in the labels come from `s` and `tool`, the same values
// used to look up the figures.
std::vector<Goal> Goals(const Sizes& s, const Results& results) {
  const CaseResults& c = results.cases;
  const ToolResults& tool = results.tool;
  std::vector<Goal> goals;
  const std::string big = Count(tool.bigTri3s);

  // The tool, as users run it: one process per file.
  goals.push_back({"1. `check` on a " + big + "-triangle binary STL (closed torus): wall / admesh's",
                   Figure(tool.bigCheck, tool.bigAdmesh, &ProcessFigures::wall), 0.5});
  goals.push_back({"1. `check` on the " + big + "-triangle binary STL: peak resident set / admesh's",
                   Figure(tool.bigCheck, tool.bigAdmesh, &ProcessFigures::residentBytes), 1.0});
  Measure kernelShare;
  // The times are read only after the process is known to have been measured; Quotient then deals
  // with a sum of zero.
  if (tool.bigCheck.Measured()) {
    kernelShare = Quotient(tool.bigCheck.system, tool.bigCheck.user + tool.bigCheck.system);
  }
  goals.push_back({"1. `check` on the " + big + "-triangle binary STL: system time / its user + system time",
                   kernelShare, 0.15});
  goals.push_back({"2. start-up: `check` on a " + Count(tool.tinyTri3s) + "-triangle STL, wall / admesh's",
                   Figure(tool.tinyCheck, tool.tinyAdmesh, &ProcessFigures::wall), 1.0});
  // The suite's figures are plain sums of seconds, not ProcessFigures, so they go to Quotient
  // directly, where a negative sum counts as not measured.
  goals.push_back({"3. real-mesh suite as " + std::to_string(tool.suiteFiles) +
                       " STL files, one process each: summed wall of `check` / admesh's",
                   Quotient(tool.suiteCheck, tool.suiteAdmesh), 0.7});
  goals.push_back({"4. `check --bodies` / `check`, wall, the " + big + "-triangle binary STL",
                   Figure(tool.bigBodies, tool.bigCheck, &ProcessFigures::wall), 1.1});
  goals.push_back({"4. `check --bodies` / `check`, summed wall over the real-mesh suite, one process each",
                   Quotient(tool.suiteBodies, tool.suiteCheck), 1.1});
  goals.push_back({"4. Python `bodies()` / `is_single_body()` on the suite's largest file" +
                       (tool.pythonFile.empty()
                            ? std::string()
                            : " (" + FileName(tool.pythonFile) + ", " + Count(tool.pythonTri3s) + " triangles)"),
                   Quotient(tool.pythonBodies, tool.pythonSingle), 1.5});
  const std::string threads = std::to_string(tool.manyJobsThreads);
  // Throughput over the same files is the inverse of wall time, so the rival's time is the
  // dividend: 12 s for xargs against 10 s for `check` gives 1.2. The entries that end in true are
  // those where a higher figure is better, namely throughputs and shares of fastest files.
  goals.push_back({"5. `check -j " + threads + "` over " + Count(tool.manyFiles) +
                       " real STL files: throughput / `xargs -n 100 -P " + threads + "` processes'",
                   Figure(tool.manyXargs, tool.manyJobs, &ProcessFigures::wall), 1.0, true});
  goals.push_back({"5. batch run `check -j " + threads + " --output rows.jsonl DIR` over " + Count(tool.manyFiles) +
                       " real STL files: throughput / `xargs -n 100 -P " + threads + "` processes'",
                   Figure(tool.manyXargs, tool.manyOutput, &ProcessFigures::wall), 1.0, true});
  // Inverted in the same way: 60 s with one thread against 10 s with many gives a speed-up of 6.
  goals.push_back({"5. batch run over the same files: throughput of `-j " + threads + " --output` / `-j 1 --output`",
                   Figure(tool.manyOutputOne, tool.manyOutput, &ProcessFigures::wall), 6.0, true});
  // This one is a plain ratio of wall times, eight threads over one, so here a lower figure is
  // better.
  goals.push_back({"5. `check -j 8` / `check -j 1`, wall, " + Count(tool.oneTri3Files) + " one-triangle files",
                   Figure(tool.oneTri3Jobs8, tool.oneTri3Jobs1, &ProcessFigures::wall), 1.0});

  // The report's entry point against the plain one.
  goals.push_back({"6. IsSingleBodyDebug / IsSingleBody, connected torus of " + Count(s.goal) + ", warm",
                   Ratio(c.Find(A::kDebug, K::kTorus, s.goal), c.Find(A::kIsSingleBody, K::kTorus, s.goal)), 1.2});
  // The limit is given three times, for the count of files above it, for the label and for the
  // goal itself. All three must stay equal, or the label would count against another limit than
  // the goal's.
  const WorstFile emptyReport = WorstDebugFile(results.real, true, 1.2);
  goals.push_back({"6. IsSingleBodyDebug / IsSingleBody, real files with an empty report, warm" +
                       WorstLabel(emptyReport, 1.2),
                   emptyReport.measure, 1.2});
  const WorstFile withReport = WorstDebugFile(results.real, false, 1.2);
  goals.push_back({"6. (IsSingleBodyDebug - IsSingleBody) / the report text's format floor, real files with "
                   "unreached triangles, warm" +
                       WorstLabel(withReport, 1.2),
                   withReport.measure, 1.2});
  const CaseResult* debug = c.Find(A::kDebug, K::kTwoBodies, s.goal);
  const CaseResult* plain = c.Find(A::kIsSingleBody, K::kTwoBodies, s.goal);
  const CaseResult* format = c.Find(A::kFormatFloor, K::kTwoBodies, s.goal);
  Measure extra;
  // The same measure as for real files with a report, here on two generated tori. It needs three
  // separate cases, and a missing one leaves the goal unmeasured.
  if (debug && plain && format && format->seconds > 0.0) {
    extra = {true, (debug->seconds - plain->seconds) / format->seconds};
  }
  goals.push_back({"6. (IsSingleBodyDebug - IsSingleBody) / the report text's format floor, two tori of " +
                       Count(s.goal) + ", half unreached, warm",
                   extra, 1.2});

  // Also serves as the baseline of many goals further down. It may be null, which the helpers test
  // for themselves; code that reads its fields directly has to check first.
  const CaseResult* single = c.Find(A::kIsSingleBody, K::kTorus, s.goal);
  Measure firstCall;
  if (single != nullptr && single->coldSeconds >= 0.0 && single->seconds > 0.0) {
    firstCall = {true, single->coldSeconds / single->seconds};
  }
  goals.push_back({"7. IsSingleBody, torus of " + Count(s.goal) + ": first call in a fresh process / warm call",
                   firstCall, 1.5});

  std::vector<std::int64_t> straightSizes = {s.goal};
  // When both sizes are the same, adding the second would list each of these goals twice.
  if (s.large != s.goal) straightSizes.push_back(s.large);
  for (std::int64_t n : straightSizes) {
    for (K kind : {K::kTorus, K::kTorusShuffled}) {
      goals.push_back({"8. IsSingleBody / the straightforward weld + join, " + std::string(KindName(kind)) + " of " +
                           Count(n) + ", warm",
                       Ratio(c.Find(A::kIsSingleBody, kind, n), c.Find(A::kStraight, kind, n)), 0.8});
    }
  }

  // The bounds 0 and -1 take in files of every size.
  const RealSummary real = SummarizeReal(results.real, 0, -1);
  goals.push_back({"9. real meshes, warm: IsSingleBody / meshopt+uf, summed", real.warmVsMeshopt, 0.3});
  goals.push_back({"9. real meshes, cold: IsSingleBody / the faster of admesh and meshopt+uf, summed",
                   real.coldVsFaster, 0.4});
  goals.push_back({"9. real meshes of 1,000 triangles or more: share on which IsSingleBody is fastest, warm",
                   real.warmFastestShare, 0.95, true});
  goals.push_back({"9. real meshes of 1,000 triangles or more: share on which IsSingleBody is fastest, cold",
                   real.coldFastestShare, 0.95, true});
  goals.push_back({"9. IsSingleBody / admesh, torus of " + Count(s.goal) + " in generation order, warm",
                   Ratio(single, c.Find(A::kAdmesh, K::kTorus, s.goal)), 0.3});
  goals.push_back({"9. IsSingleBody / meshopt+uf, torus of " + Count(s.goal) + " shuffled, warm",
                   Ratio(c.Find(A::kIsSingleBody, K::kTorusShuffled, s.goal),
                         c.Find(A::kMeshopt, K::kTorusShuffled, s.goal)),
                   0.3});
  // Compares the cost per triangle at two sizes of the same shape. Time that grows in step with
  // the triangles gives 1; the limit lets the cost per triangle rise by half.
  for (K kind : {K::kTorus, K::kTorusShuffled}) {
    goals.push_back({"9. ns/triangle of the " + std::string(KindName(kind)) + " of " + Count(s.large) + " / of " +
                         Count(s.medium) + ", warm",
                     Ratio(c.Find(A::kIsSingleBody, kind, s.large), c.Find(A::kIsSingleBody, kind, s.medium)),
                     1.5});
  }
  // Resident memory comes from the cold call in a child process, and a negative value means the
  // child could not tell it. BytesPerTri3 serves the separate goals on heap bytes.
  auto resident = [](const CaseResult* r) -> Measure {
    if (r == nullptr || r->coldResidentBytes < 0.0) return {};
    return {true, r->ResidentBytesPerTri3()};
  };
  goals.push_back({"9. peak resident bytes/triangle beyond the input, closed torus of " + Count(s.goal) +
                       ", first call in a fresh process",
                   resident(single), 60.0});
  goals.push_back({"9. peak resident bytes/triangle beyond the input, soup of " + Count(s.goal) +
                       " disjoint triangles, first call in a fresh process",
                   resident(c.Find(A::kIsSingleBody, K::kSoup, s.goal)), 180.0});

  // Held as they stood: every size against meshoptimizer, the kernel's share
  // of repeated calls, float32 input, one triangle, the indexed entry point,
  // the ordered-map design, the heap, and the meshes that crowd one node or
  // one edge or one hash chain.
  for (std::int64_t n : s.decades) {
    Measure worst;
    std::string which;
    for (K kind : {K::kTorus, K::kTorusShuffled, K::kSphere, K::kSphereShuffled}) {
      const Measure m = Ratio(c.Find(A::kIsSingleBody, kind, n), c.Find(A::kMeshopt, kind, n));
      // A shape is passed over when either approach has no result for it. If none has both,
      // `worst` stays unmeasured and the label names no shape.
      if (m.measured && (!worst.measured || m.value > worst.value)) {
        worst = m;
        which = KindName(kind);
      }
    }
    goals.push_back({"IsSingleBody / meshopt+uf at " + Count(n) +
                         " triangles, warm, the worst of tori and spheres in both orders" +
                         (which.empty() ? "" : " (" + which + ")"),
                     worst, 0.8});
  }
  Measure kernel;
  for (const KernelShare& k : results.kernel) {
    // If several entries match, the last one counts. The label expects it to come from calls at
    // the medium size.
    if (k.measured && k.approach == A::kIsSingleBody) kernel = {true, k.Share()};
  }
  goals.push_back({"system time / user + system time of repeated warm IsSingleBody calls, torus of " +
                       Count(s.medium),
                   kernel, 0.05});
  goals.push_back({"IsSingleBody, torus of float32 coordinates / torus of doubles, " + Count(s.medium) + ", warm",
                   Ratio(c.Find(A::kIsSingleBody, K::kTorusFloat32, s.medium),
                         c.Find(A::kIsSingleBody, K::kTorus, s.medium)),
                   1.1});
  const CaseResult* one = c.Find(A::kIsSingleBody, K::kOneTri3, 1);
  Measure coldOne, warmOne;
  // These two goals are absolute times and not ratios, so seconds are turned into microseconds:
  // 0.00002 s becomes 20, which is within the limit of 30.
  if (one != nullptr && one->coldSeconds >= 0.0) coldOne = {true, one->coldSeconds * 1e6};
  if (one != nullptr) warmOne = {true, one->seconds * 1e6};
  goals.push_back({"IsSingleBody on one triangle, first call in a fresh process: microseconds", coldOne, 30.0});
  goals.push_back({"IsSingleBody on one triangle, warm, the message included: microseconds per call", warmOne, 8.0});
  goals.push_back({"IsSingleBodyQuick / IsSingleBody, torus of " + Count(s.goal) + ", warm",
                   Ratio(c.Find(A::kQuick, K::kTorus, s.goal), single), 0.5});
  goals.push_back({"IsSingleBody / ordered maps, torus of " + Count(s.goal) + " in generation order, cold",
                   ColdRatio(single, c.Find(A::kReference, K::kTorus, s.goal)), 0.05});
  goals.push_back({"peak heap bytes/triangle beyond the input, torus of " + Count(s.goal) + ", warm",
                   BytesPerTri3(single), 150.0});
  goals.push_back({"peak heap bytes/triangle beyond the input, soup of " + Count(s.goal) + " disjoint triangles, warm",
                   BytesPerTri3(c.Find(A::kIsSingleBody, K::kSoup, s.goal)), 400.0});
  // The divisor is a torus with as many triangles as the book, so the ratio shows the effect of
  // the crowded edge and not of the size. That torus has to be run at s.book as well.
  goals.push_back({"ns/triangle of the book (" + Count(s.book) + " triangles on one edge) / the torus of its size",
                   Ratio(c.Find(A::kIsSingleBody, K::kBook, s.book), c.Find(A::kIsSingleBody, K::kTorus, s.book)),
                   3.0});
  goals.push_back({"ns/triangle of the fan (" + Count(s.goal) + " triangles around one node) / the torus of its size",
                   Ratio(c.Find(A::kIsSingleBody, K::kFan, s.goal), single), 3.0});
  goals.push_back({"ns/triangle of the colliding coordinates / the torus of their size, " + Count(s.goal),
                   Ratio(c.Find(A::kIsSingleBody, K::kColliding, s.goal), single), 3.0});
  const CaseResult* text = c.Find(A::kReportText, K::kTwoBodies, s.goal);
  Measure alone;
  // Nothing is subtracted here, unlike in the goals of group 6, because this case times the text
  // alone.
  if (text && format && format->seconds > 0.0) alone = {true, text->seconds / format->seconds};
  goals.push_back({"report text alone / formatting its facets straight from the soup, two tori of " + Count(s.goal) +
                       ", half unreached",
                   alone, 1.2});
  return goals;
}

// Returns one line for each wrong answer found, and an empty list when there is none. Generated
// meshes are checked against what their kind implies; real files have no known answer, so the
// library is compared with two other approaches there.
std::vector<std::string> WrongAnswers(const Results& results) {
  std::vector<std::string> wrong;
  for (const std::string& key : results.cases.Order()) {
    const CaseResult& r = results.cases.At(key);
    // Only these five approaches are held to the right answer. A differing answer from meshopt or
    // admesh on a real file is counted by SummarizeReal and is not listed as wrong here.
    const bool answers = r.approach == A::kIsSingleBody || r.approach == A::kQuick ||
                         r.approach == A::kDebug || r.approach == A::kReference || r.approach == A::kStraight;
    if (!r.done || !answers || r.answer == IsOneBody(r.mesh.kind)) continue;
    wrong.push_back(key + " answered " + (r.answer ? "1" : "0"));
  }
  for (const RealResult& r : results.real.files) {
    const FileTiming* lib = r.Timing(A::kIsSingleBody);
    const FileTiming* straight = r.Timing(A::kStraight);
    // A negative warm time means the weld + join has no timing for this file, and its answer is
    // then not used.
    if (lib != nullptr && straight != nullptr && straight->warm >= 0.0 && lib->answer != straight->answer) {
      wrong.push_back(r.path + ": IsSingleBody answered " + (lib->answer ? "1" : "0") + ", the weld + join " +
                      (straight->answer ? "1" : "0"));
    }
    const FileTiming* reference = r.Timing(A::kReference);
    // Checked apart from the weld + join, so a file on which the library differs from both gives
    // two lines.
    if (lib == nullptr || reference == nullptr || reference->warm < 0.0 || lib->answer == reference->answer) continue;
    wrong.push_back(r.path + ": IsSingleBody answered " + (lib->answer ? "1" : "0") + ", the ordered maps " +
                    (reference->answer ? "1" : "0"));
  }
  return wrong;
}
