#include "stlgeoutils/DebugEcho.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "stlgeoutils/Output.h"

namespace stlgeo {

std::string Printable(const std::string& message) {
  std::string shown;
  shown.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const std::size_t n = ControlLength(message, i);
    if (n == 0) {
      // A whole character, so that its continuation bytes are not taken
      // for C1 on their own.
      const std::size_t length = CharacterLength(message, i);
      shown.append(message, i, length);
      i += length;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(message[i + k]));
      shown += escape;
    }
    i += n;
  }
  return shown;
}

DebugEcho::DebugEcho() = default;

void DebugEcho::Flush() {
  if (!Bound()) return;
  // The channel drops a message only after a full queue has blocked the
  // sender for a second; do not wait forever for a lost mark.
  std::vector<std::string> messages;
  listener_.Take(messages, std::chrono::seconds(2));
  for (const std::string& m : messages) {
    const std::string shown = Printable(m);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

}  // namespace stlgeo
