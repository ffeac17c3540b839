// Inputs built to hurt a fast mesh: one edge shared by 100,000 triangles, a
// million triangles around one node, every corner at one point, walks a
// million triangles deep, coordinates that differ only in their lowest
// mantissa bits or that all fall into one hash chain, NaN and infinities in
// every coordinate, and counts just past the largest the check takes. Each
// must get the right answer (and, through IsSingleBodyDebug, the right
// number of unreached triangles); how their time grows is the benchmark's
// business.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DebugChannel.h"
#include "Files.h"
#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "Shapes.h"
#include "mesh/gmHash.h"
#include "mesh/gmSnap.h"

namespace {

using qstlgeo_test::FromBits;
using qstlgeo_test::Indexed;
using qstlgeo_test::Placement;
using qstlgeo_test::Soup;

constexpr std::uint64_t kOne = 0x3ff0000000000000ULL;  // the bits of 1.0
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every coordinate has the bits of 1.0 but for the lowest ones.
void LowestBits(std::int32_t index, double xyz[3]) {
  const auto i = static_cast<std::uint64_t>(static_cast<std::uint32_t>(index));
  xyz[0] = FromBits(kOne + i);
  xyz[1] = FromBits(kOne + (i & 7));
  xyz[2] = FromBits(kOne + (i >> 3 & 1));
}

// Grid nodes whose x and y are one ulp apart from their neighbours'.
Placement LowestBitsGrid(std::int32_t w) {
  return [w](std::int32_t index, double xyz[3]) {
    xyz[0] = FromBits(kOne + static_cast<std::uint64_t>(index % (w + 1)));
    xyz[1] = FromBits(kOne + static_cast<std::uint64_t>(index / (w + 1)));
    xyz[2] = 1.0;
  };
}

// NaNs that differ in payload and sign, and infinities: by the merging
// rule a NaN is one node only with the same bits in the same place.
void NaNAndInfinities(std::int32_t index, double xyz[3]) {
  const auto i = static_cast<std::uint64_t>(static_cast<std::uint32_t>(index));
  xyz[0] = FromBits(0x7ff8000000000000ULL | (i + 1));
  xyz[1] = FromBits(0xfff8000000000000ULL | (i % 7));
  xyz[2] = i % 2 ? kInf : -kInf;
}

void OnePoint(double x, double y, double z, Placement& place) {
  place = [x, y, z](std::int32_t, double xyz[3]) {
    xyz[0] = x;
    xyz[1] = y;
    xyz[2] = z;
  };
}

// Positions that all hash alike in the weld of a call made with the fixed
// seed. Its hash (mesh/gmPositionWeld.h) sums fold(x)*F0 + fold(y)*F1 +
// fold(z)*F2 of the coordinate bits, where fold(w) = w ^ (w >> 32) can be
// undone, so with the factors known, any x can be given a y that gives the
// same value. A call seeds its hashes afresh and does not know these
// positions as colliding; with the fixed seed every lookup would walk one
// probe chain. Either way the answer must be right. The test checks first
// that the positions collide under the fixed seed.
std::vector<double> OneHashChainPositions(std::int32_t count) {
  const gmHashFactors fixed;
  const std::uint64_t k0 = fixed[0], k1 = fixed[1], k2 = fixed[2];
  std::uint64_t inverse = k1;  // of k1 modulo 2^64, by Newton's iteration
  for (int i = 0; i < 6; ++i) inverse *= 2 - k1 * inverse;
  const auto fold = [](std::uint64_t w) { return w ^ (w >> 32); };  // its own inverse
  const std::uint64_t z = kOne, target = 0x0123456789abcdefULL;
  std::vector<double> positions;
  for (std::uint64_t i = 0; positions.size() < 3 * static_cast<std::size_t>(count); ++i) {
    const std::uint64_t x = kOne + i;
    const std::uint64_t y = fold((target - fold(x) * k0 - fold(z) * k2) * inverse);
    const double yValue = FromBits(y);
    if (!(std::fabs(yValue) >= 1e-9)) continue;  // would snap, or is a NaN
    positions.insert(positions.end(), {FromBits(x), yValue, FromBits(z)});
  }
  return positions;
}

Placement OneHashChain(std::int32_t count) {
  auto positions = std::make_shared<std::vector<double>>(OneHashChainPositions(count));
  return [positions](std::int32_t index, double xyz[3]) {
    std::memcpy(xyz, &(*positions)[3 * static_cast<std::size_t>(index)], 3 * sizeof(double));
  };
}

// The weld's hash of a position, written out here as the crafting above
// assumes it, under the fixed seed.
std::uint64_t FixedSeedNodeHash(const double* xyz) {
  const gmHashFactors fixed;
  const gmPosition p = gmPosition::Snapped(xyz);
  return gmFold(p.x) * fixed[0] + gmFold(p.y) * fixed[1] + gmFold(p.z) * fixed[2];
}

struct Case {
  const char* name;
  std::function<Indexed()> make;
  Placement place;
  bool singleBody;
  std::int32_t freeTri3s;
  bool debug;  // also through IsSingleBodyDebug (its report text grows with freeTri3s)
};

// gtest would otherwise print the bytes of a case, padding and all.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  using namespace qstlgeo_test;
  std::vector<Case> cases = {
      {"Book100000", [] { return Book(100000); }, OnALine, true, 0, true},
      {"Book100000AndALooseTriangle", [] { return Concat(Book(100000), Strip(1, 200000)); },
       OnALine, false, 1, true},
      {"Fan1000000", [] { return Fan(1000000); }, OnALine, true, 0, true},
      // One triangle given 100,000 times after 100,000 others on each of
      // its three edges: finding it again must not scan its edges.
      {"RepeatedTriangleOnThreeBusyEdges",
       [] {
         Indexed mesh;
         const std::int32_t k = 100000;
         for (std::int32_t i = 0; i < k; ++i) {
           const std::int32_t tips[3][3] = {{0, 1, 3 + 3 * i}, {1, 2, 4 + 3 * i}, {2, 0, 5 + 3 * i}};
           for (const auto& t : tips) mesh.insert(mesh.end(), t, t + 3);
         }
         for (std::int32_t i = 0; i < k; ++i) mesh.insert(mesh.end(), {0, 1, 2});
         return mesh;
       },
       OnALine, true, 0, true},
      {"Star1000000SharingOnlyTheCentre", [] { return Star(1000000); }, OnALine, false, 999999,
       false},
      {"Star1000SharingOnlyTheCentre", [] { return Star(1000); }, OnALine, false, 999, true},
      {"Strip1000000", [] { return Strip(1000000); }, OnALine, true, 0, true},
      {"Strip1000000Reversed",
       [] {
         Indexed strip = Strip(1000000);
         Indexed reversed;
         for (std::size_t t = strip.size(); t >= 3; t -= 3) {
           reversed.insert(reversed.end(), strip.begin() + static_cast<std::ptrdiff_t>(t - 3),
                           strip.begin() + static_cast<std::ptrdiff_t>(t));
         }
         return reversed;
       },
       OnALine, true, 0, false},
      {"TwoStrips100000", [] { return Concat(Strip(50000), Strip(50000, 60000)); }, OnALine,
       false, 50000, true},
      {"Grid700x700", [] { return Grid(700, 700); }, OnALine, true, 0, false},
      {"StripOnLowestMantissaBits", [] { return Strip(200000); }, LowestBits, true, 0, true},
      {"GridOnLowestMantissaBits", [] { return Grid(300, 300); }, LowestBitsGrid(300), true, 0,
       false},
      {"TwoGridsOnLowestMantissaBits", [] { return Concat(Grid(100, 100), Grid(100, 100, 20000)); },
       LowestBitsGrid(100), false, 20000, true},
      {"StripInOneHashChain", [] { return Strip(3000); }, OneHashChain(3002), true, 0, true},
      // Node indices 2^15 apart: an edge index that filed an edge under its
      // larger node as it stands would put these all in one line of slots.
      {"StripOnIndicesInOneLineOfEdgeSlots",
       [] {
         Indexed strip = Strip(60000);
         for (std::int32_t& index : strip) index *= 32768;
         return strip;
       },
       OnALine, true, 0, false},
      {"StripOfNaNAndInfinities", [] { return Strip(100000); }, NaNAndInfinities, true, 0, true},
      {"StarOfNaNAndInfinities", [] { return Star(1000); }, NaNAndInfinities, false, 999, true},
  };
  // Every corner at one point: all triangles are one, whatever that point.
  const double nan = FromBits(0x7ff8000000000000ULL);
  const double points[][3] = {{1, 2, 3}, {0, -0.0, 1e-10}, {nan, nan, nan}, {kInf, -kInf, nan}};
  const char* names[] = {"AllCornersAtOnePoint", "AllCornersAtZeroAfterSnapping",
                         "AllCornersAtOneNaN", "AllCornersAtInfinitiesAndNaN"};
  for (int p = 0; p < 4; ++p) {
    Case c{names[p], [] { return Indexed(3 * 100000, 0); }, nullptr, true, 0, true};
    OnePoint(points[p][0], points[p][1], points[p][2], c.place);
    cases.push_back(c);
  }
  return cases;
}

class AdversarialInputTest : public qstlgeo_test::DebugChannelTest,
                             public ::testing::WithParamInterface<Case> {};

TEST_P(AdversarialInputTest, AnswersRight) {
  const Case& c = GetParam();
  Indexed indexed = c.make();
  Soup soup = qstlgeo_test::ToSoup(indexed, c.place);
  EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBodyQuick(qstlgeo_test::Tri3s(indexed), indexed.data()),
            c.singleBody);
  EXPECT_EQ(QuelvarSTLGeoUtils::IsSingleBody(qstlgeo_test::Doubles(soup), soup.data()),
            c.singleBody);
  if (!c.debug) return;
  qstlgeo_test::ScratchDir dir;
  std::string path = dir / "report.stl";
  TakeMessages();
  EXPECT_EQ(
      QuelvarSTLGeoUtils::IsSingleBodyDebug(qstlgeo_test::Doubles(soup), soup.data(), &path[0]),
      c.singleBody);
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], qstlgeo_test::ReportMessage(c.freeTri3s, path));
}

// Without this the one-hash-chain case would pass without its point.
TEST(OneHashChainTest, PositionsCollideInTheFixedSeedsNodeHash) {
  const std::vector<double> positions = OneHashChainPositions(100);
  for (std::size_t i = 3; i < positions.size(); i += 3) {
    ASSERT_EQ(FixedSeedNodeHash(&positions[i]), FixedSeedNodeHash(&positions[0]))
        << "the node hash has changed: make OneHashChainPositions collide in it again";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, AdversarialInputTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

// Counts past the largest that the check takes are refused before a single
// element is read: the array here is nothing but an inaccessible page.
class CountLimitTest : public qstlgeo_test::DebugChannelTest {};

TEST_F(CountLimitTest, CountsPastTheLimitsAreRefusedWithoutReadingOrSending) {
  const qstlgeo_test::GuardedArray<double> noDoubles(std::vector<double>{});
  const qstlgeo_test::GuardedArray<std::int32_t> noIndices(std::vector<std::int32_t>{});
  std::string path = "unused.stl";
  // Not multiples of 9: the three counts above the largest multiple.
  for (QuelvarSTLGeoUtils::Count count : {0xfffffffdu, 0xfffffffeu, 0xffffffffu}) {
    EXPECT_FALSE(QuelvarSTLGeoUtils::IsSingleBody(count, noDoubles.data())) << count;
    EXPECT_FALSE(QuelvarSTLGeoUtils::IsSingleBodyDebug(count, noDoubles.data(), &path[0])) << count;
  }
  // 3T + 1 table entries past the largest signed 32-bit id.
  for (QuelvarSTLGeoUtils::Count tri3Count : {715827883u, 715827884u, 0x80000000u, 0xffffffffu}) {
    EXPECT_FALSE(QuelvarSTLGeoUtils::IsSingleBodyQuick(tri3Count, noIndices.data())) << tri3Count;
  }
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_FALSE(qstlgeo_test::ReadFile(path));
}

}  // namespace
