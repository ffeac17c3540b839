// The report of IsSingleBodyDebug: the triangles outside the first
// triangle's body as an ASCII STL solid named "UnConnectedTri3s".
#ifndef QSTLGEO_REPORT_WRITEUNCONNECTEDTRI3S_H
#define QSTLGEO_REPORT_WRITEUNCONNECTEDTRI3S_H

#include <cstdint>
#include <string>

#include "mesh/gmBodies.h"

// Replaces stlText with the report of `bodies` (a soup, described at
// kReport or beyond) and returns its facet count. Facets come in key order
// (gmKeyOrder), a repeated triangle once, with its first corner order; the
// vertices are the snapped positions, "%lf %lf %lf". Throws std::bad_alloc.
namespace gmReport {

std::int32_t WriteUnConnectedTri3s(const gmBodies& bodies, std::string& stlText);

}  // namespace gmReport

#endif  // QSTLGEO_REPORT_WRITEUNCONNECTEDTRI3S_H
