#include "mesh/gmSingleBody.h"

#include <algorithm>

#include "mesh/gmBlock.h"
#include "mesh/gmEdgeJoin.h"
#include "mesh/gmMeshKeys.h"
#include "mesh/gmNodeWeld.h"
#include "mesh/gmScratch.h"

namespace gmSingleBody {

namespace {

// A closed mesh has about half as many nodes as triangles.
std::size_t ExpectedNodes(std::size_t tri3s) noexcept { return tri3s / 2 + 8; }

}  // namespace

// All the tables of a closed mesh come from one arena, one block that the
// C library's allocator hands out again to the next call of that size,
// already mapped; a dozen blocks freed at the end of every call would go
// back to the system and fault in afresh on the next one. The weld's tables
// are done with before the join's tables of nodes are made, and take the
// same place in it.
bool OfSoup(const double* xyz, std::size_t tri3s, std::uint64_t seed) {
  const std::size_t cornerCount = 3 * tri3s;
  const std::size_t expected = ExpectedNodes(tri3s);
  gmArena arena(gmEdgeJoin::ArenaBytes(tri3s) + gmScratch<std::uint32_t>::Room(cornerCount) +
                std::max(gmPositionWeld::ArenaBytes(expected),
                         gmEdgeJoin::ArenaBytesOfNodes(expected)),
                gmBlock::Kind::kPlain);
  gmEdgeJoin join(tri3s, arena);
  gmScratch<std::uint32_t> corners(cornerCount, arena);
  const std::size_t mark = arena.Mark();
  std::uint32_t nodes = 0;
  {
    gmPositionWeld weld(expected, gmMeshHashes(seed), arena);
    weld.FindAll(xyz, cornerCount, corners.get());
    nodes = weld.Count();
  }
  arena.Release(mark);
  return join.IsOneBody(corners, nodes, arena);
}

bool OfIndices(const std::int32_t* indices, std::size_t tri3s, std::uint64_t seed) {
  gmArena arena(gmEdgeJoin::ArenaBytes(tri3s) + gmEdgeJoin::ArenaBytesOfNodes(ExpectedNodes(tri3s)),
                gmBlock::Kind::kPlain);
  gmEdgeJoin join(tri3s, arena);
  const gmIndexWeld corners(indices, tri3s, gmMeshHashes(seed));
  return join.IsOneBody(corners, corners.Count(), arena);
}

}  // namespace gmSingleBody
