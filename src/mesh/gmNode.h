// gmNode: one distinct corner position.
#ifndef QSTLGEO_MESH_GMNODE_H
#define QSTLGEO_MESH_GMNODE_H

#include "mesh/gmMeshEntity.h"
#include "mesh/gmPoint3.h"

// Pairs a position with an inherited id that starts at -1; ordering looks at the position alone,
// so nodes with different ids can compare as equivalent.
struct gmNode : gmMeshEntity, gmUnwalked {
  gmPoint3 pos;  // snapped at construction

  explicit gmNode(const double* xyz) noexcept : pos(xyz) {}
  explicit gmNode(const gmPoint3& snapped) noexcept : pos(snapped) {}

  bool operator<(const gmNode& other) const noexcept { return pos < other.pos; }
  const gmPoint3& GetPos() const noexcept { return pos; }
};

#endif  // QSTLGEO_MESH_GMNODE_H
