// IsSingleBody and IsSingleBodyQuick.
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

bool RunSoupCall(gmTriangleMesh& mesh, QuelvarSTLGeoUtils::Count count, const double* xyz,
                 std::int64_t start, MessageBuffer& message, bool& answer) {
  const std::uint32_t tri3Count = static_cast<std::uint32_t>(count / 9);
  if (!mesh.AllocTables(static_cast<std::int32_t>(tri3Count))) return false;
  mesh.AddTri3sByPoints(xyz, static_cast<std::int32_t>(tri3Count));
  answer = mesh.IsConnected();
  const std::int64_t end = gmPlatform::ReadCounter();
  SendMessage(message, "STLGeoUtils IsSingleBody(tri3s: %d)=%d :%lf s",
              static_cast<std::int32_t>(tri3Count), answer ? 1 : 0, ElapsedSeconds(start, end));
  return true;
}

namespace {

bool IsSingleBodyInner(QuelvarSTLGeoUtils::Count count, double* xyz) {
  if (!IsSoupAccepted(count, xyz)) return false;
  const std::int64_t start = gmPlatform::ReadCounter();
  try {
    gmTriangleMesh mesh(gmEntryPoint::CallSeed(start));
    MessageBuffer message;
    bool answer = false;
    return RunSoupCall(mesh, count, xyz, start, message, answer) && answer;
  } catch (...) {
    return false;
  }
}

// The ids of the mesh are signed 32-bit and an indexed mesh may have 3T
// distinct nodes and edges, so T is at most (2^31 - 2) / 3.
constexpr QuelvarSTLGeoUtils::Count kMaxIndexedTri3s = (INT32_MAX - 1) / 3;

bool IsSingleBodyQuickInner(QuelvarSTLGeoUtils::Count tri3Count, std::int32_t* indices) {
  if (indices == nullptr || tri3Count == 0 || tri3Count > kMaxIndexedTri3s) return false;
  const std::int64_t start = gmPlatform::ReadCounter();
  try {
    gmTriangleMesh mesh(gmEntryPoint::CallSeed(start));
    MessageBuffer message;
    if (!mesh.AllocTables(static_cast<std::int32_t>(tri3Count))) return false;
    mesh.AddTri3sByIndices(indices, static_cast<std::int32_t>(tri3Count));
    const bool answer = mesh.IsConnected();
    const std::int64_t end = gmPlatform::ReadCounter();
    SendMessage(message, "STLGeoUtils IsSingleBodyQuick(tri3s: %d)=%d :%lf s",
                static_cast<std::int32_t>(tri3Count), answer ? 1 : 0, ElapsedSeconds(start, end));
    return answer;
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
