// stlgeoutils: checks mesh files for a single body with the library.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "readers/MeshData.h"
#include "stlgeoutils/CheckFile.h"
#include "stlgeoutils/DebugEcho.h"
#include "stlgeoutils/Output.h"

namespace {

constexpr int kAllSingle = 0;
constexpr int kNotSingle = 1;
constexpr int kError = 2;

struct Options {
  std::vector<std::string> files;
  std::string report;
  bool json = false;
  bool verbose = false;
  bool mergePositions = false;
};

constexpr const char* kCheckFooter = R"text(Formats are told apart by content; the extension is only a hint.
  STL     binary (a header that starts with "solid" is still binary when the
          size is 84 + 50 x count) and ASCII (any line ends, several solids).
  OBJ     v and f lines; corners v, v/vt, v//vn, v/vt/vn, 1-based or negative
          (relative); polygons are split into a fan (c0, ci, ci+1).
  OFF     [ST][C][N]OFF, counts, vertex lines, face lines "n i0 ... ";
          0-based; extra values (colours, normals) are skipped.
  PLY     ascii, binary_little_endian, binary_big_endian; vertex x y z of any
          scalar type; face list vertex_indices of any integer types.

STL files go to IsSingleBody as nine doubles per triangle (float32 values
widened exactly). OBJ, OFF and PLY go to IsSingleBodyQuick with the file's own
vertex indices, so two vertices at one position stay two nodes; with
--merge-positions (and with --report, which needs positions) they go as a
soup instead, and equal positions merge.

Output, one line per file:
  FILE: single body, T triangles (MS ms)
  FILE: not a single body: B bodies, T triangles, U not reached from the
        first, largest body L (MS ms)
T counts triangles as read, "(D distinct)" follows when repeats merged; B, U
and L count distinct triangles; MS is the library call alone. With --json,
one object per line: path, format, triangles, distinct_triangles,
single_body, bodies, largest_body, unreached, seconds, call[, report or
report_error]; a file that cannot be read gives {"path", "error"}.

FILE "-" reads standard input to its end. Only regular files are opened:
a FIFO, socket or device is refused at once, without waiting on it.

Paths: text output shows a path that holds a control character (or starts
with ') in single quotes with C escapes (\n \t \r \\ \' \xNN), so one file
is one line. JSON strings are lossless: valid UTF-8 as it is, each byte
outside valid UTF-8 as "\udcNN" (U+DC00 + the byte, as Python's
surrogateescape decodes it).

--report OUT writes the triangles the first one does not reach, as the ASCII
STL solid "UnConnectedTri3s" (empty for a single body). With several files
the N-th file's report is OUT with ".N" before its extension: out.1.stl,
out.2.stl, ... (N counts every FILE given, from 1). A report path that is
one of the input files (the same file, or where a later input will be) is
refused before anything is read or written; a report path that is not a
regular file is refused. A report is announced only once it is found
complete; otherwise an error names it (JSON: "report_error").

Errors go to stderr as "stlgeoutils: FILE: what is wrong"; the other files
are still checked and no report is written for a file that failed. Output
that cannot be written (a full disk, a closed pipe) ends the run with
"stlgeoutils: write error: REASON".

Exit status: 0 every file is a single body; 1 some file is not; 2 a usage
error, a file that could not be read or checked, a report that was not
written whole, or a write error.)text";

// A write to stdout that failed: the run ends there, since every later line
// would be lost the same way.
class WriteError : public std::runtime_error {
 public:
  explicit WriteError(int error) : std::runtime_error(std::strerror(error != 0 ? error : EIO)) {}
};

void PrintLine(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF) {
    throw WriteError(errno);
  }
}

void FlushStdout() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw WriteError(errno);
}

void PrintError(const std::string& line) { std::fprintf(stderr, "stlgeoutils: %s\n", line.c_str()); }

std::unique_ptr<stlgeo::DebugEcho> StartEcho() {
  std::unique_ptr<stlgeo::DebugEcho> echo;
  try {
    echo = std::make_unique<stlgeo::DebugEcho>();
  } catch (const std::system_error&) {
    // No listener thread: the run goes on without the messages.
  }
  if (!echo || !echo->Bound()) {
    std::fprintf(stderr, "stlgeoutils: cannot listen on the debug channel\n");
    echo.reset();
  }
  return echo;
}

int Check(const Options& options) {
  std::vector<std::string> reports;
  if (!options.report.empty()) {
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      reports.push_back(stlgeo::ReportPathFor(options.report, i + 1, options.files.size()));
    }
  }
  try {
    stlgeo::RefuseReportsOverInputs(options.files, reports);
  } catch (const stlgeo::ReadError& e) {
    PrintError(stlgeo::ErrorLine(e));
    return kError;
  }
  std::unique_ptr<stlgeo::DebugEcho> echo;
  if (options.verbose) echo = StartEcho();
  int status = kAllSingle;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& path = options.files[i];
    stlgeo::CheckOptions check;
    check.mergePositions = options.mergePositions;
    if (!reports.empty()) check.reportPath = reports[i];
    std::optional<stlgeo::ReadError> error;
    try {
      const stlgeo::CheckResult result = stlgeo::CheckFile(path, check);
      if (echo) echo->Flush();
      PrintLine(options.json ? stlgeo::ResultJson(result) : stlgeo::ResultLine(result));
      if (!result.singleBody && status == kAllSingle) status = kNotSingle;
      if (result.reportError) {
        FlushStdout();
        PrintError(stlgeo::ErrorLine(*result.reportError));
        status = kError;
      }
    } catch (const stlgeo::ReadError& e) {
      error = e;
    } catch (const std::bad_alloc&) {
      error.emplace(path, "out of memory");
    } catch (const WriteError&) {
      throw;
    } catch (const std::exception& e) {
      error.emplace(path, e.what());
    }
    if (error) {
      if (echo) echo->Flush();
      FlushStdout();
      PrintError(stlgeo::ErrorLine(*error));
      if (options.json) PrintLine(stlgeo::ErrorJson(path, *error));
      status = kError;
    }
    FlushStdout();
  }
  return status;
}

// Output that did not all arrive is a failed run, whatever the files said.
int Finish(int status) {
  std::cout.flush();
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (failedBefore || !closed) {
    std::fprintf(stderr, "stlgeoutils: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    status = kError;
  }
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = kError;
  return status;
}

// The help and the version go out through std::cout, which shares
// stdout's buffer: a failed write shows there, with its reason still in errno.
template <class Print>
int PrintedBy(Print print) {
  errno = 0;
  const int status = print();
  std::cout.flush();
  if (std::ferror(stdout) || !std::cout) throw WriteError(errno);
  FlushStdout();
  return status;
}

int Run(int argc, char** argv) {
  CLI::App app{"Checks whether the triangles of mesh files form a single body: every "
               "triangle reachable from the first one across shared edges.",
               "stlgeoutils"};
  app.set_version_flag("--version", "stlgeoutils " STLGEOUTILS_VERSION);
  app.require_subcommand(1);
  app.footer("Run 'stlgeoutils check --help' for the formats, the output and the exit status.");

  Options options;
  CLI::App* check = app.add_subcommand("check", "Check mesh files (STL, OBJ, OFF, PLY) for a single body");
  check->add_option("FILE", options.files, "Mesh files to check")->required()->type_name("");
  check->add_flag("--json", options.json, "Print one JSON object per file");
  check->add_option("-r,--report", options.report,
                    "Write the triangles not reached from the first one to OUT (ASCII STL)")
      ->type_name("OUT");
  check->add_flag("-m,--merge-positions", options.mergePositions,
                  "Send OBJ, OFF and PLY meshes as a soup, so vertices at equal positions merge");
  check->add_flag("-v,--verbose", options.verbose, "Show the library's debug-channel messages on stderr");
  check->footer(kCheckFooter);

  try {
    app.parse(argc, argv);
    if (check->count("--report") != 0 && options.report.empty()) {
      throw CLI::ValidationError("--report", "needs a file name");
    }
  } catch (const CLI::CallForHelp& e) {
    return PrintedBy([&] { return app.exit(e); });
  } catch (const CLI::CallForAllHelp& e) {
    return PrintedBy([&] { return app.exit(e); });
  } catch (const CLI::CallForVersion& e) {
    return PrintedBy([&] { return app.exit(e); });
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "stlgeoutils: %s\nRun 'stlgeoutils --help' for usage.\n", e.what());
    return kError;
  }
  return Check(options);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away, or a file-size limit reached by stdout or by a
  // report, is a failed write to report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int status = kError;
  try {
    status = Run(argc, argv);
  } catch (const WriteError& e) {
    std::fprintf(stderr, "stlgeoutils: write error: %s\n", e.what());
    std::fclose(stdout);  // already failed: said once is enough
    return kError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stlgeoutils: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "stlgeoutils: unexpected failure\n");
  }
  return Finish(status);
}
