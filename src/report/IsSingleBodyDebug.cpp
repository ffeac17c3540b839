// IsSingleBodyDebug: IsSingleBody, then the report of the unreached
// triangles, sent as a message and written to the caller's file.
#include <fstream>
#include <string>

#include "api/gmEntryPoint.h"

namespace {

// The report runs on the walked mesh after the timing message. The text is
// complete before the message is sent and before the file is opened; the
// file is written in one insertion. The stream throws nothing and its state
// is never read: a report that cannot be written changes no answer.
void ReportUnConnectedTri3s(const gmTriangleMesh& mesh, gmEntryPoint::MessageBuffer& message,
                            const char* outPath) {
  std::string stlText;
  const std::int32_t facets = mesh.WriteUnConnectedTri3s(stlText);
  gmEntryPoint::SendMessage(message, "STLGeoUtils FreeTri3s:%d, Output: %s", facets, outPath);
  std::ofstream out;
  out.open(outPath, std::ios::out);
  out << stlText;
  out.flush();
  out.close();
}

bool IsSingleBodyDebugInner(QuelvarSTLGeoUtils::Count count, double* xyz, char* outPath) {
  if (!gmEntryPoint::IsSoupAccepted(count, xyz) || outPath == nullptr) return false;
  const std::int64_t start = gmPlatform::ReadCounter();
  try {
    gmTriangleMesh mesh(gmEntryPoint::CallSeed(start));
    gmEntryPoint::MessageBuffer message;
    bool answer = false;
    if (!gmEntryPoint::RunSoupCall(mesh, count, xyz, start, message, answer)) return false;
    ReportUnConnectedTri3s(mesh, message, outPath);
    return answer;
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
