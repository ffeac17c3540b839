/*
 * Answers the single-body question with ADMesh: the soup is copied into an in-memory stl_file, the
 * exact check fills the neighbour table, and a flood fill over that table counts the parts. Two
 * separate shells give two parts and so false.
 */
#include <admesh/stl.h>

#include <cstring>
#include <vector>

#include "Peers.h"

bool AdmeshIsSingleBody(const double* xyz, std::int64_t tri3s) {
  stl_file stl;
  std::memset(&stl, 0, sizeof stl);
  stl_initialize(&stl);
  stl.stats.type = inmemory;
  stl.stats.number_of_facets = static_cast<int>(tri3s);
  stl.stats.original_num_facets = static_cast<int>(tri3s);
  stl_allocate(&stl);
  if (stl_get_error(&stl)) return false;
  for (std::int64_t t = 0; t < tri3s; ++t) {
    stl_facet& facet = stl.facet_start[t];
    for (int v = 0; v < 3; ++v) {
      const double* p = xyz + 9 * t + 3 * v;
      facet.vertex[v].x = static_cast<float>(p[0]);
      facet.vertex[v].y = static_cast<float>(p[1]);
      facet.vertex[v].z = static_cast<float>(p[2]);
    }
  }
  // Builds the table the fill reads, from exact matches of the float copies, so corners that
  // differ only beyond float precision count as equal.
  stl_check_facets_exact(&stl);

  // Parts: a flood fill over the neighbour table (-1 is no neighbour).
  const int n = stl.stats.number_of_facets;
  std::vector<char> reached(static_cast<std::size_t>(n), 0);
  std::vector<int> stack;
  int parts = 0;
  for (int start = 0; start < n; ++start) {
    if (reached[static_cast<std::size_t>(start)]) continue;
    ++parts;
    // Marked when pushed, not when popped, so no facet enters the stack twice.
    reached[static_cast<std::size_t>(start)] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      for (int neighbour : stl.neighbors_start[f].neighbor) {
        if (neighbour >= 0 && !reached[static_cast<std::size_t>(neighbour)]) {
          reached[static_cast<std::size_t>(neighbour)] = 1;
          stack.push_back(neighbour);
        }
      }
    }
  }
  stl_close(&stl);
  return parts == 1;
}
