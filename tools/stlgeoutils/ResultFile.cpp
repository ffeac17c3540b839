/*
 * Keeps a file of result rows, as JSON lines or CSV, that a later run can go on with. Opening for
 * resume calls Recover, which maps the file, parses each row into RowFacts, and works out which
 * checked files have all their rows. Rows of unfinished files, repeats and a torn last line are
 * dropped, by cutting the file or by rewriting it, and done_ and dropped_ record the outcome.
 * Append then adds rows at the end, and Sync forces them to disk. The row readers match text
 * layouts rather than parse freely, so a change to how rows are written must be matched here.
 */
#include "stlgeoutils/ResultFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "stlgeoutils/CheckRow.h"
#include "stlgeoutils/OutputFile.h"

namespace stlgeo {

namespace {

[[noreturn]] void FailIo(const std::string& path, const std::string& what) {
  Fail(path, what + ": " + std::strerror(errno), ErrorClass::Io);
}

// The lead byte holds the top bits and each later byte six more: U+1F600 becomes F0 9F 98 80.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<std::uint32_t> Hex4(std::string_view s, std::size_t at) {
  // Too few characters left, or one that is no hex digit, gives nullopt. Either case of letter is
  // accepted.
  if (s.size() < at + 4) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const char c = s[at + k];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

// The JSON string at s[at] (its opening quote) as the bytes JsonString
// made it from ("\udcNN" back to the byte NN); `at` moves past it.
std::optional<std::string> JsonStringAt(std::string_view s, std::size_t& at) {
  if (at >= s.size() || s[at] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      // Only the closing quote moves `at`; on every failure the caller's position stays as it was.
      at = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const std::optional<std::uint32_t> v = Hex4(s, i + 1);
        if (!v) return std::nullopt;
        // Leaves i on the last hex digit, since the loop's own ++i steps past it.
        i += 4;
        if (*v >= 0xDC80 && *v <= 0xDCFF) {
          out += static_cast<char>(*v - 0xDC00);
        } else if (*v >= 0xD800 && *v <= 0xDBFF && s.substr(i + 1, 2) == "\\u") {
          const std::optional<std::uint32_t> low = Hex4(s, i + 3);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          i += 6;
          AppendUtf8(out, 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00));
        } else {
          AppendUtf8(out, *v);
        }
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<ErrorClass> ClassNamed(std::string_view name) {
  for (const ErrorClass kind : kErrorClasses) {
    if (name == ErrorClassName(kind)) return kind;
  }
  return std::nullopt;
}

// The whole number after `key` in the line, if the key is there.
std::optional<std::size_t> NumberAfter(std::string_view line, std::string_view key) {
  // The keys passed in hold bare quotes, which inside a JSON string are written with a backslash,
  // so a path containing the same words cannot match.
  const std::size_t at = line.rfind(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t v = 0, i = at + key.size();
  // The digits must follow the key at once; a sign, a space or a quoted number gives nullopt.
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) v = v * 10 + static_cast<std::size_t>(line[i] - '0');
  return v;
}

std::optional<RowFacts> ReadCsvRow(const std::vector<std::string>& fields) {
  // The field numbers below are column positions: 0 is the path, 2 and 3 the object's index and
  // the number of objects, 7 the single-body flag, 18 the error class.
  if (fields.size() != 19 || fields[0].empty()) return std::nullopt;
  RowFacts facts;
  facts.path = fields[0];
  // An error row returns before the other columns are looked at, so its object numbers keep the
  // defaults of RowFacts.
  if (!fields[18].empty()) {
    facts.error = ClassNamed(fields[18]);
    if (!facts.error) return std::nullopt;
    return facts;
  }
  if (fields[7] != "true" && fields[7] != "false") return std::nullopt;
  facts.singleBody = fields[7] == "true";
  if (!fields[2].empty()) {
    facts.objectIndex = std::strtoull(fields[2].c_str(), nullptr, 10);
    facts.objects = std::strtoull(fields[3].c_str(), nullptr, 10);
    // strtoull gives 0 for text without a number, and this test then refuses the row. Recover uses
    // the index minus one as a vector position, so it must lie in 1 to objects.
    if (facts.objectIndex == 0 || facts.objectIndex > facts.objects) return std::nullopt;
  }
  return facts;
}

// The file's bytes, mapped for reading.
class Mapped {
 public:
  Mapped(int fd, const std::string& path) {
    struct stat info {};
    if (fstat(fd, &info) != 0) FailIo(path, "cannot read it");
    size_ = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is left unmapped and Text() gives an empty
    // view.
    if (size_ == 0) return;
    void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) FailIo(path, "cannot read it");
    data_ = static_cast<const char*>(p);
  }
  ~Mapped() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  // The view points into the mapping and must not outlive this object.
  std::string_view Text() const { return {data_ == nullptr ? "" : data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

std::optional<RowFormat> RowFormatOf(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto ends = [&](std::string_view ext) {
    // The extension needs a name before it: "out/ROWS.CSV" is accepted, but ".csv" and "out/.csv"
    // are not.
    return lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0 &&
           lower[lower.size() - ext.size() - 1] != '/';
  };
  if (ends(".jsonl")) return RowFormat::Jsonl;
  if (ends(".csv")) return RowFormat::Csv;
  return std::nullopt;
}

std::optional<RowFacts> ReadJsonRow(std::string_view line) {
  constexpr std::string_view kStart = "{\"path\":";
  // A line cut off before its closing brace is refused here, without looking at the fields.
  if (line.substr(0, kStart.size()) != kStart || line.empty() || line.back() != '}') return std::nullopt;
  std::size_t at = kStart.size();
  std::optional<std::string> path = JsonStringAt(line, at);
  if (!path) return std::nullopt;
  RowFacts facts;
  facts.path = std::move(*path);
  const std::string_view rest = line.substr(at);
  // The 9 here and the 10 below are the lengths of the searched texts. An error row is known by
  // "error" coming directly after the path.
  if (rest.substr(0, 9) == ",\"error\":") {
    const std::size_t cls = rest.rfind(",\"class\":\"");
    if (cls == std::string_view::npos) return std::nullopt;
    const std::size_t begin = cls + 10, end = rest.find('"', begin);
    if (end == std::string_view::npos) return std::nullopt;
    facts.error = ClassNamed(rest.substr(begin, end - begin));
    if (!facts.error) return std::nullopt;
    return facts;
  }
  const bool single = rest.find(",\"single_body\":true") != std::string_view::npos;
  // A row must say either true or false; with neither it is no result row.
  if (!single && rest.find(",\"single_body\":false") == std::string_view::npos) return std::nullopt;
  facts.singleBody = single;
  const std::optional<std::size_t> index = NumberAfter(rest, ",\"object_index\":");
  const std::optional<std::size_t> objects = NumberAfter(rest, ",\"objects\":");
  if (index || objects) {
    // Index and count come together or not at all, and the index runs from 1 to the count.
    if (!index || !objects || *index == 0 || *index > *objects) return std::nullopt;
    facts.objectIndex = *index;
    facts.objects = *objects;
  }
  return facts;
}

std::optional<std::vector<std::string>> ReadCsvRecord(std::string_view text, std::size_t& at) {
  // A record has at least one field, so an empty line gives a single empty one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes commas and newlines are data, so a record may span several lines. A doubled
      // quote stands for one: "a ""b""" reads as a "b".
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      at = i + 1;
      return fields;
    } else {
      fields.back() += c;
    }
  }
  // The text ended before the record's newline. `at` has not moved, which lets Recover see where
  // the torn record begins.
  return std::nullopt;
}

ResultFile::ResultFile(const std::string& path, RowFormat format, Mode mode) : path_(path), format_(format) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY;
  if (mode == Mode::Create) flags |= O_EXCL;
  if (mode == Mode::Replace) flags |= O_TRUNC;
  // Recover maps the file for reading, which a write-only descriptor does not allow. The access
  // modes are values rather than separate bits, so the old one is cleared first.
  if (mode == Mode::Resume) flags = (flags & ~O_WRONLY) | O_RDWR;
  struct stat info {};
  // Checked before open, because opening a FIFO for writing would wait for a reader. When stat
  // itself fails, open creates the file or reports the reason.
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    Fail(path, "cannot write the rows: is not a regular file", ErrorClass::Io);
  }
  fd_ = open(path.c_str(), flags, 0644);
  if (fd_ < 0 && errno == EEXIST) {
    Fail(path, "exists already: --resume goes on with it, --force replaces it", ErrorClass::Io);
  }
  if (fd_ < 0) FailIo(path, "cannot write the rows");
  if (mode == Mode::Resume) Recover();
  // An empty file needs the header: a new one, a replaced one, or a resumed one whose header was
  // torn and cut away by Recover. This is why it comes after Recover.
  if (format_ == RowFormat::Csv && lseek(fd_, 0, SEEK_END) == 0) Append({kCsvHeader});
}

ResultFile::~ResultFile() {
  if (fd_ >= 0) close(fd_);
}

void ResultFile::Append(const std::vector<std::string>& rows) {
  std::size_t size = 0;
  for (const std::string& row : rows) size += row.size() + 1;
  // The rows are joined first so that they go out as one block. If the process is killed during
  // the write, whole rows stay usable and Recover drops the torn one.
  std::string text;
  text.reserve(size);
  for (const std::string& row : rows) {
    text += row;
    text += '\n';
  }
  if (!WriteAll(fd_, text)) FailIo(path_, "cannot write the rows");
}

void ResultFile::Sync() {
  // Written rows outlive the process without this, but only fsync asks for them to survive a
  // system crash.
  if (fsync(fd_) != 0) FailIo(path_, "cannot write the rows");
}

// Works in three passes: read all rows, mark the paths whose rows are complete, then keep the
// first of each of their rows. The whole file is parsed before anything changes, so a foreign line
// throws with the file untouched.
void ResultFile::Recover() {
  struct Row {
    std::size_t begin, end;
    RowFacts facts;
  };
  std::vector<Row> rows;
  std::size_t parsedTo = 0;  // the end of the last whole line
  std::string kept;
  bool prefix = true;  // what is kept is the file up to some point
  std::size_t prefixEnd = 0;
  {
    // The enclosing block ends the mapping before ftruncate or rename below. What is used after
    // it, `kept` and the offsets, holds no view into it.
    const Mapped file(fd_, path_);
    const std::string_view text = file.Text();
    std::size_t at = 0;
    if (format_ == RowFormat::Csv && !text.empty()) {
      std::size_t end = 0;
      const std::optional<std::vector<std::string>> header = ReadCsvRecord(text, end);
      // A header without its newline is not a record; the loop below then stops at once, and the
      // file is cut to nothing.
      if (header) {
        std::string line;
        for (const std::string& f : *header) line += (line.empty() ? "" : ",") + f;
        if (line != kCsvHeader) Fail(path_, "is not a file of rows of this tool (its CSV header differs)", ErrorClass::Format);
        at = end;
      }
    }
    prefixEnd = at;
    std::size_t line = at == 0 ? 0 : 1;  // the CSV header is line 1
    while (at < text.size()) {
      const std::size_t begin = at;
      std::optional<RowFacts> facts;
      if (format_ == RowFormat::Csv) {
        const std::optional<std::vector<std::string>> fields = ReadCsvRecord(text, at);
        // No newline means a torn record; `at` still marks its start.
        if (!fields) break;
        facts = ReadCsvRow(*fields);
      } else {
        const std::size_t newline = text.find('\n', at);
        if (newline == std::string_view::npos) break;
        facts = ReadJsonRow(text.substr(at, newline - at));
        at = newline + 1;
      }
      ++line;
      if (!facts) {
        // Only the last line can be torn by a kill; a whole line that is no
        // row is someone else's, and their file is left alone.
        if (text.substr(begin, at - begin).find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        Fail(path_, "line " + std::to_string(line) + " is not a row of this tool: not resumed", ErrorClass::Format);
      }
      rows.push_back({begin, at, std::move(*facts)});
    }
    parsedTo = at;
    // After a break `at` lies before the end of the text, which counts the torn line as one
    // dropped row.
    if (parsedTo < text.size()) ++dropped_;  // a torn last line

    // A file is done when its one row is there, or every one of its
    // objects' rows; each row once.
    struct Seen {
      std::vector<bool> objects;
      std::size_t count = 0;
      bool whole = false;
    };
    std::unordered_map<std::string, Seen> seen;
    for (const Row& row : rows) {
      Seen& s = seen[row.facts.path];
      if (s.whole) continue;
      if (row.facts.objectIndex == 0) {
        s.whole = true;
        continue;
      }
      // Sizes the flags at the first object row, and starts the tally again when a later row gives
      // another number of objects.
      if (s.objects.size() != row.facts.objects) s.objects.assign(row.facts.objects, false), s.count = 0;
      if (!s.objects[row.facts.objectIndex - 1]) {
        s.objects[row.facts.objectIndex - 1] = true;
        // Only a newly set flag counts. With 3 objects, rows 1, 3, 1 leave the count at 2, and row
        // 2 then completes the file.
        if (++s.count == s.objects.size()) s.whole = true;
      }
    }
    // The rows kept, first of each; the file is rewritten only when what is
    // dropped is not all at its end.
    std::unordered_map<std::string, std::vector<bool>> written;
    std::size_t end = prefixEnd;
    if (format_ == RowFormat::Csv && prefixEnd != 0) kept.assign(text.substr(0, prefixEnd));
    for (const Row& row : rows) {
      const Seen& s = seen[row.facts.path];
      // All rows of an unfinished file are dropped and it gets no entry in done_, so none of its
      // objects counts as done.
      bool keep = s.whole;
      if (keep) {
        std::vector<bool>& w = written[row.facts.path];
        const std::size_t slot = row.facts.objectIndex;
        if (w.size() <= slot) w.resize(slot + 1, false);
        // Slot 0 is the row for a file as a whole, slots 1 and up its objects. Whichever kind
        // comes first excludes the other: after rows for objects 1 and 2, w has size 3 and a slot
        // 0 row is dropped.
        keep = !w[slot] && !(slot == 0 && w.size() > 1) && !(slot != 0 && w[0]);
        if (keep) w[slot] = true;
      }
      if (!keep) {
        ++dropped_;
        continue;
      }
      // A gap before a kept row means something in the middle goes. With rows at 0-100, 100-200
      // and 200-300, dropping the second makes the third begin at 200 while end is 100; dropping
      // only the third leaves a prefix. A skipped blank line makes such a gap too.
      if (row.begin != end) prefix = false;
      end = row.end;
      kept.append(text.substr(row.begin, row.end - row.begin));
      const auto [it, first] = done_.try_emplace(row.facts.path);
      DoneFile& done = it->second;
      if (first) done.allSingle = true;
      // One row with an error or with several bodies makes this false for the whole file. Of
      // several errors the last one is kept.
      done.allSingle = done.allSingle && !row.facts.error && row.facts.singleBody;
      if (row.facts.error) done.error = row.facts.error;
    }
    prefixEnd = end;
  }
  if (prefix) {
    // Cuts at the end of the last kept row, or of the header when no row is kept. With O_APPEND
    // the next write lands there.
    if (ftruncate(fd_, static_cast<off_t>(prefixEnd)) != 0) FailIo(path_, "cannot drop its torn rows");
    return;
  }
  // Rows to drop in the middle: the kept ones to a new file, renamed over
  // the old one.
  const std::string temporary = path_ + ".resume-tmp";
  // O_TRUNC clears a temporary file left by an earlier run that was stopped.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailIo(temporary, "cannot write the rows");
  // Synced before the rename, so that the old file is not replaced by one whose rows have not
  // reached the disk.
  if (!WriteAll(fd, kept) || fsync(fd) != 0) {
    close(fd);
    unlink(temporary.c_str());
    FailIo(temporary, "cannot write the rows");
  }
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    close(fd);
    unlink(temporary.c_str());
    FailIo(path_, "cannot replace it");
  }
  close(fd_);
  // The old descriptor still refers to the replaced file, so rows appended through it would be
  // lost. The new one is write-only, as the reading is done.
  fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  close(fd);
  if (fd_ < 0) FailIo(path_, "cannot write the rows");
}

}  // namespace stlgeo
