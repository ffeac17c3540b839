#include <windows.h>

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

void DebugOutput(const char* message) noexcept { OutputDebugStringA(message); }

// Large pages need a privilege that a library cannot assume; plain pages.
void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  (void)block;
  (void)bytes;
}

}  // namespace gmPlatform
