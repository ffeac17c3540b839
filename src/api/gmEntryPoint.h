// What the three entry points share: the two input checks, the road of a
// call from the start reading to the timing message, and the message rule.
#ifndef QSTLGEO_API_GMENTRYPOINT_H
#define QSTLGEO_API_GMENTRYPOINT_H

#include <cstdint>
#include <cstdio>
#include <optional>

#include "QuelvarSTLGeoutils.h"
#include "mesh/gmTriangleMesh.h"
#include "platform/gmPlatform.h"

namespace gmEntryPoint {

// One per call; a message is cut at 1,023 characters and a NUL.
constexpr std::size_t kMessageSize = 1024;
using MessageBuffer = char[kMessageSize];

// The message rule: printf-formatted into the buffer from its first byte,
// bounded by it, no newline added, sent once to the debug channel. When
// nobody listens there, the message is not made at all: the first "%lf" a
// process formats costs more than a small call.
template <class... Args>
void SendMessage(MessageBuffer& message, const char* format, Args... args) noexcept {
  if (!gmPlatform::DebugOutputHeard()) return;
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

// The input check of indexed triangles: at least one, and no more than the
// mesh's signed 32-bit ids can number.
inline bool IsIndexedAccepted(QuelvarSTLGeoUtils::Count tri3Count,
                              const std::int32_t* indices) noexcept {
  return indices != nullptr && tri3Count != 0 && tri3Count <= QuelvarSTLGeoUtils::kMaxIndexedTri3s;
}

// The input of an accepted call: a soup (xyz) or indexed triangles (indices).
struct CallInput {
  std::uint32_t tri3Count = 0;
  const double* xyz = nullptr;
  const std::int32_t* indices = nullptr;

  static CallInput Soup(QuelvarSTLGeoUtils::Count count, const double* xyz) noexcept {
    return {static_cast<std::uint32_t>(count / 9), xyz, nullptr};
  }
  static CallInput Indexed(QuelvarSTLGeoUtils::Count tri3Count, const std::int32_t* indices) noexcept {
    return {static_cast<std::uint32_t>(tri3Count), nullptr, indices};
  }
};

// What one call owns. The start reading is its first member, so the clock
// starts before anything else of the call is made; all of it goes when the
// call returns or an exception leaves it.
struct Call {
  std::int64_t start = gmPlatform::ReadCounter();
  MessageBuffer message;
};

// The road of a call after its input check: answers from the corners'
// nodes and edges alone (gmSingleBody), and sends the timing message
// ("IsSingleBody" for a soup, "IsSingleBodyQuick" for indices). Throws
// std::bad_alloc, before any message.
bool RunCall(Call& call, const CallInput& input);

// The same road through `mesh`, made with CallSeed(call.start), for a call
// that reads the mesh afterwards: sizes and fills it, walks it, and sends
// the timing message. Nothing, and no message, when the mesh refuses the
// size. Throws what the mesh throws.
std::optional<bool> RunMeshCall(Call& call, gmTriangleMesh& mesh, const CallInput& input);

}  // namespace gmEntryPoint

#endif  // QSTLGEO_API_GMENTRYPOINT_H
