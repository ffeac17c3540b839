// gmTriangleMesh: registers the nodes, edges and triangles of one call,
// merges equal ones, and walks them to decide the single-body question.
#ifndef QSTLGEO_MESH_GMTRIANGLEMESH_H
#define QSTLGEO_MESH_GMTRIANGLEMESH_H

#include <cstdint>
#include <string>

#include "mesh/gmBodies.h"
#include "mesh/gmEdge.h"
#include "mesh/gmEntityTable.h"
#include "mesh/gmIdIndex.h"
#include "mesh/gmMeshKeys.h"
#include "mesh/gmNode.h"
#include "mesh/gmTri3.h"

class gmTriangleMesh {
 public:
  // `seed` keys every hash of the mesh: a different one changes how long
  // lookups take, never an id, an order or an answer. The entry points give
  // each call its own; without one the hashes are fixed.
  explicit gmTriangleMesh(std::uint64_t seed = gmMeshHashes::kFixedSeed) noexcept
      : hashes(seed) {}
  gmTriangleMesh(const gmTriangleMesh&) = delete;
  gmTriangleMesh& operator=(const gmTriangleMesh&) = delete;
  virtual ~gmTriangleMesh() = default;

  // Sizes the tables once for tri3Count triangles: room for 3T nodes, 3T
  // edges and T triangles. False for 0 (nothing is allocated); throws for a
  // negative count or when memory runs out.
  bool AllocTables(std::int32_t tri3Count);

  // The registered entity for these inputs, made and given the next id of
  // its kind if it is new. Throw on exhausted memory or a full table.
  gmNode& FindOrAddNode(const double* xyz);
  gmEdge& FindOrAddEdge(std::int32_t a, std::int32_t b);
  gmTri3& FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c);

  // One triangle from three corners of three doubles each; false only for a
  // null pointer, which changes nothing.
  bool AddTri3ByPoints(const double* p0, const double* p1, const double* p2);
  // One triangle from three caller node indices, which serve as node ids.
  bool AddTri3ByIndices(std::int32_t a, std::int32_t b, std::int32_t c);

  // `count` triangles of nine doubles, or of three indices, each: the same
  // mesh, ids and records as that many single adds in order, with the
  // lookups of each triangle started a few triangles ahead.
  void AddTri3sByPoints(const double* xyz, std::int32_t count);
  void AddTri3sByIndices(const std::int32_t* indices, std::int32_t count);

  // The walk (gmWalk.cpp): true when every registered triangle is reachable
  // from triangle 1. Runs once per mesh; leaves `visited` set on the reached
  // triangles and `queued` on those pushed as neighbours, also when it ends
  // early on exhausted memory. `expanded`, when given, receives the triangle
  // ids in the order they were expanded.
  bool IsConnected() { return IsConnected(nullptr); }
  bool IsConnected(gmIdList* expanded);

  // The unreached triangles as an ASCII STL solid (after IsConnected, on a
  // mesh filled from points). Replaces stlText; returns the facet count.
  std::int32_t WriteUnConnectedTri3s(std::string& stlText) const;

  // Connected components (gmBodies.cpp); independent of the walk and its
  // flags.
  gmBodies CountBodies() const;

  std::int32_t NodeCount() const noexcept { return nodeTable.Count(); }
  std::int32_t EdgeCount() const noexcept { return edgeTable.Count(); }
  std::int32_t Tri3Count() const noexcept { return tri3Table.Count(); }
  const gmNode& Node(std::int32_t id) const noexcept { return nodeTable[id]; }
  const gmEdge& Edge(std::int32_t id) const noexcept { return edgeTable[id]; }
  const gmTri3& Tri3(std::int32_t id) const noexcept { return tri3Table[id]; }

 private:
  // A triangle on its way through AddTri3s...: what its later steps need.
  // Consecutive triangles of a mesh in generation order share corners and
  // an edge; `sharedNode` and `sharedEdge` name the corner or edge of the
  // previous triangle that is the same one (-1 for none), whose lookup is
  // then skipped. `corners` points into the caller's soup, which outlives
  // the batch: copying its 72 bytes would be most of what a step writes.
  struct Pending {
    const double* corners;
    gmPoint3 points[3];  // snapped, of the corners not shared
    std::uint64_t nodeHashes[3];
    std::int32_t sharedNode[3];
    std::int32_t nodes[3];
    std::uint64_t edgeKeys[3];
    std::uint64_t edgeHashes[3];
    std::int32_t sharedEdge[3];
    std::int32_t edges[3];
  };

  void AllocNodeIndex();
  // Whether the batch adds peek into the indexes ahead of each lookup to
  // load the entity it names, and the walk's pre-pass loads edges ahead:
  // with tables beyond the caches that hides a miss per lookup, with tables
  // in them it only costs a second probe (a quarter of the time of a real
  // mesh of 17,000 triangles).
  bool LooksAhead() const noexcept { return tri3Capacity >= kLookAheadTri3s; }
  void AllocEdgeIndex() {
    if (!edgeIndex.Allocated()) PlaceEdgeIndex();
  }
  void PlaceEdgeIndex();
  // At least 3t slots: see AllocTables.
  static std::uint64_t EdgeIndexEntries(std::int64_t t) noexcept {
    return static_cast<std::uint64_t>(9 * t / 4);
  }
  // The node index is sized for a closed mesh of t triangles.
  static std::uint64_t NodeIndexEntries(std::int64_t t) noexcept {
    return static_cast<std::uint64_t>(t / 2 + 1);
  }
  // `pos` is snapped and `hash` is its hash; the node index is allocated.
  gmNode& FindOrAddNode(const gmPoint3& pos, std::uint64_t hash);
  // `likely` is an id to try before the probe, 0 for none; the edge index
  // is allocated (a walk since the caller's AllocEdgeIndex would release it).
  std::int32_t FindOrAddEdgeId(std::int32_t a, std::int32_t b, std::uint64_t hash,
                               std::int32_t likely);
  // The triangle of the nodes a, b, c, whose edges e (of ids edgeIds) are
  // registered, found and linked to them.
  void AddTri3(std::int32_t a, std::int32_t b, std::int32_t c, gmEdge* const e[3],
               const std::int32_t edgeIds[3]);
  gmTri3& FindOrAddTri3(std::int32_t a, std::int32_t b, std::int32_t c, const gmEdge* const e[3]);
  gmTri3& FindOrAddIndexedTri3(std::int32_t a, std::int32_t b, std::int32_t c);
  void BuildTri3Index();

  // The steps of a triangle in the batch adds (gmBatchAdd.cpp), in order.
  void StartNodes(Pending& p, const Pending* previous, const double* xyz) const noexcept;
  void PrefetchNodes(const Pending& p) const noexcept;
  void RegisterNodes(Pending& p, const Pending* previous);
  void StartEdges(Pending& p, const Pending* previous) const noexcept;
  // Leaves `p.edges` 0 without `peek`.
  void PrefetchEdges(Pending& p, bool peek) const noexcept;
  void FinishTri3(Pending& p, const Pending* previous);


  gmMeshHashes hashes;
  // From about 4 MiB of tables on: shuffled meshes of 30,000 triangles
  // already gain from the look-ahead, meshes of 10,000 do not.
  static constexpr std::int64_t kLookAheadTri3s = 24000;
  std::int64_t tri3Capacity = 0;  // T of AllocTables
  // The storage of the tables, indexes and walk entries that a closed mesh
  // of T triangles fills; declared before them, so that it outlives them.
  gmArena arena;
  gmEntityTable<gmNode> nodeTable;
  gmEntityTable<gmEdge> edgeTable;
  gmEntityTable<gmTri3> tri3Table;
  gmIdIndex nodeIndex;  // allocated on the first node: indexed meshes have none
  // Unallocated from a walk to the next edge lookup: the walk's entries take
  // its slots in the arena, `edgeSlots`, when they fit.
  gmIdIndex edgeIndex;
  void* edgeSlots = nullptr;
  std::size_t edgeSlotsBytes = 0;
  // Triangles are found through their edges while the edges carry few of
  // them; the index is built the first time all three carry many (or for a
  // triangle registered on its own), and from then on holds every triangle.
  gmIdIndex tri3Index;
  // A link cut short by exhausted memory may have left a triangle out of
  // some of its edges' sets: from then on only the index finds it.
  bool tri3sOffEdges = false;
};

#endif  // QSTLGEO_MESH_GMTRIANGLEMESH_H
