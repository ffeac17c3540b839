// gmSnap: the only tolerance applied to positions. A coordinate whose
// magnitude is below 1e-9 (and -0.0) becomes +0.0, so that corners meant to
// lie on a coordinate plane merge; every other value, NaN and the infinities
// included, passes unchanged. After snapping two coordinates are the same
// exactly when their bit patterns are, so a NaN matches only the same NaN.
#ifndef QSTLGEO_MESH_GMSNAP_H
#define QSTLGEO_MESH_GMSNAP_H

#include <cstdint>
#include <cstring>

// The bits of the snapped coordinate. Below the bits of 1e-9 the magnitude
// of a double is below 1e-9 (a NaN's bits lie above those of the infinities).
inline std::uint64_t gmSnappedBits(double value) noexcept {
  constexpr std::uint64_t kMagnitude = 0x7fffffffffffffffULL;
  constexpr std::uint64_t kTinyBits = 0x3e112e0be826d695ULL;  // 1e-9
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kMagnitude) < kTinyBits ? 0 : bits;
}

inline double gmDoubleOf(std::uint64_t bits) noexcept {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A node's position: the snapped bits of x, y and z.
struct gmPosition {
  std::uint64_t x, y, z;

  static gmPosition Snapped(const double* xyz) noexcept {
    return {gmSnappedBits(xyz[0]), gmSnappedBits(xyz[1]), gmSnappedBits(xyz[2])};
  }
  bool operator==(const gmPosition& q) const noexcept { return x == q.x && y == q.y && z == q.z; }
};

#endif  // QSTLGEO_MESH_GMSNAP_H
