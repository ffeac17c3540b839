// Report: one run's results and goals as Markdown tables (docs/performance.md
// is made from them) and as CSV, one line per generated case and one per
// real mesh file.
#ifndef QSTLGEO_BENCH_REPORT_H
#define QSTLGEO_BENCH_REPORT_H

#include <string>
#include <vector>

#include "Cases.h"
#include "Goals.h"
#include "Results.h"

std::string GoalsMarkdown(const std::vector<Goal>& goals);
std::string RealSuiteMarkdown(const Results& results);
std::string DecadesMarkdown(const Sizes& s, const Results& results);
std::string KernelMarkdown(const Results& results);
std::string ToolMarkdown(const Results& results);
std::string CasesMarkdown(const Results& results);

std::string CasesCsv(const Results& results);
std::string RealCsv(const Results& results);

// Writes the text to the path; an empty path writes nothing.
void WriteFile(const std::string& path, const std::string& text);

#endif  // QSTLGEO_BENCH_REPORT_H
