// Exhausted memory at every allocation of IsSingleBodyDebug, the report
// included: false; the timing message only once the walk is done, the
// report message only once the text is complete; nothing left allocated and
// no file left open. This binary replaces the global operator new.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AllocationFailures.h"
#include "DebugChannel.h"
#include "FailingNew.h"
#include "Files.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"

namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::MatchesRegex;
using ::testing::Optional;
using namespace qstlgeo_test;
using QuelvarSTLGeoUtils::Count;

class ReportAllocationFailureTest : public DebugChannelTest,
                                    public ::testing::WithParamInterface<NamedSoup> {};

// How far a failed call got: nothing sent, the timing message, or both.
enum Stage { kBeforeTiming, kInReportText, kAfterReportMessage };

TEST_P(ReportAllocationFailureTest, EveryAllocation) {
  const NamedSoup& mesh = GetParam();
  ScratchDir dir;
  const std::string path = dir / "report.stl";
  std::vector<char> outPath(path.c_str(), path.c_str() + path.size() + 1);
  Soup soup = mesh.soup;
  auto call = [&] {
    return QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(soup.size()), soup.data(),
                                                 outPath.data());
  };

  // The reference run, which also sets up whatever the runtime makes once.
  ASSERT_EQ(call(), mesh.singleBody);
  const std::vector<std::string> reference = TakeMessages();
  ASSERT_EQ(reference.size(), 2u);
  const std::optional<std::string> report = ReadFile(path);
  ASSERT_TRUE(report.has_value());
  const std::string timing =
      TimingPattern("IsSingleBody", static_cast<std::uint32_t>(soup.size() / 9), mesh.singleBody);

  const std::map<int, std::string> descriptors = OpenDescriptors();
  bool seen[3] = {false, false, false};
  int last = kBeforeTiming;
  bool answer = true;
  auto prepare = [&] {
    WriteFile(path, "sentinel");
    answer = true;
  };
  const AllocationCount full = FailEachAllocationInTurn(prepare, [&] { answer = call(); },
                                                        [&](const AllocationCount& count) {
    const std::vector<std::string> messages = TakeMessages();
    if (!count.failed) {
      EXPECT_EQ(answer, mesh.singleBody);
      EXPECT_THAT(messages, ElementsAre(MatchesRegex(timing), reference[1]));
      EXPECT_EQ(ReadFile(path), report);
      return;
    }
    EXPECT_FALSE(answer);
    EXPECT_EQ(count.live, 0) << "left allocated";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
    ASSERT_LE(messages.size(), 2u);
    const int stage = static_cast<int>(messages.size());
    EXPECT_GE(stage, last) << "an earlier allocation failed later in the call";
    last = stage;
    seen[stage] = true;
    if (stage >= 1) {
      EXPECT_THAT(messages[0], MatchesRegex(timing));
    }
    if (stage == kAfterReportMessage) {
      // Sent only with the whole text: the facet count is right.
      EXPECT_EQ(messages[1], reference[1]);
      EXPECT_THAT(ReadFile(path),
                  Optional(AnyOf(Eq("sentinel"), Eq(""), Eq(*report))));
    } else {
      // The file is opened only after the report message.
      EXPECT_THAT(ReadFile(path), Optional(Eq(std::string("sentinel"))));
    }
  });
  EXPECT_FALSE(full.failed);
  EXPECT_TRUE(seen[kBeforeTiming]);
  EXPECT_TRUE(seen[kInReportText]) << "no allocation while the report text is built";
}

std::vector<NamedSoup> ReportMeshes() {
  std::vector<NamedSoup> meshes;
  for (NamedSoup& mesh : NamedSoups()) {
    if (mesh.name == "Cube" || mesh.name == "TwoCubes" || mesh.name == "FourTriangles") {
      meshes.push_back(std::move(mesh));
    }
  }
  return meshes;
}

INSTANTIATE_TEST_SUITE_P(Meshes, ReportAllocationFailureTest, ::testing::ValuesIn(ReportMeshes()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
