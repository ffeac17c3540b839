// Peers: the same question answered the way a user of a general mesh library
// would answer it today. Each adapter takes the soup as the library's entry
// point does (nine doubles per triangle) and returns true for a single body.
// An adapter is compiled only when its library's package was found.
#ifndef QSTLGEO_BENCH_PEERS_H
#define QSTLGEO_BENCH_PEERS_H

#include <cstdint>

// Exact edge hashing of the STL repair library (on its own float32 copy of
// the facets), then a count of the parts over the neighbour table it built.
bool AdmeshIsSingleBody(const double* xyz, std::int64_t tri3s);

// Polygon soup repair (merges equal points), orientation, conversion to a
// halfedge mesh, connected components.
bool CgalIsSingleBody(const double* xyz, std::int64_t tri3s);

// Vertex welding by the vertex remap (hashing the 24 bytes of a corner), then
// an edge hash over the welded ids and a union-find over the triangles.
bool MeshoptIsSingleBody(const double* xyz, std::int64_t tri3s);

#endif  // QSTLGEO_BENCH_PEERS_H
