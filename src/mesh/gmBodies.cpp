// The body count: one flood fill per component, independent of the walk of
// IsConnected and of its flags.
#include <algorithm>
#include <vector>

#include "mesh/gmEdgeMarks.h"
#include "mesh/gmTriangleMesh.h"

gmBodies gmTriangleMesh::CountBodies() const {
  gmBodies bodies;
  const std::int32_t n = tri3Table.Count();
  bodies.tri3s = n;
  std::vector<bool> reached(static_cast<std::size_t>(n) + 1);
  gmEdgeMarks collected(edgeTable.Count());
  gmIdList stack;
  for (std::int32_t start = 1; start <= n; ++start) {
    if (reached[static_cast<std::size_t>(start)]) continue;
    std::int32_t size = 0;
    reached[static_cast<std::size_t>(start)] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const gmTri3& t = tri3Table[stack.back()];
      stack.pop_back();
      ++size;
      for (std::int32_t e : t.edges) {
        if (e <= 0 || e > edgeTable.Count() || !collected.Mark(e)) continue;
        for (std::int32_t u : edgeTable[e].tri3s) {
          if (!reached[static_cast<std::size_t>(u)]) {
            reached[static_cast<std::size_t>(u)] = true;
            stack.push_back(u);
          }
        }
      }
    }
    ++bodies.count;
    bodies.largest = std::max(bodies.largest, size);
    if (start == 1) bodies.first = size;
  }
  return bodies;
}
