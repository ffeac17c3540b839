// Exhausted memory at every allocation of a small call: the answer is false,
// no message is sent, and everything allocated so far is freed. This binary
// replaces the global operator new (qstlgeo_failing_new).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AllocationFailures.h"
#include "DebugChannel.h"
#include "FailingNew.h"
#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"
#include "api/gmEntryPoint.h"
#include "mesh/gmBodies.h"
#include "mesh/gmPositionWeld.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using namespace qstlgeo_test;
using QuelvarSTLGeoUtils::Count;

// Runs call with each of its allocations failing in turn; checks each failed
// run with onFailure and returns the number of allocations of the full run
// (0 when a check failed).
template <class Call, class OnFailure>
std::uint64_t FailEveryAllocation(Call call, OnFailure onFailure) {
  bool answer = true;
  const AllocationCount full = FailEachAllocationInTurn(
      [&] { answer = true; }, [&] { answer = call(); },
      [&](const AllocationCount& count) {
        if (!count.failed) return;
        EXPECT_EQ(count.live, 0) << "left allocated";
        EXPECT_FALSE(answer);
        onFailure();
      });
  return full.failed || ::testing::Test::HasFailure() ? 0 : full.attempts;
}

class AllocationFailureTest : public DebugChannelTest {
 protected:
  void SetUp() override {
    DebugChannelTest::SetUp();
    // First calls of a process may set up the runtime; keep that out of the count.
    Soup warm = CubeSoup();
    QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(warm.size()), warm.data());
    TakeMessages();
  }
};

// A cube with a fin (an edge with three triangles) and a repeated triangle:
// every kind of entity and an edge that outgrows its inline room.
Soup SmallSoup() {
  Soup soup = NamedSoupCase("CubeWithFin").soup;
  soup.insert(soup.end(), soup.begin(), soup.begin() + 9);
  return soup;
}

// Apart from the small soup, triangles with corners of their own: more
// nodes than a closed mesh of that size has.
Soup SmallSoupAndLooseTriangles() {
  Soup soup = SmallSoup();
  for (int t = 0; t < 100; ++t) {
    for (int k = 0; k < 9; ++k) soup.push_back(10 + 3 * t + (k % 3 == k / 3 ? 1 : 0));
  }
  return soup;
}

TEST_F(AllocationFailureTest, IsSingleBody) {
  Soup soup = SmallSoupAndLooseTriangles();
  const auto tri3s = static_cast<std::uint32_t>(soup.size() / 9);
  auto call = [&] {
    return QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(soup.size()), soup.data());
  };
  const std::uint64_t allocations =
      FailEveryAllocation(call, [&] { EXPECT_THAT(TakeMessages(), IsEmpty()); });
  // The arena and the weld's positions.
  EXPECT_GE(allocations, 2u);
  // The run that needed no failure answers and reports as usual.
  EXPECT_THAT(TakeMessages(),
              ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", tri3s, false))));
  const AllocationCount count = CountAllocations(0, call);
  EXPECT_EQ(count.live, 0);
  EXPECT_EQ(count.attempts, allocations);
}

TEST_F(AllocationFailureTest, IsSingleBodyQuick) {
  Indexed indices = CubeIndexed(-3);
  const std::vector<std::int32_t> fin = {-3, -2, 40, -2, -3, -1};  // fin; first face reordered
  indices.insert(indices.end(), fin.begin(), fin.end());
  // Indices far apart, joined to the cube's edge (-3, -2) by a fan: a hash
  // table of them that grows.
  indices.insert(indices.end(), {-3, -2, 1000003});
  for (std::int32_t k = 1; k <= 60; ++k) {
    const std::vector<std::int32_t> far = {-3, k * 1000003, (k + 1) * 1000003};
    indices.insert(indices.end(), far.begin(), far.end());
  }
  const auto tri3s = static_cast<Count>(indices.size() / 3);
  auto call = [&] { return QuelvarSTLGeoUtils::IsSingleBodyQuick(tri3s, indices.data()); };
  const std::uint64_t allocations =
      FailEveryAllocation(call, [&] { EXPECT_THAT(TakeMessages(), IsEmpty()); });
  EXPECT_GT(allocations, 3u);
  EXPECT_THAT(TakeMessages(),
              ElementsAre(MatchesRegex(TimingPattern("IsSingleBodyQuick", tri3s, true))));
}

// The entry points allocate nothing of their own: a call allocates exactly
// what its answer allocates when computed directly.
TEST_F(AllocationFailureTest, OnlyTheAnswerAllocates) {
  Soup soup = SmallSoup();
  const AllocationCount call = CountAllocations(0, [&] {
    QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(soup.size()), soup.data());
  });
  gmMeshInput input;
  input.tri3s = soup.size() / 9;
  input.xyz = soup.data();
  const AllocationCount direct = CountAllocations(0, [&] { gmBodies(input, gmDetail::kAnswer, 1); });
  EXPECT_EQ(call.attempts, direct.attempts);

  Indexed indices = CubeIndexed();
  const AllocationCount quick = CountAllocations(0, [&] {
    QuelvarSTLGeoUtils::IsSingleBodyQuick(12, indices.data());
  });
  gmMeshInput indexedInput;
  indexedInput.tri3s = 12;
  indexedInput.indices = indices.data();
  const AllocationCount indexed = CountAllocations(0, [&] { gmBodies(indexedInput, gmDetail::kAnswer, 1); });
  EXPECT_EQ(quick.attempts, indexed.attempts);
  TakeMessages();
}

// The largest triangle count that the check accepts, and the first it
// refuses, without building a mesh of that size: the first allocation
// fails, so an accepted call stops there, having read nothing (the sealed
// array would fault), and a refused one never allocates at all.
TEST_F(AllocationFailureTest, IndexedCountLimitIsTheCheck) {
  GuardedArray<std::int32_t> sealed(Indexed(3, 0));
  sealed.Seal();
  bool answer = true;
  AllocationCount count = CountAllocations(
      1, [&] { answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(715827882u, sealed.data()); });
  EXPECT_FALSE(answer);
  EXPECT_TRUE(count.failed) << "the largest accepted count was refused by the check";
  EXPECT_EQ(count.attempts, 1u);
  EXPECT_EQ(count.live, 0);

  count = CountAllocations(
      1, [&] { answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(715827883u, sealed.data()); });
  EXPECT_FALSE(answer);
  EXPECT_EQ(count.attempts, 0u) << "the first refused count got past the check";
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

// A refused call allocates nothing either.
TEST_F(AllocationFailureTest, RefusedCallsAllocateNothing) {
  Soup soup = CubeSoup();
  Indexed indices = CubeIndexed();
  char path[] = "unused.stl";
  const AllocationCount count = CountAllocations(0, [&] {
    QuelvarSTLGeoUtils::IsSingleBody(10, soup.data());
    QuelvarSTLGeoUtils::IsSingleBody(9, nullptr);
    QuelvarSTLGeoUtils::IsSingleBodyQuick(0, indices.data());
    QuelvarSTLGeoUtils::IsSingleBodyDebug(8, soup.data(), path);
    QuelvarSTLGeoUtils::IsSingleBodyDebug(9, soup.data(), nullptr);
  });
  EXPECT_EQ(count.attempts, 0u);
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

// A weld sized for far fewer nodes than come: its slots double several
// times, and exhausted memory at any of those allocations throws and leaves
// nothing allocated. (A call sizes its slots for every corner of a small
// mesh, so only a large soup grows them.)
TEST_F(AllocationFailureTest, AGrowingWeldFailsCleanly) {
  std::vector<double> xyz;
  for (int c = 0; c < 3000; ++c) xyz.insert(xyz.end(), {double(c), 0.5 * c, 1.0});
  std::vector<std::uint32_t> ids(3000);
  bool threw = false;
  const AllocationCount full = FailEachAllocationInTurn(
      [&] { threw = false; },
      [&] {
        try {
          gmArena none;
          gmPositionWeld weld(8, ids.size(), gmHashFactors(), none);
          weld.FindAll(xyz.data(), ids.size(), ids.data());
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      },
      [&](const AllocationCount& count) {
        if (!count.failed) return;
        EXPECT_TRUE(threw);
        EXPECT_EQ(count.live, 0) << "left allocated";
      });
  EXPECT_GT(full.attempts, 4u) << "the slots grew";
  EXPECT_EQ(ids[2999], 2999u);
}

// The road of the tool and the module, with every table of bodies: exhausted
// memory at any allocation throws or, where the standard library's sort
// makes do without its buffer, gives the same tables; nothing is left
// allocated either way.
TEST_F(AllocationFailureTest, TheTablesOfBodiesFailCleanly) {
  Soup soup = SmallSoup();
  gmMeshInput input;
  input.tri3s = soup.size() / 9;
  input.xyz = soup.data();
  const std::uint64_t seed = 1;
  auto ranks = [&] {
    gmBodies bodies(input, gmDetail::kTables, seed);
    bodies.Describe();
    std::vector<std::uint32_t> r;
    for (std::size_t t = 0; t < bodies.Tri3s(); ++t) r.push_back(bodies.BodyOf(t));
    return r;
  };
  const std::vector<std::uint32_t> expected = ranks();
  std::uint64_t threw = 0;
  bool same = true;
  const AllocationCount full = FailEachAllocationInTurn(
      [&] { same = true; },
      [&] {
        try {
          same = ranks() == expected;
        } catch (const std::bad_alloc&) {
          ++threw;
        }
      },
      [&](const AllocationCount& count) {
        if (!count.failed) return;
        EXPECT_EQ(count.live, 0) << "left allocated";
        EXPECT_TRUE(same) << "other tables";
      });
  EXPECT_GT(full.attempts, 5u);
  EXPECT_GT(threw, 5u);
  TakeMessages();
}

}  // namespace
