/*
 * Runs the check of one file and turns its results into JSON rows, CSV lines or text, and an
 * exception into a single error row. CheckRows sets options and hands over to CheckReport, which
 * calls CheckFile once, formats its results in order, and goes to FailedReport when anything is
 * thrown. The builders of crash, exit and timeout errors only make ReadError values, which
 * FailedReport can take like a caught one. The CSV header, the result row and the error row share
 * one column order, so a change to one needs the same change in the others.
 */
#include "stlgeoutils/CheckRow.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

// The row with the fields that tell how many rows its file has.
std::string WithObjectFields(std::string row, std::size_t index, std::size_t objects) {
  // Needs a row that ends in its brace and already has a field, since the added text starts with a
  // comma: {"path":"a"} becomes {"path":"a","object_index":1,"objects":3}.
  row.pop_back();  // the closing brace
  row += ",\"object_index\":" + std::to_string(index) + ",\"objects\":" + std::to_string(objects) + "}";
  return row;
}

// One CSV field, quoted when it must be.
void AddField(std::string& line, std::string_view value) {
  // An empty line means no field has been added yet, so the first field must not be empty, or the
  // second would get no comma before it.
  if (!line.empty()) line += ',';
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += value;
    return;
  }
  line += '"';
  for (const char c : value) {
    // A quote inside a quoted field is written twice: a"b becomes "a""b".
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string Seconds(double seconds) {
  // As the JSON row writes it.
  return nlohmann::json(seconds).dump();
}

}  // namespace

const char* const kCsvHeader =
    "path,object,object_index,objects,format,triangles,distinct_triangles,single_body,bodies,largest_body,"
    "unreached,open_edges,nonmanifold_edges,seconds,call,report,report_error,error,class";

std::string CsvRow(const CheckResult& r, std::size_t index, std::size_t objects) {
  std::string line;
  line.reserve(160);
  AddField(line, r.path);
  // An object without a name is shown by its id; a single-mesh file leaves this and the next two
  // columns empty.
  AddField(line, r.inObjects ? (r.objectName.empty() ? r.objectId : r.objectName) : std::string());
  AddField(line, r.inObjects ? std::to_string(index) : std::string());
  AddField(line, r.inObjects ? std::to_string(objects) : std::string());
  AddField(line, FormatName(r.format));
  AddField(line, std::to_string(r.triangles));
  AddField(line, std::to_string(r.distinctTriangles));
  AddField(line, r.singleBody ? "true" : "false");
  AddField(line, std::to_string(r.bodies));
  AddField(line, std::to_string(r.largestBody));
  AddField(line, std::to_string(r.unreached));
  AddField(line, std::to_string(r.edges.open));
  AddField(line, std::to_string(r.edges.nonmanifold));
  AddField(line, Seconds(r.seconds));
  AddField(line, r.call);
  AddField(line, r.reportPath);
  AddField(line, r.reportError ? std::string(r.reportError->what()) : std::string());
  // The error and class columns stay empty here, but their commas keep the row at the header's 19
  // columns.
  AddField(line, "");
  AddField(line, "");
  return line;
}

std::string CsvErrorRow(const std::string& path, const ReadError& error) {
  std::string line;
  AddField(line, path);
  // These 16 commas open the empty columns 2 to 17; the comma AddField puts before the error then
  // opens column 18, and class is column 19.
  for (int k = 0; k < 16; ++k) line += ',';
  // The path already has its own column, so it is dropped from the text; an error that names
  // another file, such as a report, keeps that name.
  AddField(line, error.Name() == path ? error.Detail() : std::string(error.what()));
  AddField(line, ErrorClassName(error.Class()));
  return line;
}

std::string ErrorRow(const std::string& path, const ReadError& error) { return ErrorJson(path, error); }

ReadError CrashedError(const std::string& path, int signal) {
  const char* name = strsignal(signal);
  return ReadError(path,
                   "the check crashed (signal " + std::to_string(signal) +
                       (name != nullptr ? ", " + std::string(name) : std::string()) + ")",
                   ErrorClass::Crashed);
}

ReadError EndedError(const std::string& path, int status) {
  return ReadError(path, "the check ended its process (exit status " + std::to_string(status) + ")",
                   ErrorClass::Crashed);
}

ReadError TimeoutError(const std::string& path, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return ReadError(path, std::string("the check did not end within ") + text + " s and was stopped",
                   ErrorClass::Timeout);
}

FileReport FailedReport(const std::string& path, const ReadError& error, const ReportShape& shape) {
  FileReport report;
  report.rows.rows.push_back(shape.csv ? CsvErrorRow(path, error) : ErrorRow(path, error));
  report.rows.error = error.Class();
  report.rows.message = error.what();
  report.errorLine = ErrorLine(error);
  return report;
}

FileReport CheckReport(const std::string& path, const CheckOptions& check, const ReportShape& shape) {
  // Filled by whichever handler runs, so that the failed report is built after the try block,
  // where rows already made for earlier objects are gone.
  std::optional<ReadError> error;
  try {
    const std::vector<CheckResult> results = CheckFile(path, check);
    FileReport report;
    report.allSingle = true;
    report.rows.rows.reserve(results.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
      const CheckResult& result = results[k];
      // Adds no row, and comes first so that textOnly wins over csv.
      if (shape.textOnly) {
      } else if (shape.csv) {
        report.rows.rows.push_back(CsvRow(result, k + 1, results.size()));
      } else {
        std::string row = ResultJson(result);
        if (shape.objectFields && result.inObjects) row = WithObjectFields(std::move(row), k + 1, results.size());
        report.rows.rows.push_back(std::move(row));
      }
      if (shape.text || shape.textOnly) report.text.push_back(ResultLine(result) + "\n" + BodyLines(result));
      report.allSingle = report.allSingle && result.singleBody;
      // One entry per object, empty when there is no problem, so that positions match the results.
      report.reportErrors.push_back(result.reportError ? ErrorLine(*result.reportError) : std::string());
    }
    return report;
  } catch (const ReadError& e) {
    error = e;
  } catch (const std::bad_alloc&) {
    error.emplace(path, "out of memory", ErrorClass::Memory);
  } catch (const std::length_error&) {
    // A size past what a container can hold: memory that cannot be had.
    error.emplace(path, "out of memory", ErrorClass::Memory);
  } catch (const std::system_error& e) {
    error.emplace(path, e.what(), ErrorClass::Io);
  } catch (const std::exception& e) {
    error.emplace(path, e.what());
  } catch (...) {
    error.emplace(path, "unexpected failure");
  }
  return FailedReport(path, *error, shape);
}

// Leaves csv and the text flags off and sets no report path, so the rows are JSON and no report is
// written.
FileRows CheckRows(const std::string& path, const RowOptions& options) {
  CheckOptions check;
  check.mergePositions = options.mergePositions;
  if (options.bodies) check.detail = BodyDetail::Table;
  ReportShape shape;
  shape.objectFields = options.objectFields;
  return CheckReport(path, check, shape).rows;
}

}  // namespace stlgeo
