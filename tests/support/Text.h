// Small edits and reads of file and output text, for building malformed
// files from good ones and for reading what a tool printed.
#ifndef QSTLGEO_TESTS_SUPPORT_TEXT_H
#define QSTLGEO_TESTS_SUPPORT_TEXT_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace qstlgeo_test {

// text with the first `from` replaced. A `from` that is not there throws:
// a malformed file that silently stayed good would test nothing.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::invalid_argument("not in the text: " + from);
  return text.replace(at, from.size(), to);
}

// The lines of a text, an unended last line included.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_TEXT_H
