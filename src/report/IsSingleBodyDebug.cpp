// IsSingleBodyDebug: IsSingleBody, then the report of the unreached
// triangles, sent as a message and written to the caller's file.
#include <string>

#include "api/gmEntryPoint.h"

namespace {

// The report runs on the walked mesh after the timing message. The text is
// complete before the message is sent and before the file is opened; the
// file is written in one piece, and whether that worked is never asked: a
// report that cannot be written changes no answer.
void ReportUnConnectedTri3s(const gmTriangleMesh& mesh, gmEntryPoint::MessageBuffer& message,
                            const char* outPath) {
  std::string stlText;
  const std::int32_t facets = mesh.WriteUnConnectedTri3s(stlText);
  gmEntryPoint::SendMessage(message, "STLGeoUtils FreeTri3s:%d, Output: %s", facets, outPath);
  gmPlatform::WriteTextFile(outPath, stlText.data(), stlText.size());
}

bool IsSingleBodyDebugInner(QuelvarSTLGeoUtils::Count count, double* xyz, char* outPath) {
  if (!gmEntryPoint::IsSoupAccepted(count, xyz) || outPath == nullptr) return false;
  try {
    gmEntryPoint::Call call;
    gmTriangleMesh mesh(gmEntryPoint::CallSeed(call.start));
    const std::optional<bool> answer =
        gmEntryPoint::RunMeshCall(call, mesh, gmEntryPoint::CallInput::Soup(count, xyz));
    if (!answer) return false;
    ReportUnConnectedTri3s(mesh, call.message, outPath);
    return *answer;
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
