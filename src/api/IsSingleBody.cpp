// IsSingleBody and IsSingleBodyQuick, and the road of a call that
// IsSingleBodyDebug shares.
//
// Each exported function is two layers with a catch-all each: the outer one
// only calls the inner routine; the inner one runs the call with the mesh as
// a local object, so an exception (exhausted memory) tears the mesh down on
// its way out and the answer is false. Nothing is allocated here: all
// allocation happens inside the mesh.
#include <cstdint>

#include "api/gmEntryPoint.h"

namespace gmEntryPoint {

namespace {

double ElapsedSeconds(std::int64_t start, std::int64_t end) noexcept {
  const std::int64_t ticks = end - start;
  return static_cast<double>(ticks) / static_cast<double>(gmPlatform::CounterFrequency());
}

}  // namespace

std::optional<bool> RunCall(Call& call, const CallInput& input) {
  const auto tri3Count = static_cast<std::int32_t>(input.tri3Count);
  if (!call.mesh.AllocTables(tri3Count)) return std::nullopt;
  if (input.xyz != nullptr) {
    call.mesh.AddTri3sByPoints(input.xyz, tri3Count);
  } else {
    call.mesh.AddTri3sByIndices(input.indices, tri3Count);
  }
  const bool answer = call.mesh.IsConnected();
  const double seconds = ElapsedSeconds(call.start, gmPlatform::ReadCounter());
  if (input.xyz != nullptr) {
    SendMessage(call.message, "STLGeoUtils IsSingleBody(tri3s: %d)=%d :%lf s", tri3Count,
                answer ? 1 : 0, seconds);
  } else {
    SendMessage(call.message, "STLGeoUtils IsSingleBodyQuick(tri3s: %d)=%d :%lf s", tri3Count,
                answer ? 1 : 0, seconds);
  }
  return answer;
}

namespace {

bool IsSingleBodyInner(QuelvarSTLGeoUtils::Count count, double* xyz) {
  if (!IsSoupAccepted(count, xyz)) return false;
  try {
    Call call;
    return RunCall(call, CallInput::Soup(count, xyz)).value_or(false);
  } catch (...) {
    return false;
  }
}

bool IsSingleBodyQuickInner(QuelvarSTLGeoUtils::Count tri3Count, std::int32_t* indices) {
  if (!IsIndexedAccepted(tri3Count, indices)) return false;
  try {
    Call call;
    return RunCall(call, CallInput::Indexed(tri3Count, indices)).value_or(false);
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
