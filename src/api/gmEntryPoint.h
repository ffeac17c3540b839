// What the three entry points share: the input check and the road of a
// soup call up to its timing message, and the message rule.
#ifndef QSTLGEO_API_GMENTRYPOINT_H
#define QSTLGEO_API_GMENTRYPOINT_H

#include <cstdint>
#include <cstdio>

#include "QuelvarSTLGeoutils.h"
#include "mesh/gmTriangleMesh.h"
#include "platform/gmPlatform.h"

namespace gmEntryPoint {

// One per call; a message is cut at 1,023 characters and a NUL.
constexpr std::size_t kMessageSize = 1024;
using MessageBuffer = char[kMessageSize];

// The message rule: printf-formatted into the buffer from its first byte,
// bounded by it, no newline added, sent once to the debug channel.
template <class... Args>
void SendMessage(MessageBuffer& message, const char* format, Args... args) noexcept {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  std::snprintf(message, kMessageSize, format, args...);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  gmPlatform::DebugOutput(message);
}

// The seed of one call's mesh hashes: the call's start reading, which
// differs from call to call, with where this call's stack and the library's
// code lie, which address-space randomisation moves from process to process.
// The mesh mixes it; nothing is kept between calls.
inline std::uint64_t CallSeed(std::int64_t start) noexcept {
  const char here = 0;
  const auto stack = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here));
  const auto code = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&CallSeed));
  return static_cast<std::uint64_t>(start) ^ (stack << 20 | stack >> 44) ^ (code << 40 | code >> 24);
}

// The input check of a soup: at least one triangle of nine doubles.
inline bool IsSoupAccepted(QuelvarSTLGeoUtils::Count count, const double* xyz) noexcept {
  return xyz != nullptr && count > 8 && count % 9 == 0;
}

// Sizes and fills the mesh from the soup, walks it, and sends the timing
// message "STLGeoUtils IsSingleBody(...)". Returns false, with no message,
// when the mesh refuses the size; the answer of the walk is in `answer`.
// Throws what the mesh throws.
bool RunSoupCall(gmTriangleMesh& mesh, QuelvarSTLGeoUtils::Count count, const double* xyz,
                 std::int64_t start, MessageBuffer& message, bool& answer);

}  // namespace gmEntryPoint

#endif  // QSTLGEO_API_GMENTRYPOINT_H
