// CheckFile: one mesh file through the road of the library's calls, whose
// one result gives the answer, the counts and the bodies.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_CHECKFILE_H
#define QSTLGEO_TOOLS_STLGEOUTILS_CHECKFILE_H

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/MeshData.h"
#include "stlgeoutils/BodyTable.h"

namespace stlgeo {

struct CheckOptions {
  bool mergePositions = false;  // indexed formats go as a soup
  std::string reportPath;       // empty: no report
  BodyDetail detail = BodyDetail::Count;  // what the body count keeps
  // The run's inputs, which no per-object report may be (null: none).
  const class InputFiles* inputs = nullptr;
};

struct CheckResult {
  std::string path;
  // One object of a file of several (3MF, AMF, glTF): its name (may be
  // empty) and its id; the single-mesh formats have none.
  bool inObjects = false;
  std::string objectName;
  std::string objectId;
  MeshFormat format = MeshFormat::StlBinary;
  const char* call = "";              // the entry point that answered
  std::uint64_t triangles = 0;        // as read (polygons split)
  std::int64_t distinctTriangles = 0;  // after merging
  bool singleBody = false;
  std::int64_t bodies = 0;
  std::int64_t largestBody = 0;
  std::int64_t unreached = 0;  // distinct triangles the first one does not reach
  double seconds = 0;          // the answer, as the timing message has it
  std::string reportPath;      // written and complete, or empty
  // Set instead when the library was asked for a report that is missing or
  // cut short afterwards (a full disk, a path taken meanwhile).
  std::optional<ReadError> reportError;
  EdgeTally edges;             // of the whole mesh
  std::int64_t mergedBodies = -1;     // with --merge-positions, when that differs
  std::vector<BodyRow> bodyList;      // with BodyDetail::Table or Mesh
  std::shared_ptr<BodyMesh> bodyMesh;  // with BodyDetail::Mesh
};

// A result for each object of the file in the file's order, each checked
// on its own: one for the single-mesh formats. A report of a file of
// several objects is written per object, to ReportPathFor(reportPath, k,
// objects), after every one of those paths is found to be none of the
// inputs. Throws ReadError ("PATH: what is wrong") when the file cannot be
// read, a report path is an input, or an object cannot be checked; then no
// report is written for that object or the ones after it.
std::vector<CheckResult> CheckFile(const std::string& path, const CheckOptions& options);

// The input files of a run, taken once when it begins: what no report may
// be. Read-only afterwards, so parallel checks share it.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& paths);

  // Refuses, before anything is written, a set of report paths of which one
  // is the same file as an input ("-" included when it is a regular file),
  // by device and inode, or for a file that does not exist yet by where its
  // path leads. Throws ReadError naming the report.
  void RefuseReports(const std::vector<std::string>& reports) const;

 private:
  struct Input {
    const std::string* path;
    bool exists;
    struct stat info;
    std::string leads;
  };
  std::vector<Input> known_;
};

// The report file for the index-th (from 1) of `files` input files: OUT
// itself for one file, else OUT with ".N" before its extension.
std::string ReportPathFor(const std::string& out, std::size_t index, std::size_t files);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_CHECKFILE_H
