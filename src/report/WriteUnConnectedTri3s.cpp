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

struct UnreachedTri3 {
  std::int32_t key[3];  // node ids from the largest to the smallest
  std::int32_t id;
};

bool KeyLess(const UnreachedTri3& a, const UnreachedTri3& b) noexcept {
  return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
}

// Sorts by key. When every largest node id lies in 1 .. nodeCount (always on
// a mesh filled from points) the triangles are first distributed by it in
// one counting pass; only the few that share their largest node need
// comparing then. Distinct triangles have distinct keys, so the order is
// that of any sort.
void SortByKey(std::vector<UnreachedTri3>& tri3s, std::int32_t nodeCount) {
  const bool inRange = std::all_of(tri3s.begin(), tri3s.end(), [&](const UnreachedTri3& t) {
    return t.key[2] >= 1 && t.key[0] <= nodeCount;
  });
  if (!inRange) {
    std::sort(tri3s.begin(), tri3s.end(), KeyLess);
    return;
  }
  std::vector<std::size_t> next(static_cast<std::size_t>(nodeCount) + 2, 0);
  for (const UnreachedTri3& t : tri3s) ++next[static_cast<std::size_t>(t.key[0]) + 1];
  for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
  std::vector<UnreachedTri3> sorted(tri3s.size());
  for (const UnreachedTri3& t : tri3s) sorted[next[static_cast<std::size_t>(t.key[0])]++] = t;
  for (auto run = sorted.begin(); run != sorted.end();) {
    auto end = std::find_if(run, sorted.end(), [&](const UnreachedTri3& t) { return t.key[0] != run->key[0]; });
    std::sort(run, end, KeyLess);
    run = end;
  }
  tri3s.swap(sorted);
}

}  // namespace

std::int32_t gmTriangleMesh::WriteUnConnectedTri3s(std::string& stlText) const {
  // Facets follow the triangle order (node ids from the largest to the
  // smallest); only the unreached triangles need sorting, so sort them here,
  // by keys copied out in one pass rather than read through the table at
  // every comparison.
  std::vector<UnreachedTri3> unreached;
  for (std::int32_t id = 1; id <= tri3Table.Count(); ++id) {
    const gmTri3& t = tri3Table[id];
    if (!IsSet(t.visited)) unreached.push_back({{t.Key(0), t.Key(1), t.Key(2)}, id});
  }
  SortByKey(unreached, nodeTable.Count());

  // Room for the usual facet (six-decimal coordinates of a few digits) up
  // front, instead of doubling and copying the text as it grows.
  stlText.clear();
  stlText.reserve(sizeof kHeader + sizeof kTrailer + unreached.size() * 192);
  stlText.append(kHeader);
  for (const UnreachedTri3& u : unreached) {
    std::int32_t nodes[3];
    tri3Table[u.id].GetNodes(nodes[0], nodes[1], nodes[2]);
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
