// The benchmark: every approach on the generated meshes and on the real-mesh
// suite, warm and cold, then the goal ratios.
//
//   qstlgeo_bench [--smoke] [--meshes=LIST] [--real-only] [--tool-dir=DIR]
//                 [--md=FILE] [--csv=FILE] [--real-csv=FILE]
//                 [Google Benchmark flags]
//   qstlgeo_bench --cold=APPROACH --mesh=case:NAME|file:PATH [--calls=N]
//                                                         (child mode)
//
// --smoke runs only the small meshes, one iteration each, and three real
// files (CI checks that the program runs, not how fast). --meshes names the
// list of real mesh files ("PACKAGE<TAB>PATH" lines, as scripts/bench.sh
// writes it); without it the real-mesh suite is left out. --real-only runs
// the real-mesh suite alone (for profiling on it). --tool-dir runs the
// command-line tool's section after the real-mesh suite, its files written
// in DIR (removed again after it; a few GB while it runs). --md writes the
// goal and result tables as Markdown, --csv one line per generated case,
// --real-csv one line per real file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Cases.h"
#include "FreshProcess.h"
#include "Goals.h"
#include "HeapCounter.h"
#include "RealMeshes.h"
#include "RealSuite.h"
#include "Report.h"
#include "Results.h"
#include "ToolSuite.h"

namespace {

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
  const std::string cold = TakeFlag(args, "--cold=");
  const std::string mesh = TakeFlag(args, "--mesh=");
  const std::string calls = TakeFlag(args, "--calls=");
  if (!cold.empty()) return RunChild(cold, mesh, calls);

  const bool smoke = !TakeFlag(args, "--smoke").empty();
  const std::string meshList = TakeFlag(args, "--meshes=");
  const bool realOnly = !TakeFlag(args, "--real-only").empty();
  const std::string toolDir = TakeFlag(args, "--tool-dir=");
  const std::string mdPath = TakeFlag(args, "--md=");
  const std::string csvPath = TakeFlag(args, "--csv=");
  const std::string realCsvPath = TakeFlag(args, "--real-csv=");
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  Results results;
  results.smoke = smoke;
  const Sizes sizes = MakeSizes(smoke);

  // The real-mesh suite first: its warm calls then run on a heap that only
  // the real files have shaped, as in an application that checks such
  // files, not one that the generated 4M meshes grew before.
  if (!meshList.empty()) {
    if (!RealMeshesBuiltIn()) {
      std::fprintf(stderr, "qstlgeo_bench: built without the mesh readers, the real-mesh suite is left out\n");
    } else {
      RunRealSuite(ReadMeshList(meshList), smoke, results);
    }
  }
  if (!toolDir.empty()) {
    if (!ToolSuiteBuiltIn()) {
      std::fprintf(stderr, "qstlgeo_bench: built without the tool, its section is left out\n");
    } else {
      RunToolSuite(toolDir, smoke, results);
    }
  }
  MeshCache cache;
  if (!realOnly) {
    RegisterGenerated(sizes, smoke, cache, results);
    CollectingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RunColdCases(sizes, smoke, results);
    MeasureKernelShare(sizes, smoke, results);
  }
  benchmark::Shutdown();

  const std::vector<Goal> goals = Goals(sizes, results);
  const std::string goalsMd = GoalsMarkdown(goals);
  const std::string realMd = RealSuiteMarkdown(results);
  const std::string decadesMd = DecadesMarkdown(sizes, results);
  const std::string kernelMd = KernelMarkdown(results);
  const std::string toolMd = ToolMarkdown(results);
  const std::string casesMd = CasesMarkdown(results);
  std::printf("\nEvery case:\n%s\nReal-mesh suite:\n%s\nGoals (%s):\n%s", casesMd.c_str(), realMd.c_str(),
              smoke ? "smoke run, small meshes only" : "one run", goalsMd.c_str());
  if (!HeapCounter::Available()) std::printf("\n(peak heap not measured: allocator not wrapped)\n");
  WriteFile(mdPath, "## Goals\n\n" + goalsMd + "\n## The tool, one process per file\n\n" + toolMd +
                        "\n## Real-mesh suite\n\n" + realMd +
                        "\n## Size decades, generated meshes\n\n" + decadesMd + "\n## Kernel time\n\n" + kernelMd +
                        "\n## Every case\n\n" + casesMd);
  WriteFile(csvPath, CasesCsv(results));
  WriteFile(realCsvPath, RealCsv(results));
  // A wrong answer fails the run, the smoke run in CI too: a fast wrong
  // answer is no result.
  const std::vector<std::string> wrong = WrongAnswers(results);
  for (const std::string& w : wrong) std::fprintf(stderr, "qstlgeo_bench: wrong answer: %s\n", w.c_str());
  return wrong.empty() ? 0 : 1;
}
