// OutputFile: a file the tool writes as a whole (a body's STL, a page). It is
// written under a temporary name beside its place and moved there only when
// complete, so that a failure leaves no half file behind.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_OUTPUTFILE_H
#define QSTLGEO_TOOLS_STLGEOUTILS_OUTPUTFILE_H

#include <string>
#include <string_view>
#include <vector>

namespace stlgeo {

struct OutputRules {
  bool force = false;               // replace an existing file
  std::vector<std::string> inputs;  // never written over, force or not
};

// Throws ReadError ("PATH: cannot write: why") when `path` is an input, exists
// without rules.force, or cannot be written; then nothing is left at `path`
// that was not there before, and no temporary file either.
void WriteWholeFile(const std::string& path, std::string_view bytes, const OutputRules& rules);

// Writes all of `bytes` to `fd`, going on after a signal and after a part
// written. False on an error, with errno set (EIO for a write that took
// nothing).
bool WriteAll(int fd, std::string_view bytes);

// The refusals of WriteWholeFile that need no writing, so that a command
// can refuse before it spends time on the mesh.
void CheckOutputPath(const std::string& path, const OutputRules& rules);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_OUTPUTFILE_H
