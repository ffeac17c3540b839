#include "mesh/gmSingleBody.h"

#include "mesh/gmEdgeJoin.h"
#include "mesh/gmMeshKeys.h"
#include "mesh/gmNodeWeld.h"
#include "mesh/gmScratch.h"

namespace gmSingleBody {

bool OfSoup(const double* xyz, std::size_t tri3s, std::uint64_t seed) {
  gmEdgeJoin join(tri3s);
  const std::size_t cornerCount = 3 * tri3s;
  gmScratch<std::uint32_t> corners(cornerCount);
  std::uint32_t nodes = 0;
  {
    // A closed mesh has about half as many nodes as triangles.
    gmPositionWeld weld(tri3s / 2 + 8, gmMeshHashes(seed));
    for (std::size_t c = 0; c < cornerCount; ++c) {
      const gmPositionWeld::Position p = gmPositionWeld::Snapped(xyz + 3 * c);
      corners[c] = weld.Find(p, weld.Hash(p));
    }
    nodes = weld.Count();
  }
  return join.IsOneBody(corners, nodes);
}

bool OfIndices(const std::int32_t* indices, std::size_t tri3s, std::uint64_t seed) {
  gmEdgeJoin join(tri3s);
  const gmIndexWeld corners(indices, tri3s, gmMeshHashes(seed));
  return join.IsOneBody(corners, corners.Count());
}

}  // namespace gmSingleBody
