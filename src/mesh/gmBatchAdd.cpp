// The batch adds: every triangle of a soup or an index array through one
// pipeline whose steps start each lookup some triangles before it is needed.
#include <algorithm>
#include <cstring>

#include "mesh/gmMeshKeys.h"
#include "mesh/gmTriangleMesh.h"

using gmMeshKeys::EdgeKey;

// The batch adds run each triangle through a pipeline of steps kAhead
// triangles apart: hash the corners and prefetch their node slots; prefetch
// the nodes those slots name; register the nodes, hash the edges and
// prefetch their slots; prefetch the edges those slots name; register the
// edges and the triangle and link them. The prefetches are only hints, and
// each kind is still registered triangle by triangle in input order, so ids
// and records are those of the single adds. A corner or edge that the
// previous triangle already had is taken from it: finding an entity that
// exists changes nothing, so skipping that lookup changes nothing either.
// For tables that fit in the caches (LooksAhead false) there is no miss to
// hide, only bookkeeping to repeat: each triangle takes every step in turn,
// with no ring and no peeking into the indexes.
namespace {
constexpr std::int32_t kAhead = 8;
constexpr std::int32_t kRing = 64;  // a power of two above 4 * kAhead

bool InBatch(std::int32_t i, std::int32_t count) noexcept { return i >= 0 && i < count; }

// Same bits, hence the same snapped position, hence the same node.
bool SameCorner(const double* p, const double* q) noexcept {
  return std::memcmp(p, q, 3 * sizeof(double)) == 0;
}

// The position in `keys` of `key`, or -1.
std::int32_t IndexOf(const std::uint64_t (&keys)[3], std::uint64_t key) noexcept {
  return key == keys[0] ? 0 : key == keys[1] ? 1 : key == keys[2] ? 2 : -1;
}
}  // namespace

void gmTriangleMesh::StartNodes(Pending& p, const Pending* previous,
                                const double* xyz) const noexcept {
  p.corners = xyz;
  for (std::int32_t k = 0; k < 3; ++k) {
    const double* corner = p.corners + 3 * k;
    std::int32_t shared = -1;
    if (previous != nullptr) {
      const double* q = previous->corners;
      shared = SameCorner(corner, q) ? 0 : SameCorner(corner, q + 3) ? 1 : SameCorner(corner, q + 6) ? 2 : -1;
    }
    p.sharedNode[k] = shared;
    if (shared >= 0) continue;
    p.points[k] = gmPoint3(corner);
    p.nodeHashes[k] = hashes.Position(p.points[k]);
    nodeIndex.Prefetch(p.nodeHashes[k]);
  }
}

void gmTriangleMesh::PrefetchNodes(const Pending& p) const noexcept {
  for (std::int32_t k = 0; k < 3; ++k) {
    if (p.sharedNode[k] >= 0) continue;
    if (const std::int32_t id = nodeIndex.Peek(p.nodeHashes[k])) nodeTable.Prefetch(id);
  }
}

void gmTriangleMesh::RegisterNodes(Pending& p, const Pending* previous) {
  for (std::int32_t k = 0; k < 3; ++k) {
    p.nodes[k] = p.sharedNode[k] >= 0
                     ? previous->nodes[p.sharedNode[k]]
                     : FindOrAddNode(p.points[k], p.nodeHashes[k]).id;
  }
}

void gmTriangleMesh::StartEdges(Pending& p, const Pending* previous) const noexcept {
  const std::int32_t* n = p.nodes;
  p.edgeKeys[0] = EdgeKey(n[0], n[1]);
  p.edgeKeys[1] = EdgeKey(n[1], n[2]);
  p.edgeKeys[2] = EdgeKey(n[2], n[0]);
  for (std::int32_t k = 0; k < 3; ++k) {
    p.sharedEdge[k] = previous != nullptr ? IndexOf(previous->edgeKeys, p.edgeKeys[k]) : -1;
    if (p.sharedEdge[k] >= 0) continue;
    p.edgeHashes[k] = hashes.Edge(p.edgeKeys[k]);
    edgeIndex.Prefetch(p.edgeHashes[k]);
  }
  if (tri3Index.Allocated()) tri3Index.Prefetch(hashes.Tri3(gmTri3(n[0], n[1], n[2])));
}

// Leaves in p.edges the likely id of each edge that is not shared (0 when the
// edge is probably new), for FinishTri3 to check before it probes again.
void gmTriangleMesh::PrefetchEdges(Pending& p, bool peek) const noexcept {
  for (std::int32_t k = 0; k < 3; ++k) {
    p.edges[k] = 0;
    if (!peek || p.sharedEdge[k] >= 0) continue;
    // Only the lines of the nodes and the triangle set: that is all the
    // lookup and the link read, and it spares the second line of half of
    // the edges that straddle two.
    if (const std::int32_t id = edgeIndex.Peek(p.edgeHashes[k])) {
      p.edges[k] = id;
      const gmEdge& e = edgeTable[id];
      gmPrefetch(e.nodes);
      gmPrefetch(reinterpret_cast<const unsigned char*>(&e.tri3s + 1) - 1);
    }
  }
}

void gmTriangleMesh::FinishTri3(Pending& p, const Pending* previous) {
  const std::int32_t* n = p.nodes;
  gmEdge* e[3];
  for (std::int32_t k = 0; k < 3; ++k) {
    p.edges[k] = p.sharedEdge[k] >= 0 ? previous->edges[p.sharedEdge[k]]
                                      : FindOrAddEdgeId(n[k], n[(k + 1) % 3], p.edgeHashes[k],
                                                        p.edges[k]);
    e[k] = &edgeTable[p.edges[k]];
  }
  AddTri3(n[0], n[1], n[2], e, p.edges);
}

void gmTriangleMesh::AddTri3sByPoints(const double* xyz, std::int32_t count) {
  if (count <= 0) return;
  AllocNodeIndex();
  AllocEdgeIndex();
  // Tables in the caches gain nothing from steps apart: each triangle goes
  // through all of them at once, with only the one before it kept.
  if (!LooksAhead()) {
    Pending two[2];
    for (std::int32_t i = 0; i < count; ++i) {
      Pending& p = two[i & 1];
      const Pending* previous = i > 0 ? &two[(i - 1) & 1] : nullptr;
      StartNodes(p, previous, xyz + 9 * static_cast<std::ptrdiff_t>(i));
      RegisterNodes(p, previous);
      StartEdges(p, previous);
      PrefetchEdges(p, false);
      FinishTri3(p, previous);
    }
    return;
  }
  Pending ring[kRing];
  // The pending triangle i and the one before it in the input, if any.
  auto at = [&](std::int32_t i) -> Pending& { return ring[i % kRing]; };
  auto before = [&](std::int32_t i) -> Pending* { return i > 0 ? &ring[(i - 1) % kRing] : nullptr; };
  for (std::int32_t i = 0; i < count + 4 * kAhead; ++i) {
    if (i < count) StartNodes(at(i), before(i), xyz + 9 * static_cast<std::ptrdiff_t>(i));
    if (InBatch(i - kAhead, count)) PrefetchNodes(at(i - kAhead));
    if (const std::int32_t j = i - 2 * kAhead; InBatch(j, count)) {
      RegisterNodes(at(j), before(j));
      StartEdges(at(j), before(j));
    }
    if (InBatch(i - 3 * kAhead, count)) PrefetchEdges(at(i - 3 * kAhead), true);
    if (const std::int32_t j = i - 4 * kAhead; InBatch(j, count)) FinishTri3(at(j), before(j));
  }
}

void gmTriangleMesh::AddTri3sByIndices(const std::int32_t* indices, std::int32_t count) {
  if (count <= 0) return;
  AllocEdgeIndex();
  if (!LooksAhead()) {
    Pending two[2];
    for (std::int32_t i = 0; i < count; ++i) {
      Pending& p = two[i & 1];
      const Pending* previous = i > 0 ? &two[(i - 1) & 1] : nullptr;
      const std::int32_t* in = indices + 3 * static_cast<std::ptrdiff_t>(i);
      std::copy(in, in + 3, p.nodes);
      StartEdges(p, previous);
      PrefetchEdges(p, false);
      FinishTri3(p, previous);
    }
    return;
  }
  Pending ring[kRing];
  auto at = [&](std::int32_t i) -> Pending& { return ring[i % kRing]; };
  auto before = [&](std::int32_t i) -> Pending* { return i > 0 ? &ring[(i - 1) % kRing] : nullptr; };
  for (std::int32_t i = 0; i < count + 2 * kAhead; ++i) {
    if (i < count) {
      const std::int32_t* in = indices + 3 * static_cast<std::ptrdiff_t>(i);
      std::copy(in, in + 3, at(i).nodes);
      StartEdges(at(i), before(i));
    }
    if (InBatch(i - kAhead, count)) PrefetchEdges(at(i - kAhead), true);
    if (const std::int32_t j = i - 2 * kAhead; InBatch(j, count)) FinishTri3(at(j), before(j));
  }
}

