// What the tool prints for a checked file: one line of text, or one JSON
// object on one line.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
#define QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H

#include <string>

#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// "PATH: single body, 12 triangles (0.01 ms)" or
// "PATH: not a single body: 2 bodies, 24 triangles, 12 not reached from the
// first, largest body 12 (0.02 ms)", then "; report OUT" when one was written.
std::string ResultLine(const CheckResult& result);

std::string ResultJson(const CheckResult& result);

// {"path": PATH, "error": WHAT}; `message` is the whole error line, whose
// "PATH: " prefix is dropped.
std::string ErrorJson(const std::string& path, const std::string& message);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_OUTPUT_H
