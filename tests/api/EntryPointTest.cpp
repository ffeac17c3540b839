// The entry points through the public interface: input checks, what is
// read, answers, the timing messages on the debug channel and calls in a
// row. The channel itself is tested in DebugChannelTest.cpp, calls from many
// threads at once in ConcurrentCallsTest.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DebugChannel.h"
#include "Files.h"
#include "GuardedBuffer.h"
#include "GuardedCalls.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using namespace qstlgeo_test;

// ---------------------------------------------------------------------------
// Input checks: a refused call returns false, reads nothing (the array is
// sealed, so one read would kill the test) and sends nothing.

struct RefusedCall {
  const char* name;
  bool quick;         // IsSingleBodyQuick, else IsSingleBody
  Count count;        // count or tri3Count as passed
  std::size_t valid;  // elements of the (sealed) array; none when null
  bool null;
};

void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }

class InputCheckTest : public DebugChannelTest,
                       public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(InputCheckTest, RefusesWithoutReadingOrSending) {
  const RefusedCall& c = GetParam();
  bool answer = true;
  if (c.quick) {
    GuardedArray<std::int32_t> data(Indexed(c.valid, 7));
    data.Seal();
    answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(c.count, c.null ? nullptr : data.data());
  } else {
    GuardedArray<double> data(Soup(c.valid, 1.0));
    data.Seal();
    answer = QuelvarSTLGeoUtils::IsSingleBody(c.count, c.null ? nullptr : data.data());
  }
  EXPECT_FALSE(answer);
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

// 715827883 is the first triangle count whose 3T + 1 ids exceed 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, InputCheckTest,
    ::testing::Values(RefusedCall{"SoupNull9", false, 9, 0, true},
                      RefusedCall{"SoupNull18", false, 18, 0, true},
                      RefusedCall{"SoupNull0", false, 0, 0, true},
                      RefusedCall{"SoupCount0", false, 0, 18, false},
                      RefusedCall{"SoupCount8", false, 8, 18, false},
                      RefusedCall{"SoupCount10", false, 10, 18, false},
                      RefusedCall{"SoupCount17", false, 17, 18, false},
                      // Whole corners but not whole triangles: a check of
                      // corners (% 3) instead of triangles (% 9) takes these.
                      RefusedCall{"SoupCount12", false, 12, 18, false},
                      RefusedCall{"SoupCount15", false, 15, 18, false},
                      RefusedCall{"SoupCount21", false, 21, 18, false},
                      RefusedCall{"SoupCount24", false, 24, 27, false},
                      RefusedCall{"SoupCountMax", false, 0xFFFFFFFFu, 18, false},
                      RefusedCall{"IndexedNull", true, 1, 0, true},
                      RefusedCall{"IndexedNull0", true, 0, 0, true},
                      RefusedCall{"IndexedCount0", true, 0, 6, false},
                      RefusedCall{"IndexedFirstTooMany", true, 715827883u, 6, false},
                      RefusedCall{"IndexedCountMax", true, 0xFFFFFFFFu, 6, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Answers and timing messages of named meshes, with the input read-only and
// fenced on either side: a read before the first or after the last counted
// element, or any write, faults.

class NamedSoupTest : public DebugChannelTest,
                      public ::testing::WithParamInterface<NamedSoup> {};

TEST_P(NamedSoupTest, AnswerAndOneTimingMessage) {
  const NamedSoup& mesh = GetParam();
  const auto tri3s = static_cast<std::uint32_t>(mesh.soup.size() / 9);
  for (Fence fence : {Fence::kAfterEnd, Fence::kBeforeStart}) {
    GuardedArray<double> xyz(mesh.soup, fence);
    xyz.MakeReadOnly();
    EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBody(CountOf(xyz.size()), xyz.data()),
              mesh.singleBody);
    // The count is the one passed, also when triangles merge.
    EXPECT_THAT(TakeMessages(),
                ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", tri3s, mesh.singleBody))));
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, NamedSoupTest, ::testing::ValuesIn(NamedSoups()),
                         [](const auto& p) { return p.param.name; });

class NamedIndexedTest : public DebugChannelTest,
                         public ::testing::WithParamInterface<NamedIndexed> {};

TEST_P(NamedIndexedTest, AnswerAndOneTimingMessage) {
  const NamedIndexed& mesh = GetParam();
  const auto tri3s = static_cast<std::uint32_t>(mesh.indices.size() / 3);
  for (Fence fence : {Fence::kAfterEnd, Fence::kBeforeStart}) {
    GuardedArray<std::int32_t> indices(mesh.indices, fence);
    indices.MakeReadOnly();
    EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBodyQuick(tri3s, indices.data()), mesh.singleBody);
    EXPECT_THAT(TakeMessages(), ElementsAre(MatchesRegex(
                                    TimingPattern("IsSingleBodyQuick", tri3s, mesh.singleBody))));
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, NamedIndexedTest, ::testing::ValuesIn(NamedIndexedMeshes()),
                         [](const auto& p) { return p.param.name; });

// Only the counted elements are read, however much follows in memory.
TEST_F(DebugChannelTest, ReadsOnlyTheCountedElements) {
  Soup soup = NamedSoupCase("TwoApart").soup;
  ASSERT_EQ(soup.size(), 18u);
  soup.resize(27, 0.0);  // a third triangle that would join nothing
  GuardedArray<double> xyz(soup);
  // The first triangle only, from an array that goes on.
  EXPECT_TRUE(QuelvarSTLGeoUtils::IsSingleBody(9, xyz.data()));
  Indexed indices = {0, 1, 2, 5, 6, 7};
  GuardedArray<std::int32_t> data(indices);
  EXPECT_TRUE(QuelvarSTLGeoUtils::IsSingleBodyQuick(1, data.data()));
  EXPECT_THAT(TakeMessages(), ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 1, true)),
                                          MatchesRegex(TimingPattern("IsSingleBodyQuick", 1, true))));
}

// ---------------------------------------------------------------------------

TEST_F(DebugChannelTest, SecondsAreMeasuredInSeconds) {
  // Large enough for the time to show in six decimals, small enough for CI.
  const Soup soup = StripSoup(20000);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(Single(soup));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - before;
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_THAT(messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 20000, true))));
  const double seconds = TimingSeconds(messages[0]);
  EXPECT_GT(seconds, 0.0);
  EXPECT_LE(seconds, wall.count() + 1e-6);  // the call covers more than the timed part
}

TEST_F(DebugChannelTest, CallsInARowAreIndependent) {
  const Soup cube = CubeSoup();
  const Soup apart = NamedSoupCase("TwoApart").soup;
  const Indexed edge = {0, 1, 2, 2, 1, 3};
  ScratchDir dir;
  const std::string path = dir / "report.stl";
  std::vector<char> cpath(path.c_str(), path.c_str() + path.size() + 1);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(Single(cube));
    EXPECT_TRUE(Single(cube));
    EXPECT_FALSE(Single(apart));
    EXPECT_TRUE(Quick(edge));
    Soup copy = apart;
    EXPECT_FALSE(QuelvarSTLGeoUtils::IsSingleBodyDebug(18, copy.data(), cpath.data()));
    EXPECT_TRUE(Single(cube));
  }
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 14u);
  for (std::size_t round = 0; round < 2; ++round) {
    const std::string* m = &messages[round * 7];
    EXPECT_THAT(m[0], MatchesRegex(TimingPattern("IsSingleBody", 12, true)));
    EXPECT_THAT(m[1], MatchesRegex(TimingPattern("IsSingleBody", 12, true)));
    EXPECT_THAT(m[2], MatchesRegex(TimingPattern("IsSingleBody", 2, false)));
    EXPECT_THAT(m[3], MatchesRegex(TimingPattern("IsSingleBodyQuick", 2, true)));
    EXPECT_THAT(m[4], MatchesRegex(TimingPattern("IsSingleBody", 2, false)));
    EXPECT_EQ(m[5], "STLGeoUtils FreeTri3s:1, Output: " + path);
    EXPECT_THAT(m[6], MatchesRegex(TimingPattern("IsSingleBody", 12, true)));
  }
}

TEST(NoListener, AnswersAreTheSame) {
  for (const NamedSoup& mesh : NamedSoups()) EXPECT_EQ(Single(mesh.soup), mesh.singleBody) << mesh.name;
  for (const NamedIndexed& mesh : NamedIndexedMeshes()) {
    EXPECT_EQ(Quick(mesh.indices), mesh.singleBody) << mesh.name;
  }
}

}  // namespace
