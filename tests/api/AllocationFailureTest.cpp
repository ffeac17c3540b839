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
#include "mesh/gmSingleBody.h"
#include "mesh/gmTriangleMesh.h"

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
// nodes than a closed mesh of that size has, so the tables grow past what
// the call sized first.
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
  EXPECT_GT(allocations, 3u);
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
  const AllocationCount direct =
      CountAllocations(0, [&] { gmSingleBody::OfSoup(soup.data(), soup.size() / 9, 1); });
  EXPECT_EQ(call.attempts, direct.attempts);

  Indexed indices = CubeIndexed();
  const AllocationCount quick = CountAllocations(0, [&] {
    QuelvarSTLGeoUtils::IsSingleBodyQuick(12, indices.data());
  });
  const AllocationCount indexed =
      CountAllocations(0, [&] { gmSingleBody::OfIndices(indices.data(), 12, 1); });
  EXPECT_EQ(quick.attempts, indexed.attempts);
  TakeMessages();
}

// A walk cut short by exhausted memory leaves on the triangles the flags it
// had set: `visited` on exactly the triangles it expanded, which are the
// first ones of the full walk, `queued` on every one of those but the start
// and otherwise only where the full walk puts it too.
TEST_F(AllocationFailureTest, WalkCutShortKeepsTheFlagsItSet) {
  const Soup soup = SmallSoup();
  auto build = [&](gmTriangleMesh& m) {
    m.AllocTables(static_cast<std::int32_t>(soup.size() / 9));
    for (std::size_t i = 0; i < soup.size(); i += 9) {
      m.AddTri3ByPoints(&soup[i], &soup[i + 3], &soup[i + 6]);
    }
  };
  gmTriangleMesh full;
  build(full);
  gmIdList order;
  ASSERT_TRUE(full.IsConnected(&order));
  std::size_t longestCut = 0;
  std::optional<gmTriangleMesh> m;
  gmIdList expanded;
  bool threw = false;
  auto prepare = [&] {
    m.emplace();
    build(*m);
    expanded.clear();
    expanded.reserve(order.size());  // only the walk's own allocations fail
    threw = false;
  };
  auto walk = [&] {
    try {
      m->IsConnected(&expanded);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  };
  FailEachAllocationInTurn(prepare, walk, [&](const AllocationCount& count) {
    if (!count.failed) return;
    EXPECT_TRUE(threw);
    EXPECT_EQ(count.live, 0) << "left allocated";
    ASSERT_LE(expanded.size(), order.size());
    EXPECT_TRUE(std::equal(expanded.begin(), expanded.end(), order.begin()));
    longestCut = std::max(longestCut, expanded.size());
    for (std::int32_t id = 1; id <= m->Tri3Count(); ++id) {
      const bool wasExpanded = std::find(expanded.begin(), expanded.end(), id) != expanded.end();
      const gmTri3& t = m->Tri3(id);
      EXPECT_EQ(t.visited, wasExpanded ? 1 : -1) << "triangle " << id;
      if (wasExpanded && id != 1) {
        EXPECT_EQ(t.queued, 1) << "triangle " << id;
      }
      if (t.queued == 1) {
        EXPECT_EQ(full.Tri3(id).queued, 1) << "triangle " << id;
      } else {
        EXPECT_EQ(t.queued, -1) << "triangle " << id;
      }
    }
  });
  // Some failure came after the walk had expanded triangles.
  EXPECT_GE(longestCut, 2u);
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

// The edges' and triangles' records of two meshes, side by side.
void ExpectSameMesh(const gmTriangleMesh& actual, const gmTriangleMesh& expected) {
  ASSERT_EQ(actual.EdgeCount(), expected.EdgeCount());
  ASSERT_EQ(actual.Tri3Count(), expected.Tri3Count());
  for (std::int32_t id = 1; id <= expected.EdgeCount(); ++id) {
    const gmSmallIdSet& a = actual.Edge(id).tri3s;
    const gmSmallIdSet& e = expected.Edge(id).tri3s;
    EXPECT_EQ(std::vector<std::int32_t>(a.begin(), a.end()),
              std::vector<std::int32_t>(e.begin(), e.end())) << "edge " << id;
  }
  for (std::int32_t id = 1; id <= expected.Tri3Count(); ++id) {
    const gmTri3& a = actual.Tri3(id);
    const gmTri3& e = expected.Tri3(id);
    EXPECT_THAT(a.nodes, ElementsAre(e.nodes[0], e.nodes[1], e.nodes[2])) << "tri3 " << id;
    EXPECT_THAT(a.edges, ElementsAre(e.edges[0], e.edges[1], e.edges[2])) << "tri3 " << id;
  }
}

// Memory running out in any add, be it while an edge set outgrows its room
// or while the first triangle whose three edges all carry too many others to
// scan builds the triangle index: the add throws, and doing it again and the
// adds after it make the mesh that never failed. In particular a triangle
// whose links were cut short is still found when it comes again.
TEST_F(AllocationFailureTest, AFailedAddCanBeDoneAgain) {
  Indexed indices;  // nine triangles on each edge of (0, 1, 2), then it and two repeats
  for (std::int32_t i = 0; i < 9; ++i) {
    indices.insert(indices.end(), {0, 1, 10 + 3 * i, 2, 1, 11 + 3 * i, 2, 0, 12 + 3 * i});
  }
  indices.insert(indices.end(), {0, 1, 2, 10, 0, 1, 2, 1, 0});
  const auto count = static_cast<std::int32_t>(indices.size() / 3);
  // Adds triangles from `from` on and answers the one that threw (count for none).
  auto add = [&](gmTriangleMesh& m, std::int32_t from) {
    for (std::int32_t t = from; t < count; ++t) {
      const std::int32_t* c = &indices[static_cast<std::size_t>(3 * t)];
      try {
        m.AddTri3ByIndices(c[0], c[1], c[2]);
      } catch (const std::bad_alloc&) {
        return t;
      }
    }
    return count;
  };
  gmTriangleMesh clean;
  ASSERT_TRUE(clean.AllocTables(count));
  ASSERT_EQ(add(clean, 0), count);
  ASSERT_EQ(clean.Tri3Count(), count - 2);
  std::uint64_t failures = 0;
  std::optional<gmTriangleMesh> m;
  std::int32_t failed = count;
  auto prepare = [&] {
    m.emplace();
    m->AllocTables(count);
    failed = count;
  };
  FailEachAllocationInTurn(
      prepare, [&] { failed = add(*m, 0); },
      [&](const AllocationCount& run) {
        if (!run.failed) return;
        ++failures;
        ASSERT_LT(failed, count);
        ASSERT_EQ(add(*m, failed), count);
        ExpectSameMesh(*m, clean);
      },
      1000);
  // An edge block past the call's arena, three spills of each busy edge and
  // the triangle index at least.
  EXPECT_GE(failures, 11u);
}

}  // namespace
