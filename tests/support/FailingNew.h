// A countdown on the global allocation functions: the N-th allocation made
// by the armed thread fails as memory exhaustion would (std::bad_alloc, or
// null from the nothrow forms). Link the object library qstlgeo_failing_new
// to replace operator new and delete in a test binary.
#ifndef QSTLGEO_TESTS_SUPPORT_FAILINGNEW_H
#define QSTLGEO_TESTS_SUPPORT_FAILINGNEW_H

#include <cstdint>

namespace qstlgeo_test {

struct AllocationCount {
  std::uint64_t attempts = 0;  // allocations asked for while armed, the failed one included
  bool failed = false;         // the countdown ran out
  std::int64_t live = 0;       // allocated minus freed while armed
};

// Arms the calling thread: its allocation number failAt (counting from 1)
// fails; failAt 0 counts without failing. Only this thread is counted, so a
// listener's reader thread allocates undisturbed.
void ArmAllocationCountdown(std::uint64_t failAt);
AllocationCount DisarmAllocationCountdown();

// Runs call() with the countdown armed; returns what it counted.
template <class Call>
AllocationCount CountAllocations(std::uint64_t failAt, Call&& call) {
  ArmAllocationCountdown(failAt);
  call();
  return DisarmAllocationCountdown();
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_FAILINGNEW_H
