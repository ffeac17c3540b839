/*
 * Turns a mesh kind and a triangle count into node positions and index triples, and turns such
 * cases into names and back. MakeMesh runs one generator on a local Indexed, lets a later pass
 * move the nodes or reorder the triangles in place, and last of all expands the result into a
 * BenchMesh. The generators fix their grid from the count alone, and a count that they cannot meet
 * exactly ends in an exception rather than a mesh of another size. No state outlives a call, and
 * the shuffle's seed is fixed, so a case gives the same mesh on every run of one build.
 */
#include "BenchMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>

#include "Shapes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Indexed {
  std::vector<double> nodes;  // x y z per node
  std::vector<std::int32_t> tri3s;

  // Numbers follow the order of insertion, which the generators' index arithmetic relies on. Equal
  // positions are not merged: a second node at the same place gets its own number.
  std::int32_t AddNode(double x, double y, double z) {
    nodes.insert(nodes.end(), {x, y, z});
    return static_cast<std::int32_t>(nodes.size() / 3 - 1);
  }
  void AddTri3(std::int32_t a, std::int32_t b, std::int32_t c) { tri3s.insert(tri3s.end(), {a, b, c}); }
  // Triangles of the tests' shapes, whose nodes this mesh has placed.
  void AddTri3s(const qstlgeo_test::Indexed& shape) { tri3s.insert(tri3s.end(), shape.begin(), shape.end()); }
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(nodes.size() / 3); }
};

// n x m grid on a torus, two triangles per cell, consistently wound.
void AddTorus(Indexed& mesh, std::int64_t tri3s, double offsetX) {
  // The cell grid: m around the tube, n around the axis, n about 2 m.
  const std::int64_t cells = tri3s / 2;
  // Starts near the wanted shape and walks down to a divisor of the cell count. For 1000
  // triangles, cells is 500 and m starts at 15; 10 is the first divisor, so n is 50.
  std::int64_t m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(cells) / 2.0));
  while (m > 3 && cells % m != 0) --m;
  const std::int64_t n = cells / m;
  // The product catches what integer division dropped: an odd count, or an m that stopped at 3
  // without dividing. For 106 triangles, cells is 53, m ends at 3 and n at 17, which makes only
  // 102.
  if (m < 3 || n < 3 || 2 * n * m != tri3s) throw std::invalid_argument("torus size");
  const double big = 10.0;
  const double small = 3.0;
  // Bodies added earlier keep their nodes, so this torus numbers its own from here.
  const auto base = static_cast<std::int32_t>(mesh.nodes.size() / 3);
  for (std::int64_t i = 0; i < n; ++i) {
    const double theta = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
    for (std::int64_t j = 0; j < m; ++j) {
      const double phi = 2.0 * kPi * static_cast<double>(j) / static_cast<double>(m);
      const double ring = big + small * std::cos(phi);
      mesh.AddNode(offsetX + ring * std::cos(theta), ring * std::sin(theta), small * std::sin(phi));
    }
  }
  // Matches the order of the node loops, m nodes to a row. The remainders join the last row and
  // column to the first, which closes the surface without duplicate nodes.
  auto at = [&](std::int64_t i, std::int64_t j) {
    return base + static_cast<std::int32_t>((i % n) * m + (j % m));
  };
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < m; ++j) {
      // The two triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and run along
      // it in opposite directions, as a consistent winding needs.
      mesh.AddTri3(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      mesh.AddTri3(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
}

// Rings of latitude between two poles; 2 * segments * rings triangles.
void AddSphere(Indexed& mesh, std::int64_t tri3s) {
  const std::int64_t half = tri3s / 2;
  // Each cap takes one triangle per segment and each of the rings - 1 bands takes two. For 100
  // triangles, half is 50, rings 5 and segments 10: 20 in the caps and 80 in the bands.
  std::int64_t rings = static_cast<std::int64_t>(std::sqrt(static_cast<double>(half) / 2.0));
  while (rings > 2 && half % rings != 0) --rings;
  const std::int64_t segments = half / rings;
  if (rings < 2 || segments < 3 || 2 * segments * rings != tri3s) {
    throw std::invalid_argument("sphere size");
  }
  const std::int32_t north = mesh.AddNode(0.0, 0.0, 1.0);
  const auto first = static_cast<std::int32_t>(mesh.nodes.size() / 3);
  for (std::int64_t r = 1; r < rings + 1; ++r) {
    // Dividing by rings + 1 keeps every ring strictly between the poles, which have nodes of their
    // own.
    const double lat = kPi * static_cast<double>(r) / static_cast<double>(rings + 1);
    for (std::int64_t s = 0; s < segments; ++s) {
      const double lon = 2.0 * kPi * static_cast<double>(s) / static_cast<double>(segments);
      mesh.AddNode(std::sin(lat) * std::cos(lon), std::sin(lat) * std::sin(lon), std::cos(lat));
    }
  }
  const std::int32_t south = mesh.AddNode(0.0, 0.0, -1.0);
  // Rings count from 1, so ring r starts (r - 1) * segments nodes after the north pole's
  // successor; s wraps to close the ring.
  auto at = [&](std::int64_t r, std::int64_t s) {
    return first + static_cast<std::int32_t>((r - 1) * segments + s % segments);
  };
  for (std::int64_t s = 0; s < segments; ++s) mesh.AddTri3(north, at(1, s), at(1, s + 1));
  for (std::int64_t r = 1; r < rings; ++r) {
    for (std::int64_t s = 0; s < segments; ++s) {
      mesh.AddTri3(at(r, s), at(r + 1, s), at(r + 1, s + 1));
      mesh.AddTri3(at(r, s), at(r + 1, s + 1), at(r, s + 1));
    }
  }
  // The rim nodes are in the reverse order of the north cap's, since this cap meets its ring from
  // the other side.
  for (std::int64_t s = 0; s < segments; ++s) mesh.AddTri3(south, at(rings, s + 1), at(rings, s));
}

// The pages stand around the spine from (0, 0, 0) to (0, 0, 1).
void AddBook(Indexed& mesh, std::int64_t tri3s) {
  // Read before any node is added: the spine's ends are spine and spine + 1, and the page tips
  // follow from spine + 2.
  const std::int32_t spine = mesh.NodeCount();
  mesh.AddNode(0.0, 0.0, 0.0);
  mesh.AddNode(0.0, 0.0, 1.0);
  for (std::int64_t i = 0; i < tri3s; ++i) {
    const double angle = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(tri3s);
    mesh.AddNode(std::cos(angle), std::sin(angle), 0.5);
  }
  mesh.AddTri3s(qstlgeo_test::Book(static_cast<std::int32_t>(tri3s), spine));
}

// The rim on the unit circle around the centre (0, 0, 0).
void AddFan(Indexed& mesh, std::int64_t tri3s) {
  const std::int32_t centre = mesh.NodeCount();
  mesh.AddNode(0.0, 0.0, 0.0);
  // The last rim node stops one step short of the full turn, so none repeats the first: four
  // triangles give 0, 90, 180 and 270 degrees.
  for (std::int64_t i = 0; i < tri3s; ++i) {
    const double angle = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(tri3s);
    mesh.AddNode(std::cos(angle), std::sin(angle), 0.0);
  }
  mesh.AddTri3s(qstlgeo_test::Fan(static_cast<std::int32_t>(tri3s), centre));
}

// Every coordinate is 1.0 plus a few units in the last place: all share
// their sign, exponent and high mantissa bits.
void MakeColliding(Indexed& mesh) {
  std::uint64_t one;
  const double unit = 1.0;
  std::memcpy(&one, &unit, sizeof one);
  // Adding to the bit pattern of 1.0 steps through the next larger doubles. The offsets are far
  // too small to carry out of the mantissa into the exponent.
  auto near = [&](std::uint64_t ulps) {
    const std::uint64_t bits = one + ulps;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  // Splits the node number into 10-bit digits, so different nodes keep different positions. Node
  // 5000 gets the offsets 904, 4 and 0, as 4 * 1024 + 904 is 5000. The triangles are untouched.
  for (std::size_t k = 0; k < mesh.nodes.size() / 3; ++k) {
    mesh.nodes[3 * k] = near(k & 1023);
    mesh.nodes[3 * k + 1] = near((k >> 10) & 1023);
    mesh.nodes[3 * k + 2] = near(k >> 20);
  }
}

// Each triangle gets three new nodes in its own plane x = i, so no two triangles share a corner,
// by index or by position.
void AddSoup(Indexed& mesh, std::int64_t tri3s) {
  for (std::int64_t i = 0; i < tri3s; ++i) {
    const auto x = static_cast<double>(i);
    const std::int32_t a = mesh.AddNode(x, 0.0, 0.0);
    const std::int32_t b = mesh.AddNode(x, 1.0, 0.0);
    mesh.AddTri3(a, b, mesh.AddNode(x, 0.0, 1.0));
  }
}

// A shaft of eight steps, each a cylinder of `segments` sides, narrower at
// every step. Triangles come face by face as an exporter walks the faces of a
// solid: each step's wall, each shoulder (an annulus of long thin
// triangles), then the two end caps, each a fan from one rim node (a node of
// valence about `segments`, and slivers near it).
constexpr int kCadSteps = 8;

void AddCadPart(Indexed& mesh, std::int64_t segments) {
  const std::int32_t k = static_cast<std::int32_t>(segments);
  std::vector<std::int32_t> lower(static_cast<std::size_t>(kCadSteps));  // first node of each step's lower ring
  std::vector<std::int32_t> upper(static_cast<std::size_t>(kCadSteps));
  for (int step = 0; step < kCadSteps; ++step) {
    const double radius = 20.0 - 2.0 * step;
    for (int ring = 0; ring < 2; ++ring) {
      // A step's upper ring and the next step's lower ring get the same z, so the shoulder between
      // them is flat: the first lies at z = 10, from radius 20 in to 18.
      const double z = 10.0 * (step + ring);
      const auto first = static_cast<std::int32_t>(mesh.nodes.size() / 3);
      (ring == 0 ? lower : upper)[static_cast<std::size_t>(step)] = first;
      for (std::int32_t s = 0; s < k; ++s) {
        const double angle = 2.0 * kPi * s / k;
        mesh.AddNode(radius * std::cos(angle), radius * std::sin(angle), z);
      }
    }
  }
  auto at = [k](std::int32_t first, std::int32_t s) { return first + s % k; };
  for (int step = 0; step < kCadSteps; ++step) {
    const std::int32_t a = lower[static_cast<std::size_t>(step)];
    const std::int32_t b = upper[static_cast<std::size_t>(step)];
    for (std::int32_t s = 0; s < k; ++s) {
      mesh.AddTri3(at(a, s), at(a, s + 1), at(b, s + 1));
      mesh.AddTri3(at(a, s), at(b, s + 1), at(b, s));
    }
    // The last step has no narrower one above it; the top cap closes its upper ring.
    if (step + 1 == kCadSteps) break;
    // The shoulder from this step's top ring in to the next step's bottom ring.
    const std::int32_t c = lower[static_cast<std::size_t>(step + 1)];
    for (std::int32_t s = 0; s < k; ++s) {
      mesh.AddTri3(at(b, s), at(b, s + 1), at(c, s + 1));
      mesh.AddTri3(at(b, s), at(c, s + 1), at(c, s));
    }
  }
  const std::int32_t bottom = lower[0];
  const std::int32_t top = upper[static_cast<std::size_t>(kCadSteps - 1)];
  // A ring of k nodes takes k - 2 triangles from its first node. The bottom cap lists its rim
  // backwards so that it faces down, away from the solid.
  for (std::int32_t s = 1; s + 1 < k; ++s) mesh.AddTri3(bottom, at(bottom, s + 1), at(bottom, s));
  for (std::int32_t s = 1; s + 1 < k; ++s) mesh.AddTri3(top, at(top, s), at(top, s + 1));
}

// Works on the shared nodes before they are expanded, so corners that meet are rounded alike.
void RoundToFloat32(Indexed& mesh) {
  for (double& v : mesh.nodes) v = static_cast<double>(static_cast<float>(v));
}

// Moves whole triangles and keeps the corner order within each, so winding and node numbers do not
// change.
void Shuffle(Indexed& mesh) {
  const std::size_t n = mesh.tri3s.size() / 3;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937_64 random(20240611);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::int32_t> shuffled(mesh.tri3s.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(&mesh.tri3s[3 * order[i]], 3, &shuffled[3 * i]);
  }
  mesh.tri3s.swap(shuffled);
}

}  // namespace

// ParseCase matches against these strings, so each kind needs one of its own.
const char* KindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::kTorus: return "torus";
    case MeshKind::kTorusShuffled: return "torus-shuffled";
    case MeshKind::kSphere: return "sphere";
    case MeshKind::kSphereShuffled: return "sphere-shuffled";
    case MeshKind::kTwoBodies: return "two-tori";
    case MeshKind::kEightBodies: return "eight-tori";
    case MeshKind::kBook: return "book";
    case MeshKind::kFan: return "fan";
    case MeshKind::kColliding: return "colliding";
    case MeshKind::kSoup: return "soup";
    case MeshKind::kTorusFloat32: return "torus-float32";
    case MeshKind::kCadPart: return "cad-part";
    case MeshKind::kOneTri3: return "one-triangle";
  }
  return "?";
}

// Decided by exclusion: a new kind counts as one body unless it is listed here.
bool IsOneBody(MeshKind kind) {
  return kind != MeshKind::kTwoBodies && kind != MeshKind::kEightBodies && kind != MeshKind::kSoup;
}

bool ParseCase(const std::string& name, MeshCase& c) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string kind = name.substr(0, slash);
  // Relies on kOneTri3 being the last enumerator and on the values being contiguous from 0; a kind
  // added after it would not be found.
  for (int k = 0; k <= static_cast<int>(MeshKind::kOneTri3); ++k) {
    if (kind == KindName(static_cast<MeshKind>(k))) {
      c.kind = static_cast<MeshKind>(k);
      // c is filled as soon as the kind matches, so after a count of zero or less it has changed
      // although the result is false.
      c.tri3s = std::stoll(name.substr(slash + 1));
      return c.tri3s > 0;
    }
  }
  return false;
}

// Walls take 16 K, the seven shoulders 14 K and the caps 2 K - 4. For 32 segments that is 512 +
// 448 + 60 = 1020.
std::int64_t CadPartTri3s(std::int64_t segments) { return 4 * kCadSteps * segments - 4; }

std::string MeshCase::Name() const { return std::string(KindName(kind)) + "/" + std::to_string(tri3s); }

BenchMesh MakeMesh(const MeshCase& c) {
  Indexed mesh;
  switch (c.kind) {
    case MeshKind::kTorus:
    case MeshKind::kTorusShuffled:
      AddTorus(mesh, c.tri3s, 0.0);
      break;
    case MeshKind::kSphere:
    case MeshKind::kSphereShuffled:
      AddSphere(mesh, c.tri3s);
      break;
    case MeshKind::kTwoBodies:
      // A torus reaches 13 from its centre, so centres 40 apart leave a gap of 14 between
      // neighbours.
      for (int i = 0; i < 2; ++i) AddTorus(mesh, c.tri3s / 2, 40.0 * i);
      break;
    case MeshKind::kEightBodies:
      for (int i = 0; i < 8; ++i) AddTorus(mesh, c.tri3s / 8, 40.0 * i);
      break;
    case MeshKind::kBook: AddBook(mesh, c.tri3s); break;
    case MeshKind::kFan: AddFan(mesh, c.tri3s); break;
    case MeshKind::kColliding:
      AddTorus(mesh, c.tri3s, 0.0);
      MakeColliding(mesh);
      break;
    case MeshKind::kSoup: AddSoup(mesh, c.tri3s); break;
    case MeshKind::kTorusFloat32:
      AddTorus(mesh, c.tri3s, 0.0);
      RoundToFloat32(mesh);
      break;
    case MeshKind::kCadPart:
      // Inverts CadPartTri3s: 1020 gives 32 segments. A count that is not of that form rounds
      // down, and the size check below rejects it.
      AddCadPart(mesh, (c.tri3s + 4) / (4 * kCadSteps));
      RoundToFloat32(mesh);
      break;
    case MeshKind::kOneTri3:
      // C++ leaves the order of the three AddNode calls open, so the node numbers may vary by
      // compiler, but each corner keeps its position.
      mesh.AddTri3(mesh.AddNode(0.0, 0.0, 0.0), mesh.AddNode(1.0, 0.0, 0.0), mesh.AddNode(0.0, 1.0, 0.0));
      break;
  }
  if (c.kind == MeshKind::kTorusShuffled || c.kind == MeshKind::kSphereShuffled) Shuffle(mesh);

  BenchMesh out;
  out.tri3s = static_cast<std::int64_t>(mesh.tri3s.size() / 3);
  // Catches the remainders lost in the divisions above: two tori asked for 10001 triangles get
  // 5000 each, one short in total.
  if (out.tri3s != c.tri3s) throw std::logic_error("mesh size");
  out.xyz.resize(mesh.tri3s.size() * 3);
  // k counts corners, not triangles: corner 4, the middle one of the second triangle, fills
  // xyz[12] to xyz[14].
  for (std::size_t k = 0; k < mesh.tri3s.size(); ++k) {
    std::copy_n(&mesh.nodes[3 * static_cast<std::size_t>(mesh.tri3s[k])], 3, &out.xyz[3 * k]);
  }
  // Moved only now, because the loop above still reads the indices.
  out.indices = std::move(mesh.tri3s);
  return out;
}
