#include "stlgeoutils/CheckFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "api/gmEntryPoint.h"
#include "readers/MeshReader.h"
#include "readers/StlBinaryStream.h"
#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

// Refuses a report path the library could not write, before anything is
// written: the library itself stays silent about it. Only a regular file is
// written over: opening a FIFO would wait for a reader, and a device or a
// socket is no report.
void CheckReportPath(const std::string& report) {
  const auto refuse = [&](const char* why) { Fail(report, std::string("cannot write the report: ") + why); };
  struct stat info {};
  if (stat(report.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) refuse("is a directory");
    if (!S_ISREG(info.st_mode)) refuse("is not a regular file");
    if (access(report.c_str(), W_OK) != 0) refuse(std::strerror(errno));
    return;
  }
  const std::size_t slash = report.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : report.substr(0, slash + 1);
  if (stat(dir.c_str(), &info) != 0) refuse(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) refuse(std::strerror(ENOTDIR));
  if (access(dir.c_str(), W_OK | X_OK) != 0) refuse(std::strerror(errno));
}

// Where a path leads: the real path of an existing file, else the real path
// of its directory and its last name as given; the path itself when even
// the directory is not there.
std::string WherePathLeads(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (realpath(dir.c_str(), resolved) == nullptr) return path;
  const std::string base = resolved;
  return (base == "/" ? base : base + "/") + name;
}

// The file at a report path, as it was before the call.
struct Before {
  struct stat info;
  std::time_t callStart;
};

// A file unchanged since well before the call was not written by it. File
// times tick coarsely (a few ms), so a file changed just before the call
// might look the same after it: that one is given the benefit of the doubt.
bool Untouched(const Before& before, const struct stat& after) {
  const struct stat& was = before.info;
  return was.st_ctim.tv_sec + 1 < before.callStart && was.st_ino == after.st_ino &&
         was.st_dev == after.st_dev && was.st_size == after.st_size &&
         was.st_mtim.tv_sec == after.st_mtim.tv_sec && was.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
         was.st_ctim.tv_sec == after.st_ctim.tv_sec && was.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// The library writes the report through a stream that reports nothing, so
// it is looked at afterwards: there, a regular file changed by the call,
// ending as the report's text ends (text mode may add a CR).
std::optional<std::string> ReportProblem(const std::string& report, const Before* before) {
  const int fd = open(report.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string("the report was not written: ") + std::strerror(errno);
  struct stat info {};
  std::optional<std::string> problem;
  constexpr std::string_view kEnd = "endsolid UnConnectedTri3s";
  char tail[kEnd.size() + 2];
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "the report is not a regular file";
  } else if (before != nullptr && Untouched(*before, info)) {
    problem = "the report was not written";
  } else {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t want = std::min(size, sizeof tail);
    std::string_view end;
    const ssize_t got = pread(fd, tail, want, static_cast<off_t>(size - want));
    if (got == static_cast<ssize_t>(want)) end = std::string_view(tail, want);
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r')) end.remove_suffix(1);
    if (end.size() < kEnd.size() || end.substr(end.size() - kEnd.size()) != kEnd) {
      problem = "the report was cut short (it does not end with '" + std::string(kEnd) + "')";
    }
  }
  close(fd);
  return problem;
}

// The file's triangles as the check welds them, piece by piece.
class StreamSource final : public gmSoupSource {
 public:
  explicit StreamSource(StlBinaryStream& stream) : stream_(stream) {}
  std::size_t Read(double* xyz, std::size_t max) override { return stream_.Read(xyz, max); }

 private:
  StlBinaryStream& stream_;
};

// One check of `input`, the mesh of `result`, whose one result gives the
// answer, the counts and the table alike. `mesh` is what the input points
// into; the table keeps what it needs of it.
CheckResult CheckInput(CheckResult result, const gmMeshInput& input, MeshData mesh, const CheckOptions& options) {
  Before before{{}, std::time(nullptr)};
  const bool existed = !options.reportPath.empty() && stat(options.reportPath.c_str(), &before.info) == 0;
  std::optional<gmEntryPoint::Checked> checked;
  try {
    // The bodies' shapes only for a table.
    const gmDetail detail = options.detail == BodyDetail::Count ? gmDetail::kCounts : gmDetail::kTables;
    checked = gmEntryPoint::Run(input, detail, options.reportPath.empty() ? nullptr : options.reportPath.c_str());
    if (!input.IsSoup()) {
      // With equal positions joined, as --merge-positions would check it.
      const std::optional<std::size_t> merged =
          gmBodies::CountWithPositionsMerged(input, gmEntryPoint::CallSeed(gmPlatform::ReadCounter()));
      if (merged && *merged != checked->bodies.Count()) result.mergedBodies = static_cast<std::int64_t>(*merged);
    }
  } catch (const std::bad_alloc&) {
    Fail(result.path, "out of memory", ErrorClass::Memory);
  }
  // The readers keep to the limits of the calls.
  if (!checked) Fail(result.path, "the library refused the mesh", ErrorClass::Limit);
  result.call = !options.reportPath.empty() ? "IsSingleBodyDebug" : input.IsSoup() ? "IsSingleBody" : "IsSingleBodyQuick";
  result.singleBody = checked->answer;
  result.seconds = checked->seconds;
  if (input.IsSoup()) mesh.soup = {};  // the check keeps the nodes' positions
  BodyCount count =
      TableOf(std::make_shared<const gmBodies>(std::move(checked->bodies)), std::move(mesh), options.detail);
  result.distinctTriangles = count.distinct;
  result.bodies = count.bodies;
  result.largestBody = count.largest;
  result.unreached = count.unreached;
  result.edges = count.edges;
  result.bodyList = std::move(count.rows);
  result.bodyMesh = std::move(count.mesh);
  if (!options.reportPath.empty()) {
    const std::optional<std::string> problem = ReportProblem(options.reportPath, existed ? &before : nullptr);
    if (problem) {
      result.reportError.emplace(options.reportPath, *problem);
    } else {
      result.reportPath = options.reportPath;
    }
  }
  return result;
}

// One mesh, the whole file or one of its objects.
CheckResult CheckMesh(const std::string& path, MeshData mesh, const CheckOptions& options) {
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
  gmMeshInput input;
  input.tri3s = static_cast<std::size_t>(result.triangles);
  if (soup) {
    input.xyz = mesh.soup.data();
  } else {
    input.indices = mesh.indices.data();
    input.vertices = mesh.positions.data();
    input.vertexCount = mesh.positions.size() / 3;
  }
  return CheckInput(std::move(result), input, std::move(mesh), options);
}

// A binary STL, welded as it is read.
CheckResult CheckStream(const std::string& path, StlBinaryStream& stream, const CheckOptions& options) {
  CheckResult result;
  result.path = path;
  result.format = MeshFormat::StlBinary;
  result.triangles = stream.Tri3Count();
  StreamSource source(stream);
  gmMeshInput input;
  input.tri3s = stream.Tri3Count();
  input.source = &source;
  MeshData none;
  none.format = MeshFormat::StlBinary;
  return CheckInput(std::move(result), input, std::move(none), options);
}

}  // namespace

std::vector<CheckResult> CheckFile(const std::string& path, const CheckOptions& options) {
  if (!options.reportPath.empty()) CheckReportPath(options.reportPath);
  // A binary STL, the large files' format, is never held whole.
  if (const std::unique_ptr<StlBinaryStream> stream = StlBinaryStream::Open(path)) {
    std::vector<CheckResult> results;
    results.push_back(CheckStream(path, *stream, options));
    return results;
  }
  std::vector<MeshObject> objects = ReadMeshObjects(path);
  // The numbered reports of a file of objects are known only now: none of
  // them may be an input, and that is settled before the first is written.
  std::vector<std::string> reports;
  if (!options.reportPath.empty() && objects.size() > 1) {
    for (std::size_t k = 0; k < objects.size(); ++k) {
      reports.push_back(ReportPathFor(options.reportPath, k + 1, objects.size()));
    }
    if (options.inputs != nullptr) options.inputs->RefuseReports(reports);
    for (const std::string& report : reports) CheckReportPath(report);
  }
  std::vector<CheckResult> results;
  results.reserve(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k) {
    MeshObject& object = objects[k];
    CheckOptions one = options;
    if (!reports.empty()) one.reportPath = reports[k];
    const bool inObjects = HoldsObjects(object.mesh.format);
    results.push_back(CheckMesh(path, std::move(object.mesh), one));
    results.back().inObjects = inObjects;
    results.back().objectName = std::move(object.name);
    results.back().objectId = std::move(object.id);
  }
  return results;
}

InputFiles::InputFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    Input input{&path, false, {}, {}};
    if (path == "-") {
      input.exists = fstat(STDIN_FILENO, &input.info) == 0 && S_ISREG(input.info.st_mode);
      if (!input.exists) continue;
    } else {
      input.exists = stat(path.c_str(), &input.info) == 0;
      input.leads = WherePathLeads(path);
    }
    known_.push_back(std::move(input));
  }
}

void InputFiles::RefuseReports(const std::vector<std::string>& reports) const {
  for (const std::string& report : reports) {
    struct stat info {};
    const bool exists = stat(report.c_str(), &info) == 0;
    const std::string leads = exists ? std::string() : WherePathLeads(report);
    for (const Input& input : known_) {
      const bool same = exists ? input.exists && input.info.st_dev == info.st_dev && input.info.st_ino == info.st_ino
                               : *input.path != "-" && (*input.path == report || input.leads == leads);
      if (same) Fail(report, "cannot write the report: it is the input file " + TextPath(*input.path));
    }
  }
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
