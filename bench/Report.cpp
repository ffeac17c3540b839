/*
 * Turns the collected results into Markdown tables and CSV text, and writes such text to files.
 * The builders only read the results and return a string, so they can run in any order once the
 * measuring is done. They share a few small formatters, which print a dash where a figure is
 * missing, and the size classes in kDecades, which the real-mesh tables use for both their labels
 * and their bounds. In the CSV a missing figure is an empty field instead.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using A = Approach;

// The format must hold exactly one conversion, and one that takes a double. Text longer than 63
// characters is cut off by snprintf rather than written past the buffer.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// An unmeasured figure still holds the value 0.0, which would read as a perfect ratio; the dash
// keeps the two apart.
std::string Figure(const Measure& m, const char* format = "%.3f") {
  return m.measured ? Format(format, m.value) : "-";
}

// Negative seconds mark a time that was not taken. Four decimals keep the small meshes readable:
// 0.0000123 s prints as 0.0123.
std::string Millis(double seconds) { return seconds < 0.0 ? "-" : Format("%.4f", seconds * 1e3); }
// The same rule for totals over many files, where one decimal is enough: 1.23456 s prints as
// 1234.6.
std::string SumMillis(double seconds) { return seconds < 0.0 ? "-" : Format("%.1f", seconds * 1e3); }

// Lower bound of each size class of the real files; the last has none above.
constexpr std::int64_t kDecades[] = {1, 10, 100, 1000, 10000, 100000};

// The label shows the last size inside the class, one less than the next lower bound: index 2
// gives "100 to 999", and the last index gives "100000 and more".
std::string DecadeName(std::size_t i) {
  const std::int64_t low = kDecades[i];
  if (i + 1 == std::size(kDecades)) return std::to_string(low) + " and more";
  return std::to_string(low) + " to " + std::to_string(kDecades[i + 1] - 1);
}

// The order of the approach columns in the real-mesh CSV. Header and rows both walk this array, so
// a change here moves them together, and a reader of the CSV that counts columns has to follow.
constexpr A kFileApproaches[] = {A::kIsSingleBody, A::kDebug,     A::kStraight, A::kMeshopt,
                                 A::kAdmesh,       A::kCgal,      A::kReference};

}  // namespace

// A goal whose cases did not run shows "not run" and a dash. Met() alone would not tell it from a
// missed one, as it is false for both, so measured is asked first.
std::string GoalsMarkdown(const std::vector<Goal>& goals) {
  std::string md = "| goal | measured | limit | met |\n|---|---:|---:|:---:|\n";
  for (const Goal& g : goals) {
    const Measure& m = g.measure;
    md += "| " + g.what + " | " + (m.measured ? Format("%.3f", m.value) : "not run") + " | " +
          (g.atLeast ? "at least " : "at most ") + Format("%g", g.limit) + " | " +
          (m.measured ? (g.Met() ? "met" : "**missed**") : "-") + " |\n";
  }
  return md;
}

// Builds the real-mesh section from the per-file results: counts of the files, ratios by package
// and by size, the debug entry point against the plain one, and the sum against weld+join. The
// ratios come from SummarizeReal, called once for each row with that row's bounds.
std::string RealSuiteMarkdown(const Results& results) {
  const RealSuiteResults& suite = results.real;
  std::string md = "Files listed: " + std::to_string(suite.listed) + "; timed: " + std::to_string(suite.files.size()) +
                   "; not installed: " + std::to_string(suite.missing) + "; not a mesh the readers take: " +
                   std::to_string(suite.unreadable) + "; the same triangles as an earlier file: " +
                   std::to_string(suite.duplicates) + ".\n\n";

  // Ordered maps give the rows in order of name, whatever the order of the files in the list.
  std::map<std::string, int> formats;
  std::map<std::string, int> packages;
  for (const RealResult& r : suite.files) {
    ++formats[r.format];
    ++packages[r.package.empty() ? "(none)" : r.package];
  }
  md += "| format | files |\n|---|---:|\n";
  for (const auto& [f, n] : formats) md += "| " + f + " | " + std::to_string(n) + " |\n";
  md += "\n| package | files | warm ratio | cold ratio |\n|---|---:|---:|---:|\n";
  for (const auto& [p, n] : packages) {
    const RealSummary s = SummarizeReal(suite, 0, -1, p == "(none)" ? "" : p);
    md += "| " + p + " | " + std::to_string(n) + " | " + Figure(s.warmVsMeshopt) + " | " + Figure(s.coldVsFaster) +
          " |\n";
  }

  md += "\nBy size (triangles). Ratios are summed times, the library over meshopt+uf (warm) and over the "
        "faster of admesh and meshopt+uf on each file (cold); the shares count the files on which the "
        "library was the fastest of the three.\n\n"
        "| triangles | files | warm ratio | cold ratio | fastest warm | fastest cold | answers differ |\n"
        "|---|---:|---:|---:|---:|---:|---:|\n";
  // The shares are left as dashes when the caller says the class has no big files, or when it
  // holds no files at all; the other cells are filled in either way.
  auto row = [&md](const std::string& name, const RealSummary& s, bool shares) {
    auto share = [](const RealSummary& x, const Measure& m) { return x.files == 0 ? "-" : Figure(m, "%.2f"); };
    md += "| " + name + " | " + std::to_string(s.files) + " | " + Figure(s.warmVsMeshopt) + " | " +
          Figure(s.coldVsFaster) + " | " + (shares ? share(s, s.warmFastestShare) : "-") + " | " +
          (shares ? share(s, s.coldFastestShare) : "-") + " | " + std::to_string(s.disagreements) + " |\n";
  };
  // The classes are half open, so a file of 1,000 triangles counts in the class that starts there
  // and not in the one below. The last class passes -1, which SummarizeReal takes as no upper
  // bound.
  for (std::size_t i = 0; i < std::size(kDecades); ++i) {
    const std::int64_t high = i + 1 == std::size(kDecades) ? -1 : kDecades[i + 1];
    // The shares cover only files of 1,000 triangles or more, so the smaller classes have none to
    // show.
    row(DecadeName(i), SummarizeReal(suite, kDecades[i], high), kDecades[i] >= 1000);
  }
  row("all", SummarizeReal(suite, 0, -1), true);

  // IsSingleBodyDebug against IsSingleBody, warm, by size: on a file with an
  // empty report as a ratio, on one with unreached triangles as the extra
  // time over the floor of the report's text.
  md += "\nIsSingleBodyDebug by size (triangles), warm: with an empty report IsSingleBodyDebug / IsSingleBody, "
        "with unreached triangles (IsSingleBodyDebug - IsSingleBody) / the format floor of their report; the "
        "median and the highest over the files, and how many are above 1.2.\n\n"
        "| triangles | empty: files | median | highest | above 1.2 | unreached: files | median | highest | "
        "above 1.2 |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (std::size_t i = 0; i < std::size(kDecades); ++i) {
    const std::int64_t low = kDecades[i];
    const std::int64_t high = i + 1 == std::size(kDecades) ? -1 : kDecades[i + 1];
    std::vector<double> empty, report;
    for (const RealResult& r : suite.files) {
      // The same half-open bounds as in the table above, applied by hand because these figures
      // need the timings of single files.
      if (r.tri3s < low || (high >= 0 && r.tri3s >= high)) continue;
      const FileTiming* debug = r.Timing(A::kDebug);
      const FileTiming* plain = r.Timing(A::kIsSingleBody);
      // Both timings are needed, and the plain one must be above zero because it is the divisor
      // below.
      if (debug == nullptr || plain == nullptr || debug->warm < 0.0 || plain->warm <= 0.0) continue;
      if (r.unreached == 0) {
        empty.push_back(debug->warm / plain->warm);
      } else if (r.formatFloor > 0.0) {
        // With 3 ms for the debug call, 2 ms for the plain one and a floor of 0.8 ms, the figure
        // is 1 / 0.8 = 1.25, which counts as above 1.2. A file without a positive floor is in
        // neither group.
        report.push_back((debug->warm - plain->warm) / r.formatFloor);
      }
    }
    // Gives four cells for either group. The early return keeps the columns in line when a class
    // has no files, and keeps max_element from being read on an empty vector.
    auto cells = [](const std::vector<double>& v) {
      if (v.empty()) return std::string("0 | - | - | -");
      const double highest = *std::max_element(v.begin(), v.end());
      const auto over = std::count_if(v.begin(), v.end(), [](double x) { return x > 1.2; });
      return std::to_string(v.size()) + " | " + Format("%.2f", Median(v)) + " | " + Format("%.2f", highest) +
             " | " + std::to_string(over);
    };
    md += "| " + DecadeName(i) + " | " + cells(empty) + " | " + cells(report) + " |\n";
  }

  double lib = 0.0, straight = 0.0;
  for (const RealResult& r : suite.files) {
    const FileTiming* l = r.Timing(A::kIsSingleBody);
    const FileTiming* w = r.Timing(A::kStraight);
    // A file enters both sums or neither; otherwise the ratio would compare times over different
    // sets of files.
    if (l == nullptr || w == nullptr || l->warm < 0.0 || w->warm < 0.0) continue;
    lib += l->warm;
    straight += w->warm;
  }
  if (straight > 0.0) {
    md += "\nSummed warm over the suite, IsSingleBody / weld+join: " + Format("%.3f", lib / straight) + ".\n";
  }
  return md;
}

// One row for each torus or sphere kind and each size in decades. A row needs the result for
// IsSingleBody and is skipped without it, while a missing peer only leaves dashes in its own
// cells.
std::string DecadesMarkdown(const Sizes& s, const Results& results) {
  std::string md =
      "| mesh | triangles | IsSingleBody warm ms | meshopt+uf warm ms | admesh warm ms | warm ratio to meshopt+uf "
      "| IsSingleBody cold ms | meshopt+uf cold ms | admesh cold ms |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  const CaseResults& c = results.cases;
  for (MeshKind kind : {MeshKind::kTorus, MeshKind::kTorusShuffled, MeshKind::kSphere, MeshKind::kSphereShuffled}) {
    for (std::int64_t n : s.decades) {
      const CaseResult* lib = c.Find(A::kIsSingleBody, kind, n);
      const CaseResult* meshopt = c.Find(A::kMeshopt, kind, n);
      const CaseResult* admesh = c.Find(A::kAdmesh, kind, n);
      if (lib == nullptr) continue;
      // A dash comes from a case that was not found as well as from one whose time is negative,
      // the latter through Millis.
      auto warm = [](const CaseResult* r) { return r ? Millis(r->seconds) : "-"; };
      auto cold = [](const CaseResult* r) { return r ? Millis(r->coldSeconds) : "-"; };
      const std::string ratio = meshopt ? Format("%.3f", lib->seconds / meshopt->seconds) : "-";
      md += "| " + std::string(KindName(kind)) + " | " + std::to_string(n) + " | " + warm(lib) + " | " +
            warm(meshopt) + " | " + warm(admesh) + " | " + ratio + " | " + cold(lib) + " | " + cold(meshopt) +
            " | " + cold(admesh) + " |\n";
    }
  }
  return md;
}

// One row per entry of results.kernel, in the order they were measured in; with no entries the
// table is only its header.
std::string KernelMarkdown(const Results& results) {
  std::string md = "| approach | calls | triangles | user s | system s | kernel share | page faults per call |\n"
                   "|---|---:|---:|---:|---:|---:|---:|\n";
  for (const KernelShare& k : results.kernel) {
    md += "| " + std::string(ApproachName(k.approach)) + " | " + std::to_string(k.calls) + " | " +
          std::to_string(k.tri3s) + " | " + Format("%.3f", k.userSeconds) + " | " +
          Format("%.3f", k.systemSeconds) + " | " + Format("%.3f", k.Share()) + " | " +
          Format("%.1f", k.minorFaults) + " |\n";
  }
  return md;
}

// Builds the section on the command-line tool. After the early return for a run without it, each
// group of commands shares one file label, so their rows can be read against each other, and the
// sentences on throughput follow from the same figures as the rows.
std::string ToolMarkdown(const Results& results) {
  const ToolResults& t = results.tool;
  if (!t.ran) return "Not run (`qstlgeo_bench` without `--tool-dir`).\n";
  std::string md =
      "Each command is a child process on every core, timed from its spawn to its exit; user and system time "
      "and the peak resident set come from `wait4`. `admesh` is ADMesh's own program with the checks that give "
      "its count of parts (`--exact --normal-directions`). Figures are medians of the runs, which take the "
      "commands in turn.\n\n"
      "| file | command | runs | wall ms | user ms | system ms | peak resident MB |\n"
      "|---|---|---:|---:|---:|---:|---:|\n";
  // An unmeasured command keeps its row, with 0 runs and dashes, so that it is seen to be absent.
  // Times are held in seconds and memory in bytes; a megabyte here is 1,000,000 bytes, so
  // 52,400,000 prints as 52.4.
  auto row = [&md](const std::string& file, const std::string& command, const ProcessFigures& f) {
    if (!f.Measured()) {
      md += "| " + file + " | " + command + " | 0 | - | - | - | - |\n";
      return;
    }
    md += "| " + file + " | " + command + " | " + std::to_string(f.runs) + " | " + Format("%.2f", f.wall * 1e3) +
          " | " + Format("%.2f", f.user * 1e3) + " | " + Format("%.2f", f.system * 1e3) + " | " +
          Format("%.1f", f.residentBytes / 1e6) + " |\n";
  };
  const std::string big = "closed torus, " + std::to_string(t.bigTri3s) + " triangles, binary STL";
  row(big, "`stlgeoutils check`", t.bigCheck);
  row(big, "`stlgeoutils check --bodies`", t.bigBodies);
  row(big, "`admesh --exact --normal-directions`", t.bigAdmesh);
  const std::string tiny = "cube, " + std::to_string(t.tinyTri3s) + " triangles, binary STL";
  row(tiny, "`stlgeoutils check`", t.tinyCheck);
  row(tiny, "`admesh --exact --normal-directions`", t.tinyAdmesh);
  const std::string many = std::to_string(t.manyFiles) + " real STL files (" + std::to_string(t.manyCopies) +
                           " copies of the suite's STL files, " + Format("%.0f", t.manyBytes / 1e6) + " MB)";
  const std::string threads = std::to_string(t.manyJobsThreads);
  row(many, "`stlgeoutils check --json -j " + threads + "`", t.manyJobs);
  row(many, "`xargs -n 100 -P " + threads + " stlgeoutils check --json`", t.manyXargs);
  row(many, "`stlgeoutils check -j " + threads + " --output rows.jsonl DIR`", t.manyOutput);
  row(many, "`stlgeoutils check -j 1 --output rows.jsonl DIR`", t.manyOutputOne);
  const std::string ones = std::to_string(t.oneTri3Files) + " one-triangle binary STL files";
  row(ones, "`stlgeoutils check -j 8`", t.oneTri3Jobs8);
  row(ones, "`stlgeoutils check -j 1`", t.oneTri3Jobs1);
  // Both wall times are divisors, so the sentence appears only when both commands were measured.
  // 2,000 files in 4 s give 500 files/s.
  if (t.manyJobs.Measured() && t.manyXargs.Measured()) {
    md += "\nThroughput over the " + std::to_string(t.manyFiles) + " files: " +
          Format("%.0f", t.manyFiles / t.manyJobs.wall) + " files/s with `-j " + threads + "`, " +
          Format("%.0f", t.manyFiles / t.manyXargs.wall) + " files/s with `xargs -P " + threads + "`.\n";
  }
  // The last figure is how many times faster the parallel run is: 12 s with one job against 3 s
  // with several prints as 4.0 x.
  if (t.manyOutput.Measured() && t.manyOutputOne.Measured()) {
    md += "\nThe batch run (rows to a file, on worker processes): " +
          Format("%.0f", t.manyFiles / t.manyOutput.wall) + " files/s with `-j " + threads + " --output`, " +
          Format("%.0f", t.manyFiles / t.manyOutputOne.wall) + " files/s with `-j 1 --output` (" +
          Format("%.1f", t.manyOutputOne.wall / t.manyOutput.wall) + " x).\n";
  }

  // This part has no guard of its own: a total that was not taken reaches SumMillis as a negative
  // number and prints as a dash.
  md += "\nThe real-mesh suite, one process per file and command (" + std::to_string(t.suiteRuns) +
        " runs each, the per-file medians summed): " + std::to_string(t.suiteFiles) + " files, " +
        std::to_string(t.suiteConverted) + " of them written as binary STL from their own format (the others are "
        "the suite's STL files as shipped); " + std::to_string(t.suiteLeftOut) +
        " left out because a command failed on them.\n\n"
        "| command | summed wall ms | summed user + system ms |\n|---|---:|---:|\n";
  md += "| `stlgeoutils check` | " + SumMillis(t.suiteCheck) + " | " + SumMillis(t.suiteCheckCpu) + " |\n";
  md += "| `stlgeoutils check --bodies` | " + SumMillis(t.suiteBodies) + " | - |\n";
  md += "| `admesh --exact --normal-directions` | " + SumMillis(t.suiteAdmesh) + " | " + SumMillis(t.suiteAdmeshCpu) +
        " |\n";
  // An empty file name means there are no Python figures, and the paragraph is left out.
  if (!t.pythonFile.empty()) {
    md += "\nThe Python module on the suite's largest file, `" + t.pythonFile + "` (" +
          std::to_string(t.pythonTri3s) + " triangles, read as a soup), in one process, the medians of rounds "
          "that take the two in turn: `is_single_body()` " +
          Format("%.2f", t.pythonSingle * 1e3) + " ms, `bodies()` " + Format("%.2f", t.pythonBodies * 1e3) +
          " ms.\n";
  }
  return md;
}

// Lists the generated cases in the order the results keep, after a sentence on how much repeated
// timings of one case differ. That sentence helps to judge whether a small difference between two
// rows means anything.
std::string CasesMarkdown(const Results& results) {
  // The noise of this run: how far apart the rounds of each repeated case
  // fell.
  std::vector<double> spreads;
  for (const std::string& key : results.cases.Order()) {
    const CaseResult& r = results.cases.At(key);
    // Cases with fewer than three samples are left out of the noise figure, so a run without
    // repeated rounds prints no such sentence.
    if (r.samples.size() < 3) continue;
    const auto [low, high] = std::minmax_element(r.samples.begin(), r.samples.end());
    // The spread is relative to the fastest round: 2.0 ms and 2.3 ms give 0.15, printed as 15 %. A
    // fastest time of zero is skipped, as it is the divisor.
    if (*low > 0.0) spreads.push_back(*high / *low - 1.0);
  }
  std::string md;
  if (!spreads.empty()) {
    // Sorting makes the indices below the median and the 90th percentile: of 20 spreads they are
    // 10 and 18. Both stay below the size, even for a single spread.
    std::sort(spreads.begin(), spreads.end());
    md += "Noise: over the " + std::to_string(spreads.size()) +
          " cases timed in rounds, the slowest round was slower than the fastest by " +
          Format("%.0f", 100.0 * spreads[spreads.size() / 2]) + " % in the median case and by " +
          Format("%.0f", 100.0 * spreads[spreads.size() * 9 / 10]) + " % at the 90th percentile.\n\n";
  }
  md +=
      "| mesh | triangles | approach | warm ms per call | ns/triangle | cold ms | peak heap bytes/triangle | "
      "cold peak resident bytes/triangle | answer |\n"
      "|---|---:|---|---:|---:|---:|---:|---:|:---:|\n";
  for (const std::string& key : results.cases.Order()) {
    const CaseResult& r = results.cases.At(key);
    // A case that is registered but did not finish has no figures to print.
    if (!r.done) continue;
    md += "| " + std::string(KindName(r.mesh.kind)) + " | " + std::to_string(r.mesh.tri3s) + " | " +
          ApproachName(r.approach) + " | " + Millis(r.seconds) + " | " + Format("%.1f", r.NsPerTri3()) + " | " +
          Millis(r.coldSeconds) + " | " + Format("%.1f", r.BytesPerTri3()) + " | " +
          (r.coldResidentBytes < 0.0 ? "-" : Format("%.1f", r.ResidentBytesPerTri3())) + " | " +
          (r.answer ? "1" : "0") + " |\n";
  }
  return md;
}

// The same cases as in CasesMarkdown, for programs to read: times stay in seconds with nine
// significant digits instead of rounded milliseconds, and a cold figure that was not taken is an
// empty field, which a parser can tell from a zero.
std::string CasesCsv(const Results& results) {
  std::string csv =
      "mesh,triangles,approach,seconds,ns_per_triangle,cold_seconds,peak_bytes_per_triangle,"
      "cold_resident_bytes_per_triangle,answer\n";
  for (const std::string& key : results.cases.Order()) {
    const CaseResult& r = results.cases.At(key);
    if (!r.done) continue;
    csv += std::string(KindName(r.mesh.kind)) + "," + std::to_string(r.mesh.tri3s) + "," +
           ApproachName(r.approach) + "," + Format("%.9g", r.seconds) + "," + Format("%.4g", r.NsPerTri3()) + "," +
           (r.coldSeconds < 0.0 ? "" : Format("%.9g", r.coldSeconds)) + "," +
           Format("%.4g", r.BytesPerTri3()) +
           "," + (r.coldResidentBytes < 0.0 ? "" : Format("%.4g", r.ResidentBytesPerTri3())) + "," +
           (r.answer ? "1" : "0") + "\n";
  }
  return csv;
}

// One line per timed real file. The fixed columns come first, then warm time, cold time and answer
// for each entry of kFileApproaches.
std::string RealCsv(const Results& results) {
  std::string csv = "package,path,format,triangles,unreached,format_floor_s";
  for (A a : kFileApproaches) {
    const std::string name = ApproachName(a);
    csv += "," + name + "_warm_s," + name + "_cold_s," + name + "_answer";
  }
  csv += "\n";
  for (const RealResult& r : results.real.files) {
    // The path is quoted so that a comma in it does not start a new field.
    csv += r.package + ",\"" + r.path + "\"," + r.format + "," + std::to_string(r.tri3s) + "," +
           std::to_string(r.unreached) + "," + (r.formatFloor < 0.0 ? "" : Format("%.9g", r.formatFloor));
    for (A a : kFileApproaches) {
      const FileTiming* t = r.Timing(a);
      if (t == nullptr) {
        // Each field brings its own leading comma, so three commas are three empty fields and the
        // columns after them stay in place.
        csv += ",,,";
        continue;
      }
      csv += "," + (t->warm < 0.0 ? "" : Format("%.9g", t->warm)) + "," +
             (t->cold < 0.0 ? "" : Format("%.9g", t->cold)) + "," + (t->answer ? "1" : "0");
    }
    csv += "\n";
  }
  return csv;
}

// An empty path means that the output was not asked for. A file that cannot be opened is reported
// on stderr and passed over, so the other outputs are still written; an existing file is replaced.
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
