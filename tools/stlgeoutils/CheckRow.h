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
// `signal` ("PATH: the check crashed (signal 11, Segmentation fault)") or
// stopped after `seconds` ("PATH: the check did not end within 5 s and was
// stopped").
ReadError CrashedError(const std::string& path, int signal);
ReadError TimeoutError(const std::string& path, double seconds);

// What the tool prints of one file, made where it is checked (a worker
// process sends it whole to the one that prints).
struct FileReport {
  FileRows rows;
  // The text output: each object's result line and body table, every line
  // ending in '\n' (empty for an error).
  std::string text;
  // The error line of each report that was not written whole (stderr).
  std::vector<std::string> reportErrors;
  bool allSingle = false;  // every object a single body (false for an error)
};

// CheckRows with the tool's options (a report, the run's inputs): rows and
// text alike, the text only when `text` is set.
FileReport CheckReport(const std::string& path, const CheckOptions& check, bool objectFields, bool text);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_CHECKROW_H
