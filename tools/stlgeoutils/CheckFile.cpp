#include "stlgeoutils/CheckFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <new>
#include <vector>

#include "QuelvarSTLGeoutils.h"
#include "readers/MeshReader.h"

namespace stlgeo {

namespace {

using QuelvarSTLGeoUtils::Count;

// Below this the body count runs after the call rather than beside it: a
// thread would cost more than it saves.
constexpr std::uint64_t kParallelTri3s = 4096;

// Refuses a report path the library could not write, before anything is
// written: the library itself stays silent about it.
void CheckReportPath(const std::string& report) {
  const auto refuse = [&](const char* why) { Fail(report, std::string("cannot write the report: ") + why); };
  struct stat info {};
  if (stat(report.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) refuse("is a directory");
    if (access(report.c_str(), W_OK) != 0) refuse(std::strerror(errno));
    return;
  }
  const std::size_t slash = report.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : report.substr(0, slash + 1);
  if (stat(dir.c_str(), &info) != 0) refuse(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) refuse(std::strerror(ENOTDIR));
  if (access(dir.c_str(), W_OK | X_OK) != 0) refuse(std::strerror(errno));
}

struct Answer {
  bool single = false;
  double seconds = 0;
  const char* call = "";
};

template <class Call>
Answer TimedCall(const char* name, Call call) {
  const auto start = std::chrono::steady_clock::now();
  const bool single = call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {single, elapsed.count(), name};
}

// The one library call of the file, timed alone.
Answer AskLibrary(MeshData& mesh, bool soup, const std::string& reportPath) {
  if (!reportPath.empty()) {
    std::vector<char> out(reportPath.begin(), reportPath.end());
    out.push_back('\0');
    return TimedCall("IsSingleBodyDebug", [&] {
      return QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(mesh.soup.size()),
                                                   mesh.soup.data(), out.data());
    });
  }
  if (soup) {
    return TimedCall("IsSingleBody", [&] {
      return QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(mesh.soup.size()), mesh.soup.data());
    });
  }
  return TimedCall("IsSingleBodyQuick", [&] {
    return QuelvarSTLGeoUtils::IsSingleBodyQuick(static_cast<Count>(mesh.indices.size() / 3),
                                                 mesh.indices.data());
  });
}

BodyCount Await(std::future<BodyCount>& bodies, const std::string& path) {
  try {
    return bodies.get();
  } catch (const std::bad_alloc&) {
    Fail(path, "out of memory while counting bodies");
  }
}

}  // namespace

CheckResult CheckFile(const std::string& path, const CheckOptions& options) {
  if (!options.reportPath.empty()) CheckReportPath(options.reportPath);
  MeshData mesh = ReadMeshFile(path);
  CheckResult result;
  result.path = path;
  result.format = mesh.format;
  result.triangles = mesh.Tri3Count();
  // The report is written from positions, so it needs a soup too.
  const bool soup = !mesh.Indexed() || options.mergePositions || !options.reportPath.empty();
  if (mesh.Indexed() && soup) {
    mesh.soup = SoupFromIndexed(mesh, path);
    mesh.indices = {};
  }
  // The body count builds a second mesh; beside the call it costs no time.
  const std::launch policy =
      result.triangles >= kParallelTri3s ? std::launch::async : std::launch::deferred;
  std::future<BodyCount> bodies = std::async(policy, CountBodies, std::cref(mesh), soup, options.detail);
  const Answer answer = AskLibrary(mesh, soup, options.reportPath);
  BodyCount count = Await(bodies, path);
  const gmBodies& counted = count.counted;
  const bool allReached = counted.tri3s > 0 && counted.first == counted.tri3s;
  // A false answer for a mesh the walk covers is a failed call (memory).
  if (!answer.single && allReached) Fail(path, "the library could not check the mesh (out of memory?)");
  if (answer.single && !allReached) Fail(path, "the library and the body count disagree");
  result.call = answer.call;
  result.singleBody = answer.single;
  result.seconds = answer.seconds;
  result.distinctTriangles = counted.tri3s;
  result.bodies = counted.count;
  result.largestBody = counted.largest;
  result.unreached = counted.tri3s - counted.first;
  result.edges = count.edges;
  result.mergedBodies = count.mergedBodies;
  result.bodyList = std::move(count.rows);
  result.bodyMesh = std::move(count.mesh);
  if (!options.reportPath.empty()) {
    struct stat info {};
    if (stat(options.reportPath.c_str(), &info) != 0) Fail(options.reportPath, "the report was not written");
    result.reportPath = options.reportPath;
  }
  return result;
}

std::string ReportPathFor(const std::string& out, std::size_t index, std::size_t files) {
  if (files <= 1) return out;
  const std::size_t slash = out.find_last_of('/');
  const std::size_t dot = out.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0 &&
                            (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? out.substr(0, dot) : out;
  const std::string extension = hasExtension ? out.substr(dot) : "";
  return stem + "." + std::to_string(index) + extension;
}

}  // namespace stlgeo
