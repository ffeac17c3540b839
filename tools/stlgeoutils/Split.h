// split: each body of a mesh file written to its own binary STL, ranked as
// in the body table (largest first).
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_SPLIT_H
#define QSTLGEO_TOOLS_STLGEOUTILS_SPLIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "stlgeoutils/BodyTable.h"

namespace stlgeo {

struct SplitOptions {
  std::vector<std::string> files;
  std::string dir;
  std::int64_t minTriangles = 0;  // smaller bodies are dropped
  bool largest = false;           // body 1 only
  bool json = false;
  bool force = false;
  bool mergePositions = false;
};

// DIR/<stem>.body-001.stl for rank 1 of "some/where/<stem>.ext";
// DIR/<stem>.object-<id>.body-001.stl for that of the object `object` (its
// id) of a file of several.
std::string BodyFileName(const std::string& dir, const std::string& source, std::size_t rank,
                         const std::string& object = "");

// The bytes of a binary STL of the body of rank `rank`: its distinct
// triangles in id order, corners in the order first given, float32.
std::string BodyStl(const BodyMesh& mesh, std::size_t rank);

// Prints a line (or a JSON object) per written file; an error goes to
// stderr as "stlgeoutils: PATH: what" and the other files still go on.
// Returns 0, or 2 after any error.
int Split(const SplitOptions& options);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_SPLIT_H
