// DebugEcho: --verbose. Listens on this process's debug channel and writes
// the library's messages to stderr, each file's before that file's result.
// Only this process's messages are shown (the listener drops the rest).
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H
#define QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H

#include <string>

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

  // Writes every message sent so far to stderr (gmDebugListener::Take).
  void Flush();

 private:
  gmDebugListener listener_;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_DEBUGECHO_H
