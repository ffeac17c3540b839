// Soups large enough that the corners are welded with look-ahead (with a
// table of more than 512 KiB of slots, about 16k nodes, each corner's slot is
// loaded some tens of corners before its lookup, and the node that slot
// names some corners after that), through IsSingleBody and
// IsSingleBodyDebug, held to the ordered-map model.
//
// Each mesh is built so that one corner welded wrong changes the answer: a
// strip, whose every join is needed, with its triangles dealt out so that the
// corners it shares fall at every distance from 1 to about 40 corners, then
// far behind, whatever the window's length;
// triangles given again near and far; corners that are one node only after
// snapping; a strip's joining triangle moved into the last corners, which
// the lookups reach after the last load ahead; and near-twins one ulp apart
// that must stay apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "ReferenceMesh.h"
#include "Shapes.h"

namespace {

using namespace qstlgeo_test;
using QuelvarSTLGeoUtils::Count;

// A weld sized for half as many nodes as triangles has 2^17 slots here,
// past the 2^16 from which it looks ahead, and a strip of this many
// triangles has more than twice 16k nodes; small enough for a quick model.
constexpr std::int32_t kTri3s = 40000;

// The position of a corner from its node index and its place in the soup.
using CornerPlacement = std::function<void(std::int32_t index, std::size_t corner, double xyz[3])>;

Soup Placed(const Indexed& mesh, const CornerPlacement& place) {
  Soup soup(mesh.size() * 3);
  for (std::size_t c = 0; c < mesh.size(); ++c) place(mesh[c], c, &soup[3 * c]);
  return soup;
}

// Node i at (i, 1, -2.5).
Soup LineSoup(const Indexed& mesh) { return ToSoup(mesh); }

// Triangle t of mesh.
Indexed Tri3(const Indexed& mesh, std::size_t t) {
  return {mesh[3 * t], mesh[3 * t + 1], mesh[3 * t + 2]};
}

void Append(Indexed& out, const Indexed& tri3) { out.insert(out.end(), tri3.begin(), tri3.end()); }

// Its corners turned and its winding flipped: the same triangle.
Indexed Turned(const Indexed& t) { return {t[2], t[1], t[0]}; }

// The triangles cut into `runs` runs of consecutive ones, dealt out one of
// each run in turn: neighbours within a run come `runs` triangles (about
// 3 * runs corners) apart, the ends of the runs far apart.
Indexed Dealt(const Indexed& mesh, std::size_t runs) {
  const std::size_t tri3s = mesh.size() / 3;
  const std::size_t length = (tri3s + runs - 1) / runs;
  Indexed out;
  for (std::size_t i = 0; i < length; ++i) {
    for (std::size_t r = 0; r < runs; ++r) {
      if (r * length + i < tri3s) Append(out, Tri3(mesh, r * length + i));
    }
  }
  return out;
}

// Triangle t of a strip swapped for one that keeps only its first corner:
// the strip falls in two there.
Indexed Cut(Indexed strip, std::size_t t) {
  const std::int32_t fresh = MaxIndex(strip) + 1;
  strip[3 * t + 1] = fresh;
  strip[3 * t + 2] = fresh + 1;
  return strip;
}

// Each triangle given again `distance` triangles after it, turned, the
// last ones at the end.
Indexed RepeatedAfter(const Indexed& mesh, std::size_t distance) {
  const std::size_t tri3s = mesh.size() / 3;
  Indexed out;
  for (std::size_t t = 0; t < tri3s + distance; ++t) {
    if (t < tri3s) Append(out, Tri3(mesh, t));
    if (t >= distance) Append(out, Turned(Tri3(mesh, t - distance)));
  }
  return out;
}

// A strip of n triangles whose middle one, the only join of its two halves,
// is moved to `fromEnd` triangles before the end (the strip's first
// triangles given again after it) or, with no `fromEnd`, to the start.
// Without `keepJoin` it is on one half only.
Indexed JoinMoved(std::int32_t n, std::optional<std::size_t> fromEnd, bool keepJoin = true) {
  const Indexed strip = Strip(n);
  const auto middle = static_cast<std::size_t>(n / 2);
  Indexed join = Tri3(strip, middle);
  if (!keepJoin) join[2] = MaxIndex(strip) + 1;
  Indexed out;
  if (!fromEnd) Append(out, join);
  for (std::size_t t = 0; t < static_cast<std::size_t>(n); ++t) {
    if (t != middle) Append(out, Tri3(strip, t));
  }
  if (fromEnd) {
    Append(out, join);
    for (std::size_t t = 0; t < *fromEnd; ++t) Append(out, Turned(Tri3(strip, t)));
  }
  return out;
}

struct LargeSoup {
  std::string name;
  bool singleBody;  // by construction; the model must agree
  std::function<Soup()> make;
};

void PrintTo(const LargeSoup& c, std::ostream* os) { *os << c.name; }

std::vector<LargeSoup> LargeSoups() {
  using Sizes = std::initializer_list<std::size_t>;
  std::vector<LargeSoup> cases;
  const Indexed strip = Strip(kTri3s);
  cases.push_back({"StripInOrder", true, [strip] { return LineSoup(strip); }});
  // Neighbours 3 * runs - 2 to 3 * runs + 2 corners apart: every distance up
  // to 41 corners, then far behind.
  for (std::size_t runs : Sizes{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 64, 4099}) {
    cases.push_back({"StripDealtIn" + std::to_string(runs), true,
                     [strip, runs] { return LineSoup(Dealt(strip, runs)); }});
  }
  for (std::size_t runs : Sizes{5, 6, 10, 11}) {
    cases.push_back({"CutStripDealtIn" + std::to_string(runs), false,
                     [strip, runs] { return LineSoup(Dealt(Cut(strip, kTri3s / 2), runs)); }});
  }
  // The last triangle hangs on a corner: only a tail lookup that merges
  // wrongly could join it.
  cases.push_back({"LastTriangleOnACorner", false,
                   [strip] { return LineSoup(Cut(strip, kTri3s - 1)); }});

  // Repeats: right after, some triangles on, far behind, and the whole strip
  // again.
  for (std::size_t distance : Sizes{0, 1, 4, 5, 6, 10, 11, 40}) {
    cases.push_back({"EachTriangleAgainAfter" + std::to_string(distance), true,
                     [distance] { return LineSoup(RepeatedAfter(Strip(kTri3s * 2 / 3), distance)); }});
  }
  cases.push_back({"WholeStripAgain", true, [] {
                     return LineSoup(RepeatedAfter(Strip(kTri3s / 2), kTri3s / 2));
                   }});
  // A corner repeated within its triangle: (i + 1, i + 2, i + 1) joins the
  // strip across the edge (i + 1, i + 2) only if its two i + 1 are one node.
  cases.push_back({"DegenerateTriangles", true, [] {
                     const Indexed half = Strip(kTri3s / 2);
                     Indexed mesh;
                     for (std::size_t t = 0; t < half.size() / 3; ++t) {
                       const Indexed s = Tri3(half, t);
                       Append(mesh, s);
                       Append(mesh, {s[1], s[2], s[1]});
                     }
                     return LineSoup(mesh);
                   }});
  // Every corner of a node written differently, all one node after the
  // snap: +0.0, -0.0 and magnitudes below 1e-9.
  cases.push_back({"CornersOneOnlyAfterSnapping", true, [strip] {
                     return Placed(Dealt(strip, 5), [](std::int32_t index, std::size_t c, double xyz[3]) {
                       static const double tiny[] = {0.0, -0.0, 1e-10, -5e-10, 9.99e-10};
                       xyz[0] = index;
                       xyz[1] = tiny[c % 5];
                       xyz[2] = tiny[(c / 5) % 5];
                     });
                   }});
  // Two strips dealt in turn, each node of one a single ulp from its twin
  // in the other, in x, y or z: no node may be merged with its twin.
  cases.push_back({"TwinStripsOneUlpApart", false, [] {
                     const std::int32_t n = kTri3s / 2;
                     Indexed both = Strip(n);
                     Append(both, Strip(n, n + 2));
                     return Placed(Dealt(both, 2), [n](std::int32_t index, std::size_t, double xyz[3]) {
                       const bool twin = index >= n + 2;
                       const std::int32_t node = twin ? index - (n + 2) : index;
                       xyz[0] = node + 1;  // no 0, whose next double snaps back to it
                       xyz[1] = 1.0;
                       xyz[2] = -2.5;
                       if (twin) {
                         double& moved = xyz[node % 3];
                         moved = std::nextafter(moved, INFINITY);
                       }
                     });
                   }});

  // The join of a strip's halves among the last 42 corners, at every place
  // relative to the end, with the count also changed by one triangle each
  // time; and at the very start, where the loads ahead begin.
  for (std::size_t fromEnd = 0; fromEnd <= 13; ++fromEnd) {
    cases.push_back({"JoinInTheTail" + std::to_string(fromEnd), true, [fromEnd] {
                       return LineSoup(JoinMoved(kTri3s, fromEnd));
                     }});
  }
  cases.push_back({"JoinFirst", true, [] { return LineSoup(JoinMoved(kTri3s, std::nullopt)); }});
  for (std::size_t fromEnd : Sizes{0, 5, 11}) {
    cases.push_back({"JoinOnOneHalfInTheTail" + std::to_string(fromEnd), false, [fromEnd] {
                       return LineSoup(JoinMoved(kTri3s, fromEnd, false));
                     }});
  }
  return cases;
}

class LargeSoupTest : public ::testing::TestWithParam<LargeSoup> {};

TEST_P(LargeSoupTest, AnswerAndReportAreTheModels) {
  const LargeSoup& c = GetParam();
  const Soup soup = c.make();
  const ReferenceMesh model = ReferenceMesh::FromSoup(soup.data(), soup.size());
  ASSERT_EQ(model.Answer(), c.singleBody) << "the mesh is not what it was built to be";
  ASSERT_GT(model.NodeCount(), 16384);
  const auto count = static_cast<Count>(soup.size());
  // Read-only and fenced: a load ahead past either end faults.
  for (Fence fence : {Fence::kAfterEnd, Fence::kBeforeStart}) {
    GuardedArray<double> xyz(soup, fence);
    xyz.MakeReadOnly();
    EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBody(count, xyz.data()), c.singleBody);
  }
  ScratchDir dir;
  std::string path = dir / "report.stl";
  GuardedArray<double> xyz(soup);
  xyz.MakeReadOnly();
  EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBodyDebug(count, xyz.data(), &path[0]), c.singleBody);
  const std::optional<std::string> report = ReadFile(path);
  ASSERT_TRUE(report.has_value());
  // Not EXPECT_EQ: a report of thousands of facets is no message.
  if (*report != model.Report()) {
    std::size_t at = 0;
    while (at < report->size() && at < model.Report().size() && (*report)[at] == model.Report()[at]) ++at;
    ADD_FAILURE() << "the report differs from the model's from byte " << at << " of "
                  << model.Report().size() << " (" << report->size() << " written)";
  }
}

INSTANTIATE_TEST_SUITE_P(Weld, LargeSoupTest, ::testing::ValuesIn(LargeSoups()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
