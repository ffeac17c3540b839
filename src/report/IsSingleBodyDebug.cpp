// IsSingleBodyDebug: IsSingleBody, then the report of the unreached
// triangles, sent as a message and written to the caller's file
// (gmEntryPoint::Run).
#include "api/gmEntryPoint.h"

namespace {

bool IsSingleBodyDebugInner(QuelvarSTLGeoUtils::Count count, double* xyz, char* outPath) {
  if (!gmEntryPoint::IsSoupAccepted(count, xyz) || outPath == nullptr) return false;
  try {
    gmMeshInput input;
    input.tri3s = count / 9;
    input.xyz = xyz;
    return gmEntryPoint::Run(input, gmDetail::kReport, outPath)->answer;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace QuelvarSTLGeoUtils {

bool IsSingleBodyDebug(Count count, double* xyz, char* outPath) {
  try {
    return IsSingleBodyDebugInner(count, xyz, outPath);
  } catch (...) {
    return false;
  }
}

}  // namespace QuelvarSTLGeoUtils
