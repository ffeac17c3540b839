#include "readers/TextCursor.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace stlgeo {

namespace {

std::string_view WithoutPlus(std::string_view token) noexcept {
  // from_chars takes '-' but not '+'; "+-1" must stay an error.
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') {
    token.remove_prefix(1);
  }
  return token;
}

// Whether a token that parsed to an infinity spells one ("inf",
// "infinity", any case, maybe after '-') rather than being a number above
// the largest double, which fast_float rounds to an infinity.
bool SpellsInfinity(std::string_view token) noexcept {
  const char c = token[token[0] == '-' ? 1 : 0];
  return c == 'i' || c == 'I';
}

}  // namespace

bool ParseDouble(std::string_view token, double& value) noexcept {
  token = WithoutPlus(token);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  // fast_float, not std::from_chars: some C++ libraries still lack the
  // floating-point overloads (the browser build's among them), and one
  // parser everywhere reads every file alike. A number below the smallest
  // double comes back as a zero of its sign, as wanted.
  const fast_float::from_chars_result r = fast_float::from_chars(token.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end) return false;
  return !std::isinf(value) || SpellsInfinity(token);
}

bool ParseInt(std::string_view token, std::int64_t& value) noexcept {
  token = WithoutPlus(token);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(token.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

bool SameWord(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace stlgeo
