#include "readers/TextCursor.h"

#include <charconv>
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

// Whether a decimal number that from_chars found out of range is below the
// smallest double rather than above the largest: its first nonzero digit
// lies right of the point once the exponent is applied.
bool Underflows(std::string_view token) noexcept {
  std::size_t i = token.empty() || (token[0] != '-' && token[0] != '+') ? 0 : 1;
  std::int64_t firstDigit = 0;  // power of ten of the first nonzero digit
  bool found = false;
  std::int64_t place = -1;  // power of ten of the digit at i, before the point
  for (std::size_t j = i; j < token.size() && token[j] >= '0' && token[j] <= '9'; ++j) ++place;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c == '.') continue;
    if (c < '0' || c > '9') break;
    if (c != '0' && !found) {
      firstDigit = place;
      found = true;
    }
    --place;
  }
  if (!found) return false;
  std::int64_t exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (token[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return firstDigit + exponent < 0;
}

}  // namespace

bool ParseDouble(std::string_view token, double& value) noexcept {
  token = WithoutPlus(token);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(token.data(), end, value);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range && Underflows(token)) {
    value = token[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  return r.ec == std::errc();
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
