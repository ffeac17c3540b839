// The platform services the library uses: a monotonic tick counter with its
// rate, a debug channel that takes one message at a time, a file write that
// cannot hurt its caller, and a hint for large blocks of memory.
#ifndef QSTLGEO_PLATFORM_GMPLATFORM_H
#define QSTLGEO_PLATFORM_GMPLATFORM_H

#include <cstddef>
#include <cstdint>

namespace gmPlatform {

// Current tick count of a monotonic counter.
std::int64_t ReadCounter() noexcept;

// Ticks per second of ReadCounter. Read it, never assume it.
std::int64_t CounterFrequency() noexcept;

// Sends one NUL-terminated message to whoever debugs this process; nowhere
// when nobody does. Silent on every error.
void DebugOutput(const char* message) noexcept;

// Whether a message sent now could reach anyone. False only when it surely
// cannot, so that a caller may skip making it; DebugOutput asks again.
bool DebugOutputHeard() noexcept;

// Creates the file at `path`, or empties an existing one, and writes the
// `size` bytes at `text` to it in text mode. Silent on every error: a file
// that cannot be written is left as it is or cut short, and nothing else
// happens. On Linux it never opens anything but a regular file (a FIFO, a
// socket or a device is skipped, so the call cannot block on it), and
// neither SIGXFSZ nor SIGPIPE raised by the write reaches the process.
void WriteTextFile(const char* path, const char* text, std::size_t size) noexcept;

// Asks the system to back this block with huge pages where it can; the mesh
// touches its large tables at random, and faulting them in 4 KiB at a time
// costs about as much as building the mesh. Changes nothing else.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;

}  // namespace gmPlatform

#endif  // QSTLGEO_PLATFORM_GMPLATFORM_H
