// CheckRow: the check of one file as rows, the JSON objects that `check
// --json` prints for it, with every failure caught into an error row that
// names its class. The tool's worker processes and the Python module's go
// this one road, so their rows agree to the byte.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_CHECKROW_H
#define QSTLGEO_TOOLS_STLGEOUTILS_CHECKROW_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "readers/MeshData.h"
#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// Every class an error row may name, in ErrorClass order.
constexpr std::array<ErrorClass, 6> kErrorClasses = {ErrorClass::Io,     ErrorClass::Format,  ErrorClass::Limit,
                                                     ErrorClass::Memory, ErrorClass::Timeout, ErrorClass::Crashed};

struct RowOptions {
  bool bodies = false;          // "body_list" in each row, as with --bodies
  bool mergePositions = false;  // as with --merge-positions
  // "object_index" (from 1) and "objects" at the end of each row of a file
  // of objects (3MF, AMF, glTF), so that a reader of many rows can tell a
  // file whose rows are all there from one cut short.
  bool objectFields = false;
};

struct FileRows {
  // One JSON object per object of the file, each on one line without its
  // newline; or, when the check failed, the file's one error row:
  // {"path": PATH, "error": WHAT, "class": CLASS}.
  std::vector<std::string> rows;
  std::optional<ErrorClass> error;  // set for an error row
  std::string message;              // with an error: "PATH: what is wrong"
};

// The rows of the file at `path` ("-": standard input). Never throws for
// the file: what its read or check throws (out of memory included) becomes
// its error row; only memory too short for the error row itself throws
// std::bad_alloc.
FileRows CheckRows(const std::string& path, const RowOptions& options);

// The error row of a file, as CheckRows makes it.
std::string ErrorRow(const std::string& path, const ReadError& error);

// The errors of a check that its process did not finish: ended by signal
// `signal` ("PATH: the check crashed (signal 11, Segmentation fault)"),
// ended by an exit of its own ("PATH: the check ended its process (exit
// status 3)"), or stopped after `seconds` ("PATH: the check did not end
// within 5 s and was stopped").
ReadError CrashedError(const std::string& path, int signal);
ReadError EndedError(const std::string& path, int status);
ReadError TimeoutError(const std::string& path, double seconds);

// The columns of a CSV row, its header line without the newline: the
// scalar fields of the JSON rows (not body_list), object_index and objects
// for a file of objects, error and class for an error row; a field a row
// has not is empty.
extern const char* const kCsvHeader;

// The row of `result` (the index-th, from 1, of a file of `objects`) as a
// CSV line without its newline (RFC 4180: a field with a comma, a quote, CR
// or LF is quoted, its quotes doubled; paths as their bytes).
std::string CsvRow(const CheckResult& result, std::size_t index, std::size_t objects);
std::string CsvErrorRow(const std::string& path, const ReadError& error);

// What the tool prints of one file, made where it is checked (a worker
// process sends it whole to the one that prints).
struct FileReport {
  FileRows rows;                  // JSON; or CSV lines with ReportShape::csv
  std::string errorLine;          // with an error: "NAME: what is wrong", the name as TextPath shows it
  // The text output of each object (with ReportShape::text): its result
  // line and body table, every line ending in '\n'; none for an error.
  std::vector<std::string> text;
  // For each object, the error line of its report when that was not
  // written whole (stderr), else empty; none for an error.
  std::vector<std::string> reportErrors;
  bool allSingle = false;  // every object a single body (false for an error)
};

struct ReportShape {
  bool objectFields = false;  // as RowOptions::objectFields
  bool csv = false;           // rows as CSV lines instead of JSON
  bool text = false;          // the text output too
  bool textOnly = false;      // the text output alone: no rows but an error's
};

// CheckRows with the tool's options (a report, the run's inputs).
FileReport CheckReport(const std::string& path, const CheckOptions& check, const ReportShape& shape);

// The report of a file whose check failed with `error`, or that never got
// as far (a directory that cannot be walked, a crashed check).
FileReport FailedReport(const std::string& path, const ReadError& error, const ReportShape& shape);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_CHECKROW_H
