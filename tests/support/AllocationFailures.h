// Exhausted memory at each allocation of a call in turn: the run whose first
// allocation fails, then the one whose second fails, and so on until a run
// allocates less often than the countdown and so succeeds. Needs the global
// operator new of qstlgeo_failing_new.
#ifndef QSTLGEO_TESTS_SUPPORT_ALLOCATIONFAILURES_H
#define QSTLGEO_TESTS_SUPPORT_ALLOCATIONFAILURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "FailingNew.h"

namespace qstlgeo_test {

// Enough for any small call; a call that never stops allocating fails here.
constexpr std::uint64_t kMostAllocations = 100000;

// For n = 1, 2, ...: prepare() (its allocations are not counted), call()
// with allocation n failing, then check(count) with what the run counted
// (count.failed is false on the last run, the one that succeeded). Stops
// after that run or after the first run with a failed check, and returns its
// count; a call that still fails after `most` runs is a failure of its own.
template <class Prepare, class Call, class Check>
AllocationCount FailEachAllocationInTurn(Prepare&& prepare, Call&& call, Check&& check,
                                         std::uint64_t most = kMostAllocations) {
  for (std::uint64_t n = 1; n <= most; ++n) {
    prepare();
    const AllocationCount count = CountAllocations(n, call);
    {
      SCOPED_TRACE(count.failed ? "allocation " + std::to_string(n) + " failed"
                                : "no allocation failed, " + std::to_string(n) + " allowed");
      check(count);
    }
    if (!count.failed || ::testing::Test::HasFailure()) return count;
  }
  ADD_FAILURE() << "more than " << most << " allocations";
  return AllocationCount{};
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_ALLOCATIONFAILURES_H
