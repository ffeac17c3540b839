// The platform of the WebAssembly build, in a browser page or in node: no
// sockets and no debugger, so the debug channel is the JavaScript console,
// and the counter is the one the page has (performance.now()).
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>

#include "platform/gmPlatform.h"

namespace gmPlatform {

// performance.now() gives milliseconds as a double, finer than a
// millisecond (how much finer is the browser's choice); nanosecond ticks
// keep all of it.
std::int64_t ReadCounter() noexcept { return std::llround(emscripten_get_now() * 1e6); }

std::int64_t CounterFrequency() noexcept { return 1000000000; }

// The console is always there; whoever opened the developer tools sees it.
bool DebugOutputHeard() noexcept { return true; }

// console.debug, the console's verbose level: the page's own messages stay
// apart from the library's timing lines.
void DebugOutput(const char* message) noexcept {
  EM_ASM({ console.debug(UTF8ToString($0)); }, message);
}

// The module's own file system (in memory): a report written there is read
// back by the page, nowhere else.
void WriteTextFile(const char* path, const char* text, std::size_t size) noexcept {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fwrite(text, 1, size, file);
  std::fclose(file);
}

// WebAssembly memory has one page size.
void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  (void)block;
  (void)bytes;
}

}  // namespace gmPlatform
