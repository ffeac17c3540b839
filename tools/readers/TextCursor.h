// TextCursor: walks the text of a mesh file by whitespace-separated tokens
// or by lines, counting lines for error messages. A line ends in "\n",
// "\r\n" or a lone "\r" (old Mac editors still write those). It never reads
// outside [begin, end): the data need not be NUL-terminated.
#ifndef QSTLGEO_TOOLS_READERS_TEXTCURSOR_H
#define QSTLGEO_TOOLS_READERS_TEXTCURSOR_H

#include <cstdint>
#include <string_view>

namespace stlgeo {

inline bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class TextCursor {
 public:
  // `firstLine`: the number of the line `begin` is on.
  TextCursor(const char* begin, const char* end, std::uint64_t firstLine = 1) noexcept
      : p_(begin), end_(end), line_(firstLine), nextLine_(firstLine) {}

  // The next token, empty at the end of the data. Line() is then its line.
  std::string_view Next() noexcept {
    while (p_ != end_ && IsSpace(*p_)) {
      if (EndsLine(p_)) ++nextLine_;
      ++p_;
    }
    line_ = nextLine_;
    const char* start = p_;
    while (p_ != end_ && !IsSpace(*p_)) ++p_;
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // The rest of the current line, without its line end; moves past it.
  std::string_view RestOfLine() noexcept {
    const char* start = p_;
    while (p_ != end_ && *p_ != '\n' && *p_ != '\r') ++p_;
    std::string_view rest(start, static_cast<std::size_t>(p_ - start));
    if (p_ != end_) {
      if (*p_ == '\r' && p_ + 1 != end_ && p_[1] == '\n') ++p_;
      ++p_;
      ++nextLine_;
    }
    return rest;
  }

  // The next line without its line end; false at the end of the data.
  bool NextLine(std::string_view& line) noexcept {
    if (p_ == end_) return false;
    line_ = nextLine_;
    line = RestOfLine();
    return true;
  }

  std::uint64_t Line() const noexcept { return line_; }
  const char* Position() const noexcept { return p_; }
  bool AtEnd() const noexcept { return p_ == end_; }

 private:
  // Whether the byte at `at` ends a line: "\n", or "\r" not followed by the
  // "\n" that will be counted instead.
  bool EndsLine(const char* at) const noexcept {
    return *at == '\n' || (*at == '\r' && (at + 1 == end_ || at[1] != '\n'));
  }

  const char* p_;
  const char* end_;
  std::uint64_t line_ = 1;      // line of the last token or line returned
  std::uint64_t nextLine_ = 1;  // line at p_
};

// The next whitespace-separated word of `line`, removed from it.
inline std::string_view NextWord(std::string_view& line) noexcept {
  std::size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  std::size_t j = i;
  while (j < line.size() && !IsSpace(line[j])) ++j;
  const std::string_view word = line.substr(i, j - i);
  line.remove_prefix(j);
  return word;
}

// `line` up to its first `marker` (a comment), if any.
inline std::string_view StripComment(std::string_view line, char marker) noexcept {
  const std::size_t at = line.find(marker);
  return at == std::string_view::npos ? line : line.substr(0, at);
}

// Whole-token number parsing (fast_float for doubles, std::from_chars for
// integers); a leading '+' is accepted. A double too small to represent
// reads as a zero of its sign; false for anything else, and for values too
// large. "inf", "infinity" and "nan" (any case) are read as such.
bool ParseDouble(std::string_view token, double& value) noexcept;
bool ParseInt(std::string_view token, std::int64_t& value) noexcept;

// ASCII case-insensitive comparison, for keywords.
bool SameWord(std::string_view a, std::string_view b) noexcept;

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_TEXTCURSOR_H
