// gmMeshKeys: what each kind of entity is found by in the mesh's hash
// indexes, and the hashes that file it there.
//
// Ids, orders and answers never depend on a hash: a hash only decides where
// in an index an id is looked for first.
#ifndef QSTLGEO_MESH_GMMESHKEYS_H
#define QSTLGEO_MESH_GMMESHKEYS_H

#include <cstdint>
#include <cstring>

#include "mesh/gmIdIndex.h"
#include "mesh/gmPoint3.h"
#include "mesh/gmTri3.h"

namespace gmMeshKeys {

inline std::uint64_t Bits(double value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline std::uint64_t U32(std::int32_t id) noexcept { return static_cast<std::uint32_t>(id); }

inline std::uint64_t HashPosition(const gmPoint3& p) noexcept {
  return gmHash3(Bits(p.x), Bits(p.y), Bits(p.z));
}

// The node pair as one number, the same for either order: larger id in the
// high half.
inline std::uint64_t EdgeKey(std::int32_t a, std::int32_t b) noexcept {
  return a <= b ? U32(b) << 32 | U32(a) : U32(a) << 32 | U32(b);
}

// The low half of an edge's hash names its line of slots by the larger node
// id, two ids to a line: a new node's edges, and those of the node made just
// before it, share a line that is still in the cache when they are made and
// again when the next row of a mesh in generation order finds them. The
// mixed rest gives the tag and the slot within the line. Two ids and not
// more, because a node registered late in a shuffled input is the larger end
// of most of its edges, and four such nodes would overfill their line.
inline std::uint64_t HashEdge(std::uint64_t key) noexcept {
  const std::uint64_t mixed = gmMix(key);
  const std::uint64_t line = (key >> 33 << 4) & 0xffffffffULL;
  return (mixed & 0xffffffff00000000ULL) | line | (mixed & 15);
}

inline std::uint64_t HashTri3(const gmTri3& t) noexcept {
  return gmHash3(U32(t.Key(0)), U32(t.Key(1)), U32(t.Key(2)));
}

inline bool SameTri3(const gmTri3& s, const gmTri3& t) noexcept {
  return s.Key(0) == t.Key(0) && s.Key(1) == t.Key(1) && s.Key(2) == t.Key(2);
}

}  // namespace gmMeshKeys

#endif  // QSTLGEO_MESH_GMMESHKEYS_H
