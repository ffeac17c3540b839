#include "stlgeoutils/DebugEcho.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/gmPlatform.h"
#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

// Starts with a control character: no library message does.
constexpr std::string_view kMark = "\x01stlgeoutils mark ";

}  // namespace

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

DebugEcho::DebugEcho() : listener_([this](const std::string& m) { OnMessage(m); }) {}

void DebugEcho::OnMessage(const std::string& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (message.compare(0, kMark.size(), kMark) == 0) {
    ++marksSeen_;
    arrived_.notify_all();
  } else {
    pending_.push_back(message);
  }
}

void DebugEcho::Flush() {
  if (!Bound()) return;
  std::uint64_t mark = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    mark = ++marksSent_;
  }
  const std::string text = std::string(kMark) + std::to_string(mark);
  gmPlatform::DebugOutput(text.c_str());
  std::vector<std::string> messages;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The channel drops a message only after a full queue has blocked the
    // sender for a second; do not wait forever for a lost mark.
    arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return marksSeen_ >= mark; });
    messages.swap(pending_);
  }
  for (const std::string& m : messages) {
    const std::string shown = Printable(m);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

}  // namespace stlgeo
