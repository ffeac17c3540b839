// gmMeshEntity: what every mesh entity carries - its id and the walk flags.
#ifndef QSTLGEO_MESH_GMMESHENTITY_H
#define QSTLGEO_MESH_GMMESHENTITY_H

#include <cstdint>
#include <vector>

// The growable id list that CollectEdges and CollectTri3s append to.
using gmIdList = std::vector<std::int32_t>;

// Entities are plain values stored contiguously by the mesh, one array per
// kind; nothing is deleted through a base pointer, so there is no vtable.
struct gmMeshEntity {
  std::int32_t id = -1;  // 1, 2, 3 ... within its kind once registered
};

// The walk flags of the kinds that the walk never sets: they read -1 and
// take no room. Every node and edge of a mesh would otherwise carry eight
// bytes that stay as they were made, and a closed mesh has two of them for
// every triangle.
struct gmUnwalked {
  static constexpr std::int32_t queued = -1;
  static constexpr std::int32_t visited = -1;
};

// A walk flag is set only when it holds exactly 1.
inline bool IsSet(std::int32_t flag) noexcept { return flag == 1; }

#endif  // QSTLGEO_MESH_GMMESHENTITY_H
