// Straight: the question answered by a straightforward single-thread program
// of the usual design, tuned but without the library's own: an exact weld of
// the snapped positions in a prefetched open-addressing hash table, the
// edges filed under their larger node by one counting sort, and a union-find
// of triangles. It follows the library's merging rules (|x| < 1e-9 is +0.0,
// NaN by its bits, edges as unordered node pairs), so its answers are the
// library's; the benchmark holds the library to a fraction of its time.
#ifndef QSTLGEO_BENCH_STRAIGHT_H
#define QSTLGEO_BENCH_STRAIGHT_H

#include <cstdint>
#include <vector>

// True when the soup of `tri3s` triangles (nine doubles each) is one body.
bool StraightIsSingleBody(const double* xyz, std::int64_t tri3s);

// The triangles that triangle 0 does not reach, each distinct triangle once
// (a triangle given again, in any corner order, is left out), in input order.
std::vector<std::int64_t> StraightUnreachedTri3s(const double* xyz, std::int64_t tri3s);

#endif  // QSTLGEO_BENCH_STRAIGHT_H
