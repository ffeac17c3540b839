// DebugEcho: --verbose. Listens on this process's debug channel and writes
// the library's messages to stderr, each file's before that file's result.
// Only this process's messages are shown (the listener drops the rest).
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H
#define QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gmDebugListener.h"

namespace stlgeo {

// A message as the terminal gets it: every byte of a control character
// (ESC, CR, a newline, DEL, C1 as ControlLength finds it) written as the
// visible text "\xNN", so that no message can move the cursor, change
// colours or start a line of its own.
std::string Printable(const std::string& message);

class DebugEcho {
 public:
  DebugEcho();
  DebugEcho(const DebugEcho&) = delete;
  DebugEcho& operator=(const DebugEcho&) = delete;

  bool Bound() const noexcept { return listener_.Bound(); }

  // Writes every message sent so far to stderr. Messages arrive on the
  // listener's thread, so a mark of our own is sent down the same channel
  // and awaited: whatever came before it has been received.
  void Flush();

 private:
  void OnMessage(const std::string& message);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> pending_;
  std::uint64_t marksSent_ = 0;
  std::uint64_t marksSeen_ = 0;
  gmDebugListener listener_;  // last: its thread stops before the rest goes
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H
