#include <windows.h>

#include <fstream>

#include "platform/gmPlatform.h"

namespace gmPlatform {

std::int64_t ReadCounter() noexcept {
  LARGE_INTEGER ticks;
  ticks.QuadPart = 0;
  QueryPerformanceCounter(&ticks);
  return ticks.QuadPart;
}

std::int64_t CounterFrequency() noexcept {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// A debugger or a debug-output viewer may take the message at any time.
bool DebugOutputHeard() noexcept { return true; }

void DebugOutput(const char* message) noexcept { OutputDebugStringA(message); }

// Through the output file stream: text mode stores every line feed as
// CR LF, and the sharing mode denies other openers nothing. The stream's
// state is never read.
void WriteTextFile(const char* path, const char* text, std::size_t size) noexcept {
  try {
    std::ofstream out;
    out.open(path, std::ios::out);
    out.write(text, static_cast<std::streamsize>(size));
    out.flush();
    out.close();
  } catch (...) {
  }
}

// Large pages need a privilege that a library cannot assume; plain pages.
void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  (void)block;
  (void)bytes;
}

}  // namespace gmPlatform
