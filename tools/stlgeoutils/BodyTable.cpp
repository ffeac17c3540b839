#include "stlgeoutils/BodyTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <numeric>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace stlgeo {

namespace {

// Triangles added per batch while first positions are tracked. A batch that
// held a repeat is looked through again, so batches shrink after one and grow
// back after a batch without: files with repeats all over look through few
// triangles, files without keep batches long enough for their look-ahead.
constexpr std::int32_t kTrackedBatchMin = 16;
constexpr std::int32_t kTrackedBatchMax = 1024;

// Adds every triangle of `data` and returns, for each distinct triangle id
// (index 0 unused), the 0-based position in the file of its first
// occurrence. A new triangle gets the next id, so a batch whose count grew by
// its size held only new triangles, in order. In a batch that held a repeat,
// each triangle is found again (all of its entities exist, so nothing is
// added): the positions whose id is the next one are the first occurrences.
std::vector<std::uint32_t> AddTracked(gmTriangleMesh& mesh, const MeshData& data, bool soup) {
  const std::int64_t total = static_cast<std::int64_t>(soup ? data.soup.size() / 9 : data.indices.size() / 3);
  std::vector<std::uint32_t> first;
  first.reserve(static_cast<std::size_t>(total) + 1);
  first.push_back(0);
  std::int32_t batch = kTrackedBatchMax;
  for (std::int64_t start = 0, n = 0; start < total; start += n) {
    n = std::min<std::int64_t>(batch, total - start);
    const std::int32_t before = mesh.Tri3Count();
    if (soup) {
      mesh.AddTri3sByPoints(data.soup.data() + 9 * start, static_cast<std::int32_t>(n));
    } else {
      mesh.AddTri3sByIndices(data.indices.data() + 3 * start, static_cast<std::int32_t>(n));
    }
    if (mesh.Tri3Count() - before == n) {
      for (std::int64_t i = 0; i < n; ++i) first.push_back(static_cast<std::uint32_t>(start + i));
      batch = std::min(kTrackedBatchMax, 2 * batch);
      continue;
    }
    for (std::int64_t i = start; i < start + n; ++i) {
      std::int32_t id;
      if (soup) {
        const double* c = data.soup.data() + 9 * i;
        id = mesh.FindOrAddTri3(mesh.FindOrAddNode(c).id, mesh.FindOrAddNode(c + 3).id,
                                mesh.FindOrAddNode(c + 6).id).id;
      } else {
        const std::int32_t* c = data.indices.data() + 3 * i;
        id = mesh.FindOrAddTri3(c[0], c[1], c[2]).id;
      }
      assert(static_cast<std::size_t>(id) <= first.size());
      if (static_cast<std::size_t>(id) == first.size()) first.push_back(static_cast<std::uint32_t>(i));
    }
    batch = std::max(kTrackedBatchMin, batch / 2);
  }
  return first;
}

EdgeTally TallyEdges(const gmTriangleMesh& mesh) {
  EdgeTally tally;
  for (std::int32_t e = 1; e <= mesh.EdgeCount(); ++e) {
    const std::size_t on = mesh.Edge(e).tri3s.size();
    if (on == 1) ++tally.open;
    if (on >= 3) ++tally.nonmanifold;
  }
  return tally;
}

// Component of each triangle id (index 0 unused), numbered from 0 in the
// order of their smallest triangle id, found across shared edges.
std::vector<std::int32_t> LabelComponents(const gmTriangleMesh& mesh, std::int32_t& components) {
  const std::int32_t n = mesh.Tri3Count();
  std::vector<std::int32_t> label(static_cast<std::size_t>(n) + 1, -1);
  std::vector<std::int32_t> stack;
  components = 0;
  for (std::int32_t start = 1; start <= n; ++start) {
    if (label[static_cast<std::size_t>(start)] >= 0) continue;
    const std::int32_t c = components++;
    label[static_cast<std::size_t>(start)] = c;
    stack.push_back(start);
    while (!stack.empty()) {
      const gmTri3& t = mesh.Tri3(stack.back());
      stack.pop_back();
      for (const std::int32_t e : t.edges) {
        if (e <= 0 || e > mesh.EdgeCount()) continue;
        for (const std::int32_t u : mesh.Edge(e).tri3s) {
          if (label[static_cast<std::size_t>(u)] < 0) {
            label[static_cast<std::size_t>(u)] = c;
            stack.push_back(u);
          }
        }
      }
    }
  }
  return label;
}

// A position as the soup call merges it: snapped, then bit for bit.
using PositionBits = std::array<std::uint64_t, 3>;

PositionBits BitsOf(const double* xyz) {
  const gmPoint3 p(xyz);
  PositionBits bits;
  std::memcpy(&bits[0], &p.x, 8);
  std::memcpy(&bits[1], &p.y, 8);
  std::memcpy(&bits[2], &p.z, 8);
  return bits;
}

// Every input bit reaches the low bits, which pick the slot: widened
// float32 coordinates have 29 low mantissa bits of zero.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

std::uint64_t HashBits(const PositionBits& bits) {
  return Mix(bits[0] ^ Mix(bits[1] ^ Mix(bits[2])));
}

// For each vertex, the first vertex at the same position: an open-addressing
// table of vertex numbers, keys compared in the positions themselves. Empty
// when no two vertices share a position.
std::vector<std::int32_t> FirstAtPosition(const std::vector<double>& positions) {
  const std::size_t vertices = positions.size() / 3;
  std::size_t size = 16;
  while (size < 2 * vertices) size *= 2;
  std::vector<std::int32_t> slots(size, -1);
  std::vector<std::int32_t> canonical(vertices);
  bool repeats = false;
  for (std::size_t v = 0; v < vertices; ++v) {
    const PositionBits bits = BitsOf(positions.data() + 3 * v);
    std::size_t at = static_cast<std::size_t>(HashBits(bits)) & (size - 1);
    for (;; at = (at + 1) & (size - 1)) {
      const std::int32_t other = slots[at];
      if (other < 0) {
        slots[at] = static_cast<std::int32_t>(v);
        canonical[v] = static_cast<std::int32_t>(v);
        break;
      }
      if (BitsOf(positions.data() + 3 * static_cast<std::size_t>(other)) == bits) {
        canonical[v] = other;
        repeats = true;
        break;
      }
    }
  }
  if (!repeats) canonical.clear();
  return canonical;
}

struct PairHash {
  std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& p) const noexcept {
    return static_cast<std::size_t>(Mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.first)) << 32 |
                                        static_cast<std::uint32_t>(p.second)));
  }
};

// The body count of an indexed mesh if equal positions were one vertex, as
// --merge-positions makes them; -1 when no two vertices share a position.
// Joining vertices joins the triangles on edges that then coincide, and
// nothing else: the components of the mesh are united across edges whose
// corners have equal positions.
std::int64_t BodiesWithPositionsMerged(const gmTriangleMesh& mesh, const std::vector<std::int32_t>& canonical) {
  if (canonical.empty()) return -1;
  std::int32_t components = 0;
  const std::vector<std::int32_t> label = LabelComponents(mesh, components);
  std::vector<std::int32_t> parent(static_cast<std::size_t>(components));
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](std::int32_t x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
      x = parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    }
    return x;
  };
  std::int64_t count = components;
  std::unordered_map<std::pair<std::int32_t, std::int32_t>, std::int32_t, PairHash> byEnds;
  byEnds.reserve(static_cast<std::size_t>(mesh.EdgeCount()));
  for (std::int32_t e = 1; e <= mesh.EdgeCount(); ++e) {
    const gmEdge& edge = mesh.Edge(e);
    if (edge.tri3s.size() == 0) continue;
    std::int32_t a = canonical[static_cast<std::size_t>(edge.nodes[0])];
    std::int32_t b = canonical[static_cast<std::size_t>(edge.nodes[1])];
    if (a > b) std::swap(a, b);
    const std::int32_t c = label[static_cast<std::size_t>(*edge.tri3s.begin())];
    const auto [it, added] = byEnds.emplace(std::make_pair(a, b), c);
    if (added) continue;
    const std::int32_t x = find(it->second), y = find(c);
    if (x != y) {
      parent[static_cast<std::size_t>(x)] = y;
      --count;
    }
  }
  return count;
}

using Vec3 = std::array<double, 3>;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

BodyMesh::BodyMesh(std::unique_ptr<gmTriangleMesh> mesh, std::vector<double> positions, bool soup)
    : mesh_(std::move(mesh)), positions_(std::move(positions)), soup_(soup) {}

std::array<double, 3> BodyMesh::Position(std::int32_t node) const noexcept {
  if (soup_) {
    const gmPoint3& p = mesh_->Node(node).pos;
    return {p.x, p.y, p.z};
  }
  const double* p = positions_.data() + 3 * static_cast<std::size_t>(node);
  return {p[0], p[1], p[2]};
}

std::int64_t BodyMesh::VertexCount() const noexcept {
  return soup_ ? mesh_->NodeCount() : static_cast<std::int64_t>(positions_.size() / 3);
}

const std::int32_t* BodyMesh::BodyBegin(std::size_t rank) const noexcept {
  return byRank_.data() + offsets_[rank - 1];
}
const std::int32_t* BodyMesh::BodyEnd(std::size_t rank) const noexcept {
  return byRank_.data() + offsets_[rank];
}

// The steps of CountBodies that fill a BodyMesh: a friend, so that the
// mesh's lists are filled in place.
struct BodyCounter {
  static void Rank(BodyMesh& out, const std::vector<std::int32_t>& label,
                   const std::vector<std::int32_t>& rankOf, std::size_t bodies) {
    const std::size_t n = label.size() - 1;
    out.offsets_.assign(bodies + 1, 0);
    for (std::size_t t = 1; t <= n; ++t) ++out.offsets_[static_cast<std::size_t>(rankOf[static_cast<std::size_t>(label[t])])];
    for (std::size_t r = 1; r <= bodies; ++r) out.offsets_[r] += out.offsets_[r - 1];
    std::vector<std::size_t> fill(out.offsets_.begin(), out.offsets_.end() - 1);
    out.byRank_.resize(n);
    for (std::size_t t = 1; t <= n; ++t) {
      const auto rank = static_cast<std::size_t>(rankOf[static_cast<std::size_t>(label[t])]);
      out.byRank_[fill[rank - 1]++] = static_cast<std::int32_t>(t);
    }
    out.firstRank_ = n == 0 ? 0 : static_cast<std::size_t>(rankOf[static_cast<std::size_t>(label[1])]);
  }
};

BodyCount CountBodies(const MeshData& data, bool soup, BodyDetail detail) {
  BodyCount out;
  const std::int64_t total = static_cast<std::int64_t>(soup ? data.soup.size() / 9 : data.indices.size() / 3);
  auto mesh = std::make_unique<gmTriangleMesh>();
  if (!mesh->AllocTables(static_cast<std::int32_t>(total))) return out;
  // Whether an indexed mesh's vertices repeat positions needs only the
  // positions: found beside the mesh, on a thread of its own when one can
  // be had.
  std::future<std::vector<std::int32_t>> repeated;
  if (!soup) {
    try {
      repeated = std::async(std::launch::async, FirstAtPosition, std::cref(data.positions));
    } catch (const std::system_error&) {
      repeated = std::async(std::launch::deferred, FirstAtPosition, std::cref(data.positions));
    }
  }
  std::vector<std::uint32_t> first;
  if (detail == BodyDetail::Count) {
    // The batch add builds the same mesh as single adds, with its lookups
    // prefetched ahead.
    if (soup) {
      mesh->AddTri3sByPoints(data.soup.data(), static_cast<std::int32_t>(total));
    } else {
      mesh->AddTri3sByIndices(data.indices.data(), static_cast<std::int32_t>(total));
    }
  } else {
    first = AddTracked(*mesh, data, soup);
  }
  out.counted = mesh->CountBodies();
  out.edges = TallyEdges(*mesh);
  if (!soup) {
    const std::int64_t merged = BodiesWithPositionsMerged(*mesh, repeated.get());
    if (merged >= 0 && merged != out.counted.count) out.mergedBodies = merged;
  }
  if (detail == BodyDetail::Count) return out;

  std::int32_t components = 0;
  const std::vector<std::int32_t> label = LabelComponents(*mesh, components);
  std::vector<BodyRow> rows(static_cast<std::size_t>(components));
  for (BodyRow& row : rows) {
    row.min.fill(std::numeric_limits<double>::infinity());
    row.max.fill(-std::numeric_limits<double>::infinity());
  }
  BodyMesh view(std::move(mesh), detail == BodyDetail::Mesh && !soup ? data.positions : std::vector<double>{},
                soup);
  const gmTriangleMesh& m = view.Mesh();
  std::vector<double> signedVolume(rows.size(), 0.0);
  // Volumes are summed about a corner of the body's own rather than the
  // origin: far from the origin the terms would cancel to noise.
  std::vector<Vec3> origin(rows.size());
  for (std::int32_t t = 1; t <= m.Tri3Count(); ++t) {
    const auto c = static_cast<std::size_t>(label[static_cast<std::size_t>(t)]);
    BodyRow& row = rows[c];
    const bool firstOfBody = row.triangles++ == 0;
    if (firstOfBody) row.firstTriangle = first[static_cast<std::size_t>(t)] + 1;
    const gmTri3& tri = m.Tri3(t);
    Vec3 p[3];
    for (std::size_t k = 0; k < 3; ++k) {
      // An indexed mesh's positions come from the file, not the mesh.
      p[k] = soup ? view.Position(tri.nodes[k])
                  : Vec3{data.positions[3 * static_cast<std::size_t>(tri.nodes[k])],
                         data.positions[3 * static_cast<std::size_t>(tri.nodes[k]) + 1],
                         data.positions[3 * static_cast<std::size_t>(tri.nodes[k]) + 2]};
      for (std::size_t a = 0; a < 3; ++a) {
        row.min[a] = std::min(row.min[a], p[k][a]);
        row.max[a] = std::max(row.max[a], p[k][a]);
      }
    }
    if (firstOfBody) origin[c] = p[0];
    const Vec3 a = Sub(p[0], origin[c]);
    const Vec3 b = Sub(p[1], origin[c]);
    const Vec3 d = Sub(p[2], origin[c]);
    const Vec3 normal = Cross(Sub(b, a), Sub(d, a));
    row.area += 0.5 * std::sqrt(Dot(normal, normal));
    // Six times the volume, divided once at the end: fewer roundings.
    signedVolume[c] += Dot(a, Cross(b, d));
  }
  for (std::int32_t e = 1; e <= m.EdgeCount(); ++e) {
    const gmEdge& edge = m.Edge(e);
    if (edge.tri3s.size() == 0) continue;
    EdgeTally& tally = rows[static_cast<std::size_t>(label[static_cast<std::size_t>(*edge.tri3s.begin())])].edges;
    if (edge.tri3s.size() == 1) ++tally.open;
    if (edge.tri3s.size() >= 3) ++tally.nonmanifold;
  }
  for (std::size_t c = 0; c < rows.size(); ++c) {
    rows[c].closed = rows[c].edges.open == 0 && rows[c].edges.nonmanifold == 0;
    // The sign says only which way the faces wind.
    if (rows[c].closed) rows[c].volume = std::fabs(signedVolume[c]) / 6.0;
  }

  // Components are numbered in the order of their first triangle, so a
  // stable sort by size leaves ties to the earlier one.
  std::vector<std::int32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return rows[static_cast<std::size_t>(a)].triangles > rows[static_cast<std::size_t>(b)].triangles;
  });
  out.rows.reserve(rows.size());
  std::vector<std::int32_t> rankOf(rows.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    out.rows.push_back(rows[static_cast<std::size_t>(order[r])]);
    rankOf[static_cast<std::size_t>(order[r])] = static_cast<std::int32_t>(r + 1);
  }
  if (detail == BodyDetail::Mesh) {
    BodyCounter::Rank(view, label, rankOf, rows.size());
    out.mesh = std::make_shared<BodyMesh>(std::move(view));
    out.firstInput = std::move(first);
  }
  return out;
}

}  // namespace stlgeo
