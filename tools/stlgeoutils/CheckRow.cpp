#include "stlgeoutils/CheckRow.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

// The row with the fields that tell how many rows its file has.
std::string WithObjectFields(std::string row, std::size_t index, std::size_t objects) {
  row.pop_back();  // the closing brace
  row += ",\"object_index\":" + std::to_string(index) + ",\"objects\":" + std::to_string(objects) + "}";
  return row;
}

FileReport Failed(const std::string& path, const ReadError& error) {
  FileReport report;
  report.rows.rows.push_back(ErrorRow(path, error));
  report.rows.error = error.Class();
  report.rows.message = error.what();
  return report;
}

}  // namespace

std::string ErrorRow(const std::string& path, const ReadError& error) { return ErrorJson(path, error); }

ReadError CrashedError(const std::string& path, int signal) {
  const char* name = strsignal(signal);
  return ReadError(path,
                   "the check crashed (signal " + std::to_string(signal) + (name != nullptr ? ", " + std::string(name) : "") + ")",
                   ErrorClass::Crashed);
}

ReadError TimeoutError(const std::string& path, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return ReadError(path, std::string("the check did not end within ") + text + " s and was stopped", ErrorClass::Timeout);
}

FileReport CheckReport(const std::string& path, const CheckOptions& check, bool objectFields, bool text) {
  std::optional<ReadError> error;
  try {
    const std::vector<CheckResult> results = CheckFile(path, check);
    FileReport report;
    report.allSingle = true;
    report.rows.rows.reserve(results.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
      const CheckResult& result = results[k];
      std::string row = ResultJson(result);
      if (objectFields && result.inObjects) row = WithObjectFields(std::move(row), k + 1, results.size());
      report.rows.rows.push_back(std::move(row));
      if (text) report.text += ResultLine(result) + "\n" + BodyLines(result);
      report.allSingle = report.allSingle && result.singleBody;
      if (result.reportError) report.reportErrors.push_back(ErrorLine(*result.reportError));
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
  return Failed(path, *error);
}

FileRows CheckRows(const std::string& path, const RowOptions& options) {
  CheckOptions check;
  check.mergePositions = options.mergePositions;
  if (options.bodies) check.detail = BodyDetail::Table;
  return CheckReport(path, check, options.objectFields, false).rows;
}

}  // namespace stlgeo
