// gmSingleBody: the single-body answer of IsSingleBody and
// IsSingleBodyQuick, from the corners' nodes and the edges between them
// alone. It is the answer of gmTriangleMesh::IsConnected on the same input,
// without the records that the report and the body table read: nodes
// become dense ids (gmNodeWeld), triangles are joined across shared edges
// (gmEdgeJoin), and nothing else is built.
#ifndef QSTLGEO_MESH_GMSINGLEBODY_H
#define QSTLGEO_MESH_GMSINGLEBODY_H

#include <cstddef>
#include <cstdint>

namespace gmSingleBody {

// `tri3s` (at least 1) triangles of nine doubles, or of three caller node
// indices; `seed` keys the hashes. Throw std::bad_alloc.
bool OfSoup(const double* xyz, std::size_t tri3s, std::uint64_t seed);
bool OfIndices(const std::int32_t* indices, std::size_t tri3s, std::uint64_t seed);

}  // namespace gmSingleBody

#endif  // QSTLGEO_MESH_GMSINGLEBODY_H
