// QuelvarSTLGeoutils: is a triangle mesh a single body?
//
// A mesh is a single body when every triangle can be reached from the first
// one by stepping across shared edges. Each call builds its own mesh, walks
// it, frees it and returns; the library keeps no state between calls and any
// number of threads may call it at once.
//
// Merging rules. Corners merge into one node when their coordinates are
// equal after snapping (a coordinate of magnitude below 1e-9 becomes +0.0;
// there is no other tolerance). A NaN coordinate merges only with a NaN of
// the same bit pattern in the same place; infinities are ordinary values.
// Node pairs merge into one edge in either order, node triples into one
// triangle in any order. Triangles that share a single corner are not
// connected.
//
// Every failure (bad input, exhausted memory) answers false. A call that gets
// as far as the answer sends a one-line timing message to the debug channel:
// on Windows the debugger output; on Linux one datagram to the Unix socket
// /tmp/STLGeoUtils-<euid>/DebugOutput.<pid>, sent only when that directory
// is the process's user's own and closed to everyone else (see README).
// Nobody listening costs one failed lstat.
#ifndef QUELVAR_STLGEOUTILS_H
#define QUELVAR_STLGEOUTILS_H

#include <cstdint>

#if defined(_WIN32)
#if defined(QUELVAR_STLGEOUTILS_BUILDING)
#define QUELVAR_STLGEOUTILS_API __declspec(dllexport)
#else
#define QUELVAR_STLGEOUTILS_API __declspec(dllimport)
#endif
#else
#define QUELVAR_STLGEOUTILS_API __attribute__((visibility("default")))
#endif

namespace QuelvarSTLGeoUtils {

// Counts are unsigned 32-bit on every platform.
#if defined(_WIN32)
typedef unsigned long Count;
#else
typedef std::uint32_t Count;
#endif

// Triangle soup: `count` doubles at `xyz`, nine per triangle (corner 0 x y z,
// corner 1 x y z, corner 2 x y z). False at once, reading nothing and sending
// nothing, when `xyz` is null, `count` < 9 or `count` is not a multiple of 9.
// Timing message: "STLGeoUtils IsSingleBody(tri3s: T)=1|0 :seconds s".
QUELVAR_STLGEOUTILS_API bool IsSingleBody(Count count, double* xyz);

// The most triangles an indexed call takes: such a mesh may have 3T distinct
// nodes and edges, and the mesh numbers them with signed 32-bit ids counted
// from 1, so 3T + 1 must not exceed 2^31 - 1. A constant of this header, not
// an exported symbol.
constexpr Count kMaxIndexedTri3s = (2147483647u - 1) / 3;  // 715,827,882

// Indexed triangles: `tri3Count` triangles of three signed 32-bit node
// indices at `indices`. An index is only a key: equal values are one node,
// any value (negative too) is allowed. False at once when `indices` is null,
// `tri3Count` is 0, or `tri3Count` exceeds kMaxIndexedTri3s. Timing message:
// "STLGeoUtils IsSingleBodyQuick(tri3s: T)=1|0 :seconds s".
QUELVAR_STLGEOUTILS_API bool IsSingleBodyQuick(Count tri3Count,
                                               std::int32_t* indices);

// As IsSingleBody (same checks, same timing message), then writes the
// triangles not reached from the first one to `outPath` as the ASCII STL
// solid "UnConnectedTri3s" and sends "STLGeoUtils FreeTri3s:N, Output: PATH".
// A null `outPath` is refused like the other bad input (false, nothing read,
// sent or written). A report file that cannot be written changes nothing:
// the answer is that of the walk. On Linux only a regular file is written (a
// FIFO, socket or device is skipped unopened), and a SIGXFSZ or SIGPIPE
// raised by the write does not reach the process.
QUELVAR_STLGEOUTILS_API bool IsSingleBodyDebug(Count count, double* xyz,
                                               char* outPath);

}  // namespace QuelvarSTLGeoUtils

#endif  // QUELVAR_STLGEOUTILS_H
