// gmBodies: the connected components of a mesh's registered triangles,
// counted across shared edges (gmTriangleMesh::CountBodies).
#ifndef QSTLGEO_MESH_GMBODIES_H
#define QSTLGEO_MESH_GMBODIES_H

#include <cstdint>

struct gmBodies {
  std::int32_t count = 0;    // number of bodies
  std::int32_t largest = 0;  // triangles in the largest body
  std::int32_t first = 0;    // triangles in the body of triangle 1
  std::int32_t tri3s = 0;    // registered (distinct) triangles
};

#endif  // QSTLGEO_MESH_GMBODIES_H
