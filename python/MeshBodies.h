// The bodies of a mesh as the Python module reports them: a body label for
// every input triangle beside the table of bodies that the tool's check
// --bodies prints, both from the one check of the library's road.
#ifndef QSTLGEO_PYTHON_MESHBODIES_H
#define QSTLGEO_PYTHON_MESHBODIES_H

#include <cstdint>
#include <vector>

namespace stlgeo_python {

struct BodyRow {
  std::int64_t triangles = 0;      // distinct triangles
  std::int64_t firstTriangle = 0;  // 1-based input index of its first triangle
  double bboxMin[3] = {0, 0, 0};
  double bboxMax[3] = {0, 0, 0};
  double area = 0;
  bool closed = false;  // every edge of the body has exactly two triangles
  double volume = 0;    // enclosed, when closed
  std::int64_t openEdges = 0;         // edges with one triangle
  std::int64_t nonmanifoldEdges = 0;  // edges with three or more
};

struct MeshBodies {
  // Per input triangle, the index of its body in `rows`; a repeated
  // triangle has the label of its first occurrence.
  std::vector<std::int32_t> labels;
  // Largest first; equal sizes in the order of their first triangles.
  std::vector<BodyRow> rows;
  std::int64_t openEdges = 0;
  std::int64_t nonmanifoldEdges = 0;
};

// `tri3s` triangles of nine doubles each at `xyz`, corners merged as
// IsSingleBody merges them. Throws std::bad_alloc.
MeshBodies SoupBodies(const double* xyz, std::int64_t tri3s);

// `tri3s` triangles of three indices into `vertices` (three doubles each),
// joined by index as IsSingleBodyQuick joins them; the vertices give only the
// figures. The caller has checked that every index lies in [0, vertexCount);
// one that another thread changes meanwhile gives wrong figures, never a
// read outside the arrays. Throws std::bad_alloc.
MeshBodies IndexedBodies(const double* vertices, std::int64_t vertexCount,
                         const std::int32_t* faces, std::int64_t tri3s);

// A soup as an indexed mesh: each distinct corner once, by the weld of
// IsSingleBody (snapped positions, in the order of their first corner), and
// three vertex indices per triangle. The positions are the snapped ones the
// figures of SoupBodies are made of, so bodies(vertices, faces) of the
// result is SoupBodies of the soup. Throws std::bad_alloc.
struct WeldedSoup {
  std::vector<double> vertices;     // three per vertex
  std::vector<std::int32_t> faces;  // three per triangle
};
WeldedSoup WeldSoup(const double* xyz, std::int64_t tri3s);

}  // namespace stlgeo_python

#endif  // QSTLGEO_PYTHON_MESHBODIES_H
