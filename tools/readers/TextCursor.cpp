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

}  // namespace

bool ParseDouble(std::string_view token, double& value) noexcept {
  token = WithoutPlus(token);
  if (token.empty()) return false;
  const char* end = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(token.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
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
