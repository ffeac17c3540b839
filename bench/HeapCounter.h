// HeapCounter: live and peak heap bytes of the whole process.
//
// The benchmark replaces malloc and its family (so operator new, the C peers
// and every shared library in the process are seen as well) with thin
// wrappers around the C library's own allocator that add up the usable size
// of every block. A case's peak is the highest live total during its call
// minus the total when the call began: the caller's input, made before, is
// not in it; every block the call allocates and frees again is.
#ifndef QSTLGEO_BENCH_HEAPCOUNTER_H
#define QSTLGEO_BENCH_HEAPCOUNTER_H

#include <cstdint>

namespace HeapCounter {

// False where the allocator could not be wrapped (not glibc): then every
// figure below is 0.
bool Available() noexcept;

std::int64_t LiveBytes() noexcept;

// Starts a measurement: the peak is reset to the live total, which is
// returned as the base.
std::int64_t StartPeak() noexcept;

// The highest live total since StartPeak.
std::int64_t PeakBytes() noexcept;

}  // namespace HeapCounter

#endif  // QSTLGEO_BENCH_HEAPCOUNTER_H
