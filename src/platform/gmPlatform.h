// The two platform services the library uses: a monotonic tick counter with
// its rate, and a debug channel that takes one message at a time.
#ifndef QSTLGEO_PLATFORM_GMPLATFORM_H
#define QSTLGEO_PLATFORM_GMPLATFORM_H

#include <cstdint>

namespace gmPlatform {

// Current tick count of a monotonic counter.
std::int64_t ReadCounter() noexcept;

// Ticks per second of ReadCounter. Read it, never assume it.
std::int64_t CounterFrequency() noexcept;

// Sends one NUL-terminated message to whoever debugs this process; nowhere
// when nobody does. Silent on every error.
void DebugOutput(const char* message) noexcept;

}  // namespace gmPlatform

#endif  // QSTLGEO_PLATFORM_GMPLATFORM_H
