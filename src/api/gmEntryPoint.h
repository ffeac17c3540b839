// gmEntryPoint: the road of every call, from the input check to the last
// message, and the one interface the entry points, the tool and the module
// share: a soup or indexed triangles in, the answer and the bodies out
// (gmBodies), with the messages and the report of the exported calls.
#ifndef QSTLGEO_API_GMENTRYPOINT_H
#define QSTLGEO_API_GMENTRYPOINT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "QuelvarSTLGeoutils.h"
#include "mesh/gmBodies.h"
#include "platform/gmPlatform.h"

namespace gmEntryPoint {

// One per call; a message is cut at 1,023 characters and a NUL.
constexpr std::size_t kMessageSize = 1024;
using MessageBuffer = char[kMessageSize];

// The message rule: printf-formatted into the buffer from its first byte,
// bounded by it, no newline added, sent once to the debug channel. When
// nobody listens there (`heard`: asked once a call, at its first message),
// the message is not made at all: the first "%lf" a process formats costs
// more than a small call, and asking costs a few system calls.
template <class... Args>
void SendMessage(MessageBuffer& message, bool heard, const char* format, Args... args) noexcept {
  if (!heard) return;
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

// The input check of a soup: at least one triangle of nine doubles.
inline bool IsSoupAccepted(QuelvarSTLGeoUtils::Count count, const double* xyz) noexcept {
  return xyz != nullptr && count > 8 && count % 9 == 0;
}

// The input check of indexed triangles: at least one, and no more than
// signed 32-bit ids can number.
inline bool IsIndexedAccepted(QuelvarSTLGeoUtils::Count tri3Count,
                              const std::int32_t* indices) noexcept {
  return indices != nullptr && tri3Count != 0 && tri3Count <= QuelvarSTLGeoUtils::kMaxIndexedTri3s;
}

// The seed of one call's hashes, from the counter's reading `start` and
// where the call's stack and the library's code lie. Nothing is kept
// between calls.
std::uint64_t CallSeed(std::int64_t start) noexcept;

// What one call of the road gives back.
struct Checked {
  bool answer;
  double seconds;  // of the timing message: from the start to the answer
  gmBodies bodies;
};

// The road of a call: the input check of IsSingleBody (a soup) or
// IsSingleBodyQuick (indices), nothing when it refuses; the bodies as far as
// `detail` (at kReport, a single body is not described: its report needs
// nothing of it); the timing message ("IsSingleBody" for a soup,
// "IsSingleBodyQuick" for indices) after the answer; and with a
// `reportPath` (a soup), the report of IsSingleBodyDebug: its message, then
// its file. Throws std::bad_alloc; before the timing message, no message.
std::optional<Checked> Run(const gmMeshInput& input, gmDetail detail, const char* reportPath = nullptr);

}  // namespace gmEntryPoint

#endif  // QSTLGEO_API_GMENTRYPOINT_H
