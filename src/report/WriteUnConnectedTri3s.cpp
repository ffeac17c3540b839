#include "report/WriteUnConnectedTri3s.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char kHeader[] = "solid UnConnectedTri3s\n";
constexpr char kFacetHead[] = "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop";
constexpr char kVertexPrefix[] = "\n\t\t\tvertex ";
constexpr char kFacetTail[] = "\n\t\tendloop\n\tendfacet\n";
constexpr char kTrailer[] = "endsolid UnConnectedTri3s";

// Appends "%lf %lf %lf" of the position. Up to a magnitude of 1e76 the three
// numbers fit the 256-byte vertex buffer; "%lf" writes every digit of the
// integer part, so larger ones are formatted again at their full length.
void AppendVertex(std::string& text, const gmPosition& pos) {
  const double x = gmDoubleOf(pos.x), y = gmDoubleOf(pos.y), z = gmDoubleOf(pos.z);
  char buffer[256] = {};
  const int length = std::snprintf(buffer, sizeof buffer, "%lf %lf %lf", x, y, z);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    text.append(buffer);
    return;
  }
  std::string wide(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&wide[0], wide.size(), "%lf %lf %lf", x, y, z);
  text.append(wide.c_str());
}

// The triangles outside the first one's body, each once, in key order: in
// key order a repeat follows the triangle it repeats, which comes first in
// the input too.
std::vector<std::uint32_t> Unreached(const gmBodies& bodies) {
  std::vector<std::uint32_t> unreached;
  if (bodies.IsOneBody()) return unreached;
  const std::uint32_t first = bodies.BodyOf(0);
  for (std::size_t t = 1; t < bodies.Tri3s(); ++t) {
    if (bodies.BodyOf(t) != first) unreached.push_back(static_cast<std::uint32_t>(t));
  }
  gmKeyOrder(bodies, unreached);
  std::uint32_t previous[3] = {0, 0, 0};
  std::size_t kept = 0;
  for (std::size_t i = 0; i < unreached.size(); ++i) {
    std::uint32_t key[3];
    bodies.KeyOf(unreached[i], key);
    if (i == 0 || !std::equal(key, key + 3, previous)) unreached[kept++] = unreached[i];
    std::copy(key, key + 3, previous);
  }
  unreached.resize(kept);
  return unreached;
}

}  // namespace

namespace gmReport {

std::int32_t WriteUnConnectedTri3s(const gmBodies& bodies, std::string& stlText) {
  const std::vector<std::uint32_t> unreached = Unreached(bodies);
  // Room for the usual facet (six-decimal coordinates of a few digits) up
  // front, instead of doubling and copying the text as it grows.
  stlText.clear();
  stlText.reserve(sizeof kHeader + sizeof kTrailer + unreached.size() * 192);
  stlText.append(kHeader);
  for (const std::uint32_t t : unreached) {
    stlText.append(kFacetHead);
    for (std::size_t k = 0; k < 3; ++k) {
      stlText.append(kVertexPrefix);
      AppendVertex(stlText, bodies.Position(bodies.NodeOf(3 * t + k)));
    }
    stlText.append(kFacetTail);
  }
  stlText.append(kTrailer);
  return static_cast<std::int32_t>(unreached.size());
}

}  // namespace gmReport
