// The report of the triangles that the walk did not reach, as ASCII STL.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/gmTriangleMesh.h"

namespace {

constexpr char kHeader[] = "solid UnConnectedTri3s\n";
constexpr char kFacetHead[] = "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop";
constexpr char kVertexPrefix[] = "\n\t\t\tvertex ";
constexpr char kFacetTail[] = "\n\t\tendloop\n\tendfacet\n";
constexpr char kTrailer[] = "endsolid UnConnectedTri3s";

// Appends "%lf %lf %lf" of the position. Up to a magnitude of 1e76 the three
// numbers fit the 256-byte vertex buffer; "%lf" writes every digit of the
// integer part, so larger ones are formatted again at their full length.
void AppendVertex(std::string& text, const gmPoint3& pos) {
  char buffer[256] = {};
  const int length = std::snprintf(buffer, sizeof buffer, "%lf %lf %lf", pos.x, pos.y, pos.z);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    text.append(buffer);
    return;
  }
  std::string wide(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&wide[0], wide.size(), "%lf %lf %lf", pos.x, pos.y, pos.z);
  text.append(wide.c_str());
}

}  // namespace

std::int32_t gmTriangleMesh::WriteUnConnectedTri3s(std::string& stlText) const {
  // Facets follow the triangle order (node ids from the largest to the
  // smallest); only the unreached triangles need sorting, so sort them here.
  std::vector<std::int32_t> unreached;
  for (std::int32_t id = 1; id <= tri3Table.Count(); ++id) {
    if (!IsSet(tri3Table[id].visited)) unreached.push_back(id);
  }
  std::sort(unreached.begin(), unreached.end(), [&](std::int32_t a, std::int32_t b) {
    return tri3Table[a] < tri3Table[b];
  });

  stlText.assign(kHeader);
  for (std::int32_t id : unreached) {
    std::int32_t nodes[3];
    tri3Table[id].GetNodes(nodes[0], nodes[1], nodes[2]);
    stlText.append(kFacetHead);
    for (std::int32_t node : nodes) {
      stlText.append(kVertexPrefix);
      AppendVertex(stlText, nodeTable[node].GetPos());
    }
    stlText.append(kFacetTail);
  }
  stlText.append(kTrailer);
  return static_cast<std::int32_t>(unreached.size());
}
