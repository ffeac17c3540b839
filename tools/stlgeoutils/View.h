// view: one self-contained HTML page that shows the bodies of a mesh file,
// each in its own colour, with the body table beside it.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_VIEW_H
#define QSTLGEO_TOOLS_STLGEOUTILS_VIEW_H

#include <string>

#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

struct ViewOptions {
  std::string file;
  std::string out;
  bool force = false;
  bool mergePositions = false;
};

// False when this build has no page (it was built without three.js).
bool ViewerBuilt() noexcept;

// The page of a file checked with BodyDetail::Mesh.
std::string ViewPage(const CheckResult& result);

// Writes the page and prints "OUT: FILE, B bodies, T triangles, N MB".
// Returns 0, or 2 after an error (printed to stderr).
int View(const ViewOptions& options);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_VIEW_H
