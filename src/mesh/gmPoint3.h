// gmPoint3: a node position, three doubles ordered lexicographically.
#ifndef QSTLGEO_MESH_GMPOINT3_H
#define QSTLGEO_MESH_GMPOINT3_H

#include <cmath>
#include <cstdint>
#include <cstring>

// The only tolerance applied to positions: tiny values (and -0.0) become +0.0
// so that corners meant to lie on a coordinate plane merge. NaN and the
// infinities pass unchanged.
inline double SnapCoord(double value) noexcept {
  return std::fabs(value) < 1e-9 ? 0.0 : value;
}

struct gmPoint3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  gmPoint3() = default;
  // Snaps each of the three doubles at xyz.
  explicit gmPoint3(const double* xyz) noexcept
      : x(SnapCoord(xyz[0])), y(SnapCoord(xyz[1])), z(SnapCoord(xyz[2])) {}

  // Component |i| mod 3 (0 is x, 1 is y, 2 is z), so -1 selects y.
  double& operator[](std::int32_t i) noexcept {
    const std::int64_t magnitude = i < 0 ? -static_cast<std::int64_t>(i) : i;
    switch (magnitude % 3) {
      case 0: return x;
      case 1: return y;
      default: return z;
    }
  }
  const double& operator[](std::int32_t i) const noexcept {
    return const_cast<gmPoint3&>(*this)[i];
  }

  // Lexicographic; a component where neither side is less (equal values, or
  // a NaN on either side) passes the decision on to the next one.
  bool operator<(const gmPoint3& q) const noexcept {
    if (x < q.x) return true;
    if (q.x < x) return false;
    if (y < q.y) return true;
    if (q.y < y) return false;
    return z < q.z;
  }
};

// Node identity. After snapping, two non-NaN coordinates are equal exactly
// when their bit patterns are, so positions compare and hash as 24 bytes.
// This also settles NaN deterministically: a NaN matches only a NaN with the
// same bit pattern in the same component.
inline bool SamePosition(const gmPoint3& p, const gmPoint3& q) noexcept {
  return std::memcmp(&p, &q, sizeof(gmPoint3)) == 0;
}

#endif  // QSTLGEO_MESH_GMPOINT3_H
