// stlgeoutils: checks mesh files for a single body with the library.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "readers/MeshData.h"
#include "stlgeoutils/Batch.h"
#include "stlgeoutils/CheckFile.h"
#include "stlgeoutils/CheckRow.h"
#include "stlgeoutils/DebugEcho.h"
#include "stlgeoutils/Output.h"
#include "stlgeoutils/ResultFile.h"
#include "stlgeoutils/Split.h"
#include "stlgeoutils/Workers.h"
#include "stlgeoutils/View.h"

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
  bool bodies = false;
  unsigned jobs = 1;
  std::string filesFrom;
  std::uint64_t shard = 0, shards = 0;  // shards 0: the whole run
  std::string output;
  bool resume = false;
  bool force = false;
  double timeout = 0;
  std::uint64_t maxMemory = 0;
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
  3MF     each <object> of type model with a <mesh> (build-item transforms
          are not applied: they change no connectivity).
  AMF     plain or zipped; each <object>, all its volumes together.
  glTF    .gltf (data: or side-car buffers, relative paths below the file
          only) and .glb; each mesh, its triangle primitives together, strips
          and fans expanded, points and lines skipped.
Text may end its lines in LF, CR LF or CR; UTF-16 and UTF-32 are refused.

STL files go to IsSingleBody as nine doubles per triangle (float32 values
widened exactly). The other formats go to IsSingleBodyQuick with the file's own
vertex indices, so two vertices at one position stay two nodes; with
--merge-positions (and with --report, which needs positions) they go as a
soup instead, and equal positions merge.

Output, one line per file, or per object of a 3MF, AMF or glTF file, named
"FILE [object 'NAME']" (or "FILE [object ID]" without a name):
  FILE: single body, T triangles (MS ms)
  FILE: not a single body: B bodies, T triangles, U not reached from the
        first, largest body L (MS ms)
T counts triangles as read, "(D distinct)" follows when repeats merged; B, U
and L count distinct triangles; MS is the library call alone. Hints may
follow: "; N non-manifold edges join all their triangles, where edge pairing
would not", and for the indexed formats "; vertices repeat positions:
--merge-positions would give B bodies". With --json, one object per line:
path[, object], format, triangles, distinct_triangles, single_body, bodies,
largest_body, unreached, open_edges, nonmanifold_edges, seconds, call[,
report or report_error][, body_list]; a file that cannot be read or checked
gives {"path", "error", "class"}, the class one of io, format, limit,
memory, timeout, crashed.

--bodies adds a line per body, largest first (ties to the earlier first
triangle):
  body R: T triangles from triangle F, box (X, Y, Z) to (X, Y, Z), area A,
  volume V (or "open"), O open edges, N non-manifold edges
F is the 1-based position in the file of the body's first triangle; a body
is closed when each of its edges has exactly two triangles. In JSON,
"body_list" holds objects of triangles, first_triangle, bbox, area, volume
(null when open), open_edges, nonmanifold_edges.

A directory FILE is walked recursively for .stl, .obj, .off, .ply, .3mf,
.amf, .gltf and .glb files (any case), in path order; a directory that
cannot be read is an error line of its own and the walk goes on. Several
files end with "N files, S single bodies, M not single, E errors" (not with
--json). --files-from LIST adds the paths of LIST, one a line as its bytes
("-": standard input); --shard I/N keeps the files whose path's FNV-1a hash
modulo N is I, so that the N shards hold every file once.

-j N checks N files at a time on N worker processes; the output stays in
input order. A check that crashes its worker is that file's error of class
"crashed", one past --timeout S seconds is killed ("timeout"), one past
--max-memory MB more data per worker (RLIMIT_DATA) is "memory"; a new
worker goes on with the rest. -j 1 with --timeout or --max-memory runs one
worker; --verbose checks in the tool itself, one file at a time.

--output OUT.jsonl or OUT.csv writes one row per file, or per object, to OUT
as each file is done (one write per file), instead of printing them: the
--json rows, those of a file of objects ending with "object_index" and
"objects"; CSV: path, object, object_index, objects, format, triangles,
distinct_triangles, single_body, bodies, largest_body, unreached,
open_edges, nonmanifold_edges, seconds, call, report, report_error, error,
class. The run ends with "N files (K done before), S single bodies, M not
single, E errors (CLASS n, ...), in T s". An existing OUT is refused;
--force replaces it, --resume skips the files whose rows are all there
(dropping a torn last line, or the rows of a file cut short) and appends
the rest: after kill -9, a rerun with --resume gives one row per file.
On a terminal, stderr shows the progress: files, rate, errors, time left.

FILE "-" reads standard input to its end. Only regular files are opened:
a FIFO, socket or device is refused at once, without waiting on it.

Paths: text output shows a path that holds a control character (C0, DEL
or C1; or that starts with ') in single quotes with C escapes (\n \t \r \\
\' \xNN), so one file is one line; object names are quoted alike. JSON
strings are lossless: valid UTF-8 as it is, each byte outside valid UTF-8
as "\udcNN" (U+DC00 + the byte, as Python's surrogateescape decodes it).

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
written whole, rows not written to --output, or a write error; with
--resume, the files done before count too.)text";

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
  } catch (const std::exception&) {
    // No listener (no thread, no memory for it): the run goes on without
    // the messages.
  }
  if (!echo || !echo->Bound()) {
    std::fprintf(stderr, "stlgeoutils: cannot listen on the debug channel\n");
    echo.reset();
  }
  return echo;
}

constexpr const char* kSplitFooter = R"text(Bodies are ranked as by check --bodies: largest first, ties to the body
whose first triangle comes first. Body N of some/where/STEM.EXT goes to
DIR/STEM.body-00N.stl (DIR is made when missing) as a binary STL of the
body's distinct triangles in file order, corners as first given, float32.

Output, one line per written file:
  DIR/STEM.body-001.stl: body 1 of FILE, T triangles
With --json, one object per written file: path, source, rank, triangles.

Each file is written under a temporary name beside it and renamed into
place when complete. An input is never written over; an existing file is
refused unless --force. Errors go to stderr as "stlgeoutils: PATH: what is
wrong" and the other files still go on.

Exit status: 0 every file was split; 2 a usage error, or a file that could
not be read or written.)text";

constexpr const char* kViewFooter = R"text(The page is one self-contained HTML file (three.js inside, nothing loaded
from the network): each body in its own colour, the triangles not reached
from the first outlined, and the body table of check --bodies beside it.
Drag to orbit, right-drag or shift-drag to pan, wheel to zoom; click a row
to see that body alone and framed, again (or "Show all bodies") for all.

For scripts: the page's <table id="bodies"> has one row per body (rank,
triangles, first triangle, box, area, volume, open and non-manifold edges);
document.body.dataset.bodies holds the count, and dataset.rendered is "1"
once the first frame is drawn.

Output: "OUT.html: FILE, B bodies, T triangles, N MB". The page is written
under a temporary name and renamed into place; the input is never written
over, an existing page only with --force. -o - is a usage error: the page is
always a file (./- names one called "-").

Exit status: 0 the page was written; 2 a usage error, or a file that could
not be read or written.)text";

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The counts of a run, for its exit status and its summary.
struct Tally {
  std::size_t single = 0, notSingle = 0, errors = 0, doneBefore = 0;
  std::array<std::size_t, stlgeo::kErrorClasses.size()> byClass{};
  int status = kAllSingle;

  void File(bool allSingle, std::optional<stlgeo::ErrorClass> error) {
    if (error) {
      ++errors;
      ++byClass[static_cast<std::size_t>(*error)];
      status = kError;
      return;
    }
    ++(allSingle ? single : notSingle);
    if (!allSingle && status == kAllSingle) status = kNotSingle;
  }
  std::size_t Files() const { return single + notSingle + errors; }
};

// "N files, S single bodies, M not single, E errors (CLASS n, ...), in T s":
// the end of a run that writes its rows to a file.
std::string BatchSummary(const Tally& tally, double seconds) {
  std::string line = Counted(tally.Files(), "file", "files");
  if (tally.doneBefore != 0) line += " (" + std::to_string(tally.doneBefore) + " done before)";
  line += ", " + Counted(tally.single, "single body", "single bodies") + ", " + std::to_string(tally.notSingle) +
          " not single, " + Counted(tally.errors, "error", "errors");
  if (tally.errors != 0) {
    std::string classes;
    for (const stlgeo::ErrorClass kind : stlgeo::kErrorClasses) {
      const std::size_t n = tally.byClass[static_cast<std::size_t>(kind)];
      if (n == 0) continue;
      classes += (classes.empty() ? "" : ", ") + std::string(stlgeo::ErrorClassName(kind)) + " " + std::to_string(n);
    }
    line += " (" + classes + ")";
  }
  char time[32];
  std::snprintf(time, sizeof time, ", in %.2f s", seconds);
  return line + time;
}

int Check(const Options& given) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<stlgeo::ReadError> walkErrors;
  Options options = given;
  std::vector<std::string> args = given.files;
  if (!given.filesFrom.empty()) {
    try {
      const std::vector<std::string> listed = stlgeo::ReadManifest(given.filesFrom);
      args.insert(args.end(), listed.begin(), listed.end());
    } catch (const stlgeo::ReadError& e) {
      PrintError(stlgeo::ErrorLine(e));
      return kError;
    }
  }
  options.files = stlgeo::ExpandInputs(args, walkErrors);
  std::vector<std::string> reports;
  if (!options.report.empty()) {
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      reports.push_back(stlgeo::ReportPathFor(options.report, i + 1, options.files.size()));
    }
  }
  // The files of this run: those of its shard, less those done before.
  std::vector<std::size_t> todo;
  todo.reserve(options.files.size());
  const auto inShard = [&](const std::string& path) {
    return options.shards == 0 || stlgeo::ShardOf(path, options.shards) == options.shard;
  };
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    if (inShard(options.files[i])) todo.push_back(i);
  }
  walkErrors.erase(std::remove_if(walkErrors.begin(), walkErrors.end(),
                                  [&](const stlgeo::ReadError& e) { return !inShard(e.Name()); }),
                   walkErrors.end());
  // What no report or row file may be, taken once: the numbered reports of
  // each file's objects are checked against it too.
  std::optional<stlgeo::InputFiles> inputs;
  if (!reports.empty() || !options.output.empty()) {
    inputs.emplace(options.files);
    try {
      inputs->RefuseReports(reports);
    } catch (const stlgeo::ReadError& e) {
      PrintError(stlgeo::ErrorLine(e));
      return kError;
    }
    try {
      if (!options.output.empty()) inputs->RefuseReports({options.output});
    } catch (const stlgeo::ReadError& e) {
      const std::string why = e.Detail().substr(e.Detail().find(": ") + 2);
      PrintError(stlgeo::TextPath(e.Name()) + ": cannot write the rows: " + why);
      return kError;
    }
  }
  Tally tally;
  std::unique_ptr<stlgeo::ResultFile> rows;
  if (!options.output.empty()) {
    try {
      const auto mode = options.resume  ? stlgeo::ResultFile::Mode::Resume
                        : options.force ? stlgeo::ResultFile::Mode::Replace
                                        : stlgeo::ResultFile::Mode::Create;
      rows = std::make_unique<stlgeo::ResultFile>(options.output, *stlgeo::RowFormatOf(options.output), mode);
    } catch (const stlgeo::ReadError& e) {
      PrintError(stlgeo::ErrorLine(e));
      return kError;
    }
    if (rows->Dropped() != 0) {
      PrintError(stlgeo::TextPath(options.output) + ": " + Counted(rows->Dropped(), "row", "rows") +
                 " cut short or of a file cut short, dropped: those files are checked again");
    }
    if (!rows->Done().empty()) {
      const auto& done = rows->Done();
      const auto skip = [&](const std::string& path) {
        const auto it = done.find(path);
        if (it == done.end()) return false;
        tally.File(it->second.allSingle, it->second.error);
        ++tally.doneBefore;
        return true;
      };
      todo.erase(std::remove_if(todo.begin(), todo.end(), [&](std::size_t i) { return skip(options.files[i]); }),
                 todo.end());
      walkErrors.erase(std::remove_if(walkErrors.begin(), walkErrors.end(),
                                      [&](const stlgeo::ReadError& e) { return skip(e.Name()); }),
                       walkErrors.end());
    }
  }
  stlgeo::ReportShape shape;
  shape.csv = rows && rows->Format() == stlgeo::RowFormat::Csv;
  shape.objectFields = rows != nullptr;
  shape.textOnly = !rows && !options.json;
  const auto checkOptions = [&](std::size_t i) {
    stlgeo::CheckOptions check;
    check.mergePositions = options.mergePositions;
    if (options.bodies) check.detail = stlgeo::BodyDetail::Table;
    if (!reports.empty()) check.reportPath = reports[i];
    if (inputs) check.inputs = &*inputs;
    return check;
  };
  stlgeo::Progress progress(todo.size() + walkErrors.size());
  std::unique_ptr<stlgeo::DebugEcho> echo;
  // What one file's report puts out: its rows to the row file, or its
  // lines or JSON to stdout; errors to stderr.
  const auto put = [&](const std::string& path, const stlgeo::FileReport& report) {
    progress.Clear();
    if (echo) echo->Flush();
    if (rows) {
      rows->Append(report.rows.rows);
      if (report.rows.error) PrintError(report.errorLine);
    } else if (report.rows.error) {
      FlushStdout();
      PrintError(report.errorLine);
      if (options.json) PrintLine(report.rows.rows.front());
    } else {
      const std::size_t objects = shape.textOnly ? report.text.size() : report.rows.rows.size();
      for (std::size_t k = 0; k < objects; ++k) {
        if (options.json) {
          PrintLine(report.rows.rows[k]);
        } else {
          const std::string& text = report.text[k];
          errno = 0;
          if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw WriteError(errno);
        }
        if (k < report.reportErrors.size() && !report.reportErrors[k].empty()) {
          FlushStdout();
          PrintError(report.reportErrors[k]);
          tally.status = kError;
        }
      }
    }
    if (rows) {
      for (const std::string& line : report.reportErrors) {
        if (line.empty()) continue;
        PrintError(line);
        tally.status = kError;
      }
    }
    tally.File(report.allSingle, report.rows.error);
    FlushStdout();
    progress.Show(tally.Files() - tally.doneBefore, tally.errors, path);
  };
  try {
    for (const stlgeo::ReadError& e : walkErrors) put(e.Name(), stlgeo::FailedReport(e.Name(), e, shape));
    // The debug channel carries no file name and is the tool's own: with
    // messages shown, one file at a time here. A time or memory limit needs
    // a worker to enforce it on.
    const bool limited = options.timeout > 0 || options.maxMemory > 0;
    const auto pathAt = [&](std::size_t k) { return options.files[todo[k]]; };
    std::optional<stlgeo::WorkerPool> pool;
    if (!options.verbose && !todo.empty() && (options.jobs > 1 || limited)) {
      stlgeo::WorkerLimits limits;
      limits.timeout = options.timeout;
      limits.maxMemoryMb = options.maxMemory;
      try {
        pool.emplace(static_cast<unsigned>(std::min<std::size_t>(options.jobs, todo.size())), limits,
                     [&](std::size_t k) { return stlgeo::CheckReport(pathAt(k), checkOptions(todo[k]), shape); },
                     [&](std::size_t k, const stlgeo::ReadError& e) { return stlgeo::FailedReport(pathAt(k), e, shape); },
                     pathAt);
      } catch (const std::runtime_error& e) {
        // No process to be had: the checks run here, unless they need a
        // worker to stop them.
        if (limited) throw;
      }
    }
    if (!pool) {
      if (options.verbose) echo = StartEcho();
      for (const std::size_t i : todo) put(options.files[i], stlgeo::CheckReport(options.files[i], checkOptions(i), shape));
    } else {
      // Rows go to their file as they come; stdout keeps input order, with
      // files checked ahead of the one printed next (no more than 64 a
      // worker, so that a slow file holds back a bounded pile of results).
      const std::size_t ahead = 64 * std::size_t{std::max(options.jobs, 1u)};
      std::map<std::size_t, stlgeo::FileReport> waiting;
      std::size_t next = 0, printed = 0;
      stlgeo::WorkerPool::Done done;
      while (printed < todo.size()) {
        while (next < todo.size() && pool->CanTake() && (rows || next < printed + ahead)) pool->Give(next++);
        done.clear();
        // On a terminal the progress line moves on while a long file is
        // checked, its rate and time left with it.
        pool->Wait(done, progress.Shown() ? std::chrono::milliseconds(500) : std::chrono::milliseconds(0));
        if (done.empty()) progress.Again();
        for (auto& [k, report] : done) {
          if (rows) {
            put(pathAt(k), report);
            ++printed;
          } else {
            waiting.emplace(k, std::move(report));
          }
        }
        for (auto it = waiting.begin(); it != waiting.end() && it->first == printed; it = waiting.erase(it)) {
          put(pathAt(printed), it->second);
          ++printed;
        }
      }
    }
    if (rows) rows->Sync();
  } catch (const stlgeo::ReadError& e) {
    // The row file could not be written: the run stops there.
    progress.Clear();
    FlushStdout();
    PrintError(stlgeo::ErrorLine(e));
    return kError;
  }
  progress.Clear();
  if (rows) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    PrintLine(BatchSummary(tally, seconds));
  } else if (!options.json && tally.Files() > 1) {
    PrintLine(Counted(tally.Files(), "file", "files") + ", " + Counted(tally.single, "single body", "single bodies") +
              ", " + std::to_string(tally.notSingle) + " not single, " + Counted(tally.errors, "error", "errors"));
  }
  return tally.status;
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

// The options of each command, into the values that Run reads.
void DefineCheck(CLI::App& check, Options& options, std::string& shard) {
  check.add_option("FILE", options.files, "Mesh files to check; directories are walked")->type_name("");
  check.add_option("-j,--jobs", options.jobs,
                   "Check N files at a time, on N worker processes (output stays in input order)")
      ->type_name("N")
      ->check(CLI::Range(1u, 256u));
  check.add_flag("--json", options.json, "Print one JSON object per file");
  check.add_option("-r,--report", options.report,
                   "Write the triangles not reached from the first one to OUT (ASCII STL)")
      ->type_name("OUT");
  check.add_flag("-m,--merge-positions", options.mergePositions,
                 "Send indexed meshes (all but STL) as a soup, so vertices at equal positions merge");
  check.add_flag("-b,--bodies", options.bodies,
                 "List each file's bodies, largest first: triangles, first triangle, box, area, volume, edges");
  check.add_flag("-v,--verbose", options.verbose, "Show the library's debug-channel messages on stderr");
  check.add_option("--files-from", options.filesFrom, "Check the paths in LIST too, one a line ('-': standard input)")
      ->type_name("LIST");
  check.add_option("--shard", shard, "Check only shard I of N (0 <= I < N), chosen by a hash of each path")
      ->type_name("I/N");
  check.add_option("-o,--output", options.output,
                   "Write one row per file (per object) to OUT.jsonl or OUT.csv instead of printing them")
      ->type_name("OUT");
  check.add_flag("--resume", options.resume, "With --output: skip the files whose rows are there, append the rest");
  check.add_flag("-f,--force", options.force, "With --output: replace an existing file of rows");
  check.add_option("--timeout", options.timeout, "Stop a file's check after S seconds: its row is a timeout")
      ->type_name("S")
      ->check(CLI::PositiveNumber);
  check.add_option("--max-memory", options.maxMemory,
                   "Let each worker take at most MB megabytes more data: past it, the file's row is memory")
      ->type_name("MB")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
  check.footer(kCheckFooter);
}

void DefineSplit(CLI::App& command, stlgeo::SplitOptions& split) {
  command.add_option("FILE", split.files, "Mesh files to split")->required()->type_name("");
  command.add_option("-o,--output", split.dir, "Directory for DIR/<stem>.body-001.stl, -002, ...")
      ->required()
      ->type_name("DIR");
  command.add_option("--min-triangles", split.minTriangles, "Drop bodies of fewer triangles")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  command.add_flag("--largest", split.largest, "Write only the largest body");
  command.add_flag("--json", split.json, "Print one JSON object per written file");
  command.add_flag("-f,--force", split.force, "Replace existing output files (never an input)");
  command.add_flag("-m,--merge-positions", split.mergePositions,
                   "Join triangles of indexed meshes (all but STL) whose vertices only share positions");
  command.footer(kSplitFooter);
}

void DefineView(CLI::App& command, stlgeo::ViewOptions& view) {
  command.add_option("FILE", view.file, "Mesh file to show")->required()->type_name("");
  command.add_option("-o,--output", view.out, "The page to write")->required()->type_name("OUT.html");
  command.add_flag("-f,--force", view.force, "Replace an existing page (never the input)");
  command.add_flag("-m,--merge-positions", view.mergePositions,
                   "Join triangles of indexed meshes (all but STL) whose vertices only share positions");
  command.footer(kViewFooter);
}

int Run(int argc, char** argv) {
  CLI::App app{"Checks whether the triangles of mesh files form a single body: every "
               "triangle reachable from the first one across shared edges.",
               "stlgeoutils"};
  app.set_version_flag("--version", "stlgeoutils " STLGEOUTILS_VERSION);
  app.require_subcommand(1);
  app.footer("Run 'stlgeoutils check --help' for the formats, the output and the exit status.");

  // Each command's options are defined only when the run may need them:
  // defining them takes as long as all the rest of the start of a check of
  // a small file. A run that names its command first (as every run but a
  // bare --help or --version does) needs that command's alone; any other
  // gets them all, for the help and the errors of every command.
  const std::string named = argc > 1 ? argv[1] : "";
  const bool all = named != "check" && named != "split" && named != "view";

  Options options;
  std::string shard;
  CLI::App* check = app.add_subcommand("check", "Check mesh files (STL, OBJ, OFF, PLY, 3MF, AMF, glTF) for a single body");
  if (all || named == "check") DefineCheck(*check, options, shard);

  stlgeo::SplitOptions split;
  CLI::App* splitCommand = app.add_subcommand("split", "Write each body of mesh files to its own binary STL");
  if (all || named == "split") DefineSplit(*splitCommand, split);

  stlgeo::ViewOptions view;
  CLI::App* viewCommand = app.add_subcommand("view", "Write a page that shows the bodies of a mesh file");
  if (all || named == "view") DefineView(*viewCommand, view);

  try {
    app.parse(argc, argv);
    if (check->parsed()) {
      if (check->count("--report") != 0 && options.report.empty()) {
        throw CLI::ValidationError("--report", "needs a file name");
      }
      if (options.files.empty() && options.filesFrom.empty()) {
        throw CLI::RequiredError("FILE (or --files-from)");
      }
      if (!shard.empty()) {
        const std::size_t slash = shard.find('/');
        char* end = nullptr;
        const bool digits = slash != std::string::npos && slash > 0 && slash + 1 < shard.size() &&
                            shard.find_first_not_of("0123456789/") == std::string::npos &&
                            shard.find('/', slash + 1) == std::string::npos;
        if (digits) {
          options.shard = std::strtoull(shard.c_str(), &end, 10);
          options.shards = std::strtoull(shard.c_str() + slash + 1, &end, 10);
        }
        if (!digits || options.shards == 0 || options.shard >= options.shards) {
          throw CLI::ValidationError("--shard", "needs I/N with 0 <= I < N, not " + shard);
        }
      }
      if (!options.output.empty() && !stlgeo::RowFormatOf(options.output)) {
        throw CLI::ValidationError("--output", "the file's name must end in .jsonl or .csv, not " + options.output);
      }
      if (options.output.empty() && (options.resume || options.force)) {
        throw CLI::ValidationError(options.resume ? "--resume" : "--force", "needs --output");
      }
      if (options.resume && options.force) throw CLI::ValidationError("--resume", "and --force exclude each other");
      if (options.verbose && (options.timeout > 0 || options.maxMemory > 0)) {
        throw CLI::ValidationError("--verbose",
                                   "shows the tool's own messages, so it checks in the tool itself, "
                                   "without --timeout or --max-memory");
      }
    }
    // "-" elsewhere means standard input; a page is written whole to a file
    // (and one per object), so "-" here would only make a file named "-".
    if (viewCommand->parsed() && view.out == "-") {
      throw CLI::ValidationError("--output", "the page is written to a file, not to standard output (./- names a file '-')");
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
  if (splitCommand->parsed()) return stlgeo::Split(split);
  if (viewCommand->parsed()) return stlgeo::View(view);
  return Check(options);
}

// The last resort, when an exception cannot even be made: the C++ runtime
// allocates each one, and with the address space used up (a tight ulimit
// -v, before main as well as after) it finds no memory for it and ends the
// process through std::terminate. Installed before any static object of
// the tool is built, so that its one line replaces the runtime's abort.
// It allocates nothing and writes straight to stderr's descriptor.
[[noreturn]] void OnTerminate() noexcept {
  static const char kLine[] = "stlgeoutils: out of memory, or an internal error: stopped\n";
  const ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(kError);
}

__attribute__((constructor(101))) void InstallTerminateHandler() { std::set_terminate(OnTerminate); }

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
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "stlgeoutils: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stlgeoutils: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "stlgeoutils: unexpected failure\n");
  }
  return Finish(status);
}
