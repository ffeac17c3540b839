// ResultFile: the rows of a batch run in a file (--output), one line per
// file or per object, each file's rows complete or absent, and what a
// resumed run finds done there.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_RESULTFILE_H
#define QSTLGEO_TOOLS_STLGEOUTILS_RESULTFILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/MeshData.h"

namespace stlgeo {

enum class RowFormat : std::uint8_t { Jsonl, Csv };

// The format a path's extension names (.jsonl, .csv, any case), if any.
std::optional<RowFormat> RowFormatOf(const std::string& path);

// What the rows of a file found complete tell.
struct DoneFile {
  bool allSingle = false;
  std::optional<ErrorClass> error;
};

// The path of each row, its object index and count, its answer: read from
// the rows this tool writes (JSONL or CSV). Nothing for a line that is not
// such a row.
struct RowFacts {
  std::string path;
  std::size_t objectIndex = 0;  // 0: the file's only row
  std::size_t objects = 0;
  bool singleBody = false;
  std::optional<ErrorClass> error;
};
std::optional<RowFacts> ReadJsonRow(std::string_view line);
// One CSV record from text[at...] (quoted fields may hold line ends): its
// fields, with `at` moved past its line end; nothing when the text ends
// before the record does.
std::optional<std::vector<std::string>> ReadCsvRecord(std::string_view text, std::size_t& at);

class ResultFile {
 public:
  enum class Mode : std::uint8_t { Create, Replace, Resume };
  // Opens (Create: a new file only; Replace: emptied; Resume: kept, minus a
  // torn last line and the rows of any file not all there; a whole line
  // that is not a row refuses the file). Throws ReadError naming the path.
  ResultFile(const std::string& path, RowFormat format, Mode mode);
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ~ResultFile();

  RowFormat Format() const noexcept { return format_; }
  // The files whose rows were found complete (Resume), by path.
  const std::unordered_map<std::string, DoneFile>& Done() const noexcept { return done_; }
  // Rows that a resume dropped: a torn line, the rows of a file cut short.
  std::size_t Dropped() const noexcept { return dropped_; }
  // Appends the rows of one file with one write. Throws ReadError.
  void Append(const std::vector<std::string>& rows);
  // Flushes the file to its disk. Throws ReadError.
  void Sync();

 private:
  void Recover();
  std::string path_;
  RowFormat format_;
  int fd_ = -1;
  std::unordered_map<std::string, DoneFile> done_;
  std::size_t dropped_ = 0;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_RESULTFILE_H
