// IsSingleBody and IsSingleBodyQuick.
//
// Each exported function is two layers with a catch-all each: the outer one
// only calls the inner routine; the inner one runs the call (gmEntryPoint),
// whose working storage is scoped to it, so an exception (exhausted memory)
// frees it on its way out and the answer is false.
#include <cstdint>

#include "api/gmEntryPoint.h"

namespace gmEntryPoint {
namespace {

bool IsSingleBodyInner(QuelvarSTLGeoUtils::Count count, double* xyz) {
  if (!IsSoupAccepted(count, xyz)) return false;
  try {
    gmMeshInput input;
    input.tri3s = count / 9;
    input.xyz = xyz;
    return Run(input, gmDetail::kAnswer)->answer;
  } catch (...) {
    return false;
  }
}

bool IsSingleBodyQuickInner(QuelvarSTLGeoUtils::Count tri3Count, std::int32_t* indices) {
  if (!IsIndexedAccepted(tri3Count, indices)) return false;
  try {
    gmMeshInput input;
    input.tri3s = tri3Count;
    input.indices = indices;
    return Run(input, gmDetail::kAnswer)->answer;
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
