// Goals: the ratios the benchmark is held to, computed from one run's results.
#ifndef QSTLGEO_BENCH_GOALS_H
#define QSTLGEO_BENCH_GOALS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Cases.h"
#include "Results.h"

struct Measure {
  bool measured = false;  // false: a case it needs did not run
  double value = 0.0;
};

struct Goal {
  std::string what;
  Measure measure;
  double limit = 0.0;
  bool atLeast = false;  // the figure must reach the limit rather than stay under it

  bool Met() const { return measure.measured && (atLeast ? measure.value >= limit : measure.value <= limit); }
};

// The real-mesh suite's figures over a set of its files.
struct RealSummary {
  int files = 0;
  int bigFiles = 0;                    // of 1,000 triangles or more
  Measure warmVsMeshopt;               // summed warm time, the library over meshopt+uf
  Measure coldVsFaster;                // summed cold time, over the faster peer of each file
  Measure warmFastestShare;            // of the big files: the library fastest of the three, warm
  Measure coldFastestShare;            // the same cold
  int disagreements = 0;               // files on which a peer answered otherwise
};

// `lowest` <= triangles < `highest`; a negative `highest` has no bound. A
// non-empty `package` takes that package's files alone.
RealSummary SummarizeReal(const RealSuiteResults& suite, std::int64_t lowest, std::int64_t highest,
                          const std::string& package = "");

std::vector<Goal> Goals(const Sizes& s, const Results& results);

// Wrong answers: the library's entry points or the ordered maps on a
// generated mesh whose answer is known, and the library against the ordered
// maps on a real file. One line each; none when all agree.
std::vector<std::string> WrongAnswers(const Results& results);

#endif  // QSTLGEO_BENCH_GOALS_H
