// IsSingleBody and IsSingleBodyQuick, and the road through the mesh that
// IsSingleBodyDebug takes.
//
// Each exported function is two layers with a catch-all each: the outer one
// only calls the inner routine; the inner one runs the call, whose working
// storage is scoped to it, so an exception (exhausted memory) frees it on
// its way out and the answer is false. Nothing is allocated here: all
// allocation happens in the mesh model.
#include <cstdint>

#include "api/gmEntryPoint.h"
#include "mesh/gmSingleBody.h"

namespace gmEntryPoint {

namespace {

double ElapsedSeconds(std::int64_t start, std::int64_t end) noexcept {
  const std::int64_t ticks = end - start;
  return static_cast<double>(ticks) / static_cast<double>(gmPlatform::CounterFrequency());
}

void SendTimingMessage(Call& call, const CallInput& input, bool answer) noexcept {
  const double seconds = ElapsedSeconds(call.start, gmPlatform::ReadCounter());
  const auto tri3Count = static_cast<std::int32_t>(input.tri3Count);
  if (input.xyz != nullptr) {
    SendMessage(call.message, "STLGeoUtils IsSingleBody(tri3s: %d)=%d :%lf s", tri3Count,
                answer ? 1 : 0, seconds);
  } else {
    SendMessage(call.message, "STLGeoUtils IsSingleBodyQuick(tri3s: %d)=%d :%lf s", tri3Count,
                answer ? 1 : 0, seconds);
  }
}

}  // namespace

bool RunCall(Call& call, const CallInput& input) {
  const std::uint64_t seed = CallSeed(call.start);
  const bool answer = input.xyz != nullptr
                          ? gmSingleBody::OfSoup(input.xyz, input.tri3Count, seed)
                          : gmSingleBody::OfIndices(input.indices, input.tri3Count, seed);
  SendTimingMessage(call, input, answer);
  return answer;
}

std::optional<bool> RunMeshCall(Call& call, gmTriangleMesh& mesh, const CallInput& input) {
  const auto tri3Count = static_cast<std::int32_t>(input.tri3Count);
  if (!mesh.AllocTables(tri3Count)) return std::nullopt;
  if (input.xyz != nullptr) {
    mesh.AddTri3sByPoints(input.xyz, tri3Count);
  } else {
    mesh.AddTri3sByIndices(input.indices, tri3Count);
  }
  const bool answer = mesh.IsConnected();
  SendTimingMessage(call, input, answer);
  return answer;
}

namespace {

bool IsSingleBodyInner(QuelvarSTLGeoUtils::Count count, double* xyz) {
  if (!IsSoupAccepted(count, xyz)) return false;
  try {
    Call call;
    return RunCall(call, CallInput::Soup(count, xyz));
  } catch (...) {
    return false;
  }
}

bool IsSingleBodyQuickInner(QuelvarSTLGeoUtils::Count tri3Count, std::int32_t* indices) {
  if (!IsIndexedAccepted(tri3Count, indices)) return false;
  try {
    Call call;
    return RunCall(call, CallInput::Indexed(tri3Count, indices));
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace gmEntryPoint

namespace QuelvarSTLGeoUtils {

bool IsSingleBody(Count count, double* xyz) {
  try {
    return gmEntryPoint::IsSingleBodyInner(count, xyz);
  } catch (...) {
    return false;
  }
}

bool IsSingleBodyQuick(Count tri3Count, std::int32_t* indices) {
  try {
    return gmEntryPoint::IsSingleBodyQuickInner(tri3Count, indices);
  } catch (...) {
    return false;
  }
}

}  // namespace QuelvarSTLGeoUtils
