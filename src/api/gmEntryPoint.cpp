// The road of every call: check, start reading, bodies, answer, end
// reading, timing message, and the report of IsSingleBodyDebug.
#include <algorithm>
#include <cstdint>
#include <string>

#include "api/gmEntryPoint.h"
#include "report/WriteUnConnectedTri3s.h"

namespace gmEntryPoint {

namespace {

double ElapsedSeconds(std::int64_t start, std::int64_t end) noexcept {
  const std::int64_t ticks = end - start;
  return static_cast<double>(ticks) / static_cast<double>(gmPlatform::CounterFrequency());
}

bool IsAccepted(const gmMeshInput& input) noexcept {
  using QuelvarSTLGeoUtils::Count;
  if (input.IsSoup()) {
    return input.tri3s != 0 && input.tri3s <= Count{0xffffffff} / 9 &&
           (input.source != nullptr || IsSoupAccepted(static_cast<Count>(9 * input.tri3s), input.xyz));
  }
  return input.tri3s <= QuelvarSTLGeoUtils::kMaxIndexedTri3s &&
         IsIndexedAccepted(static_cast<Count>(input.tri3s), input.indices);
}

// The report runs after the timing message. The text is complete before
// its message is sent and before the file is opened; the file is written in
// one piece, and whether that worked is never asked: a report that cannot
// be written changes no answer.
void Report(const gmBodies& bodies, MessageBuffer& message, bool heard, const char* outPath) {
  std::string stlText;
  const std::int32_t facets = gmReport::WriteUnConnectedTri3s(bodies, stlText);
  SendMessage(message, heard, "STLGeoUtils FreeTri3s:%d, Output: %s", facets, outPath);
  gmPlatform::WriteTextFile(outPath, stlText.data(), stlText.size());
}

}  // namespace

// The start reading differs from call to call; address-space randomisation
// moves the stack and the code from process to process.
std::uint64_t CallSeed(std::int64_t start) noexcept {
  const char here = 0;
  const auto stack = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here));
  const auto code = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&CallSeed));
  return static_cast<std::uint64_t>(start) ^ (stack << 20 | stack >> 44) ^ (code << 40 | code >> 24);
}

std::optional<Checked> Run(const gmMeshInput& input, gmDetail detail, const char* reportPath) {
  if (!IsAccepted(input) || (reportPath != nullptr && !input.IsSoup())) return std::nullopt;
  // The clock starts before anything of the call is made.
  const std::int64_t start = gmPlatform::ReadCounter();
  if (reportPath != nullptr) detail = std::max(detail, gmDetail::kReport);
  gmBodies bodies(input, detail, CallSeed(start));
  const bool answer = bodies.IsOneBody();
  const double seconds = ElapsedSeconds(start, gmPlatform::ReadCounter());
  MessageBuffer message;
  const bool heard = gmPlatform::DebugOutputHeard();
  const auto tri3Count = static_cast<std::int32_t>(input.tri3s);
  if (input.IsSoup()) {
    SendMessage(message, heard, "STLGeoUtils IsSingleBody(tri3s: %d)=%d :%lf s", tri3Count, answer ? 1 : 0,
                seconds);
  } else {
    SendMessage(message, heard, "STLGeoUtils IsSingleBodyQuick(tri3s: %d)=%d :%lf s", tri3Count,
                answer ? 1 : 0, seconds);
  }
  // The report of a single body is the empty solid: it needs no labels.
  if (detail != gmDetail::kReport || !answer) bodies.Describe();
  if (reportPath != nullptr) Report(bodies, message, heard, reportPath);
  return Checked{answer, seconds, std::move(bodies)};
}

}  // namespace gmEntryPoint
