// IsSingleBodyDebug through the public interface: the report text byte for
// byte, its two messages, and what happens to the report file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DebugChannel.h"
#include "Files.h"
#include "GuardedBuffer.h"
#include "QuelvarSTLGeoutils.h"
#include "TestMeshes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Optional;
using namespace qstlgeo_test;
using QuelvarSTLGeoUtils::Count;

// One facet block with its three vertex-number texts.
std::string Facet(const std::string& v0, const std::string& v1, const std::string& v2) {
  return "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop\n\t\t\tvertex " + v0 +
         "\n\t\t\tvertex " + v1 + "\n\t\t\tvertex " + v2 + "\n\t\tendloop\n\tendfacet\n";
}

std::string Solid(const std::string& facets) {
  return "solid UnConnectedTri3s\n" + facets + "endsolid UnConnectedTri3s";
}

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

struct DebugRun {
  bool answer;
  std::vector<std::string> messages;
  std::optional<std::string> file;
};

class ReportTest : public DebugChannelTest {
 protected:
  // The soup read-only and fenced, the path read-only with its NUL just
  // before a guard page: the call may read them exactly and write neither.
  DebugRun Run(const Soup& soup, const std::string& path, Fence fence = Fence::kAfterEnd) {
    GuardedArray<double> xyz(soup, fence);
    xyz.MakeReadOnly();
    GuardedString outPath(path);
    outPath.MakeReadOnly();
    const bool answer = QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(soup.size()),
                                                              xyz.data(), outPath.c_str());
    return {answer, TakeMessages(), ReadFile(path)};
  }

  ScratchDir dir_;
};

// ---------------------------------------------------------------------------

// Built here from the pieces, written out whole in the shared table.
const std::string kFourTrianglesReport = Solid(
    Facet("10.000000 0.000000 0.000000", "11.000000 0.000000 0.000000",
          "10.000000 1.000000 0.000000") +
    Facet("0.000000 1.000000 0.000000", "11.000000 0.000000 0.000000",
          "20.000000 0.000000 0.000000") +
    Facet("20.000000 0.000000 0.000000", "21.000000 0.000000 0.000000",
          "20.000000 1.000000 0.000000"));

TEST_F(ReportTest, FourTrianglesByteForByte) {
  ASSERT_EQ(kFourTrianglesReport, FourTrianglesReport());
  ASSERT_EQ(kFourTrianglesReport.size(), 575u);
  const std::string path = dir_ / "four.stl";
  for (Fence fence : {Fence::kAfterEnd, Fence::kBeforeStart}) {
    const DebugRun run = Run(FourTriangles(), path, fence);
    EXPECT_FALSE(run.answer);
    // Facets Y, Z, W: triangle-key order, not input order. The timing
    // message carries the name IsSingleBody and comes first.
    EXPECT_THAT(run.file, Optional(Eq(kFourTrianglesReport)));
    EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 4, false)),
                                          ReportMessage(3, path)));
  }
}

// Every named mesh: the facet count of the message is that of the file, and
// a single body gives the 48-character empty solid.
class NamedReportTest : public ReportTest, public ::testing::WithParamInterface<NamedSoup> {};

TEST_P(NamedReportTest, FacetsAreTheUnreachedTriangles) {
  const NamedSoup& mesh = GetParam();
  const std::string path = dir_ / "named.stl";
  const DebugRun run = Run(mesh.soup, path);
  EXPECT_EQ(run.answer, mesh.singleBody);
  const auto tri3s = static_cast<std::uint32_t>(mesh.soup.size() / 9);
  EXPECT_THAT(run.messages,
              ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", tri3s, mesh.singleBody)),
                          ReportMessage(mesh.freeTri3s, path)));
  ASSERT_TRUE(run.file.has_value());
  if (mesh.singleBody) {
    EXPECT_EQ(*run.file, EmptySolid());
    EXPECT_EQ(run.file->size(), 48u);
  } else {
    EXPECT_EQ(Occurrences(*run.file, "\tfacet\n"), static_cast<std::size_t>(mesh.freeTri3s));
    EXPECT_EQ(run.file->rfind("endsolid UnConnectedTri3s"), run.file->size() - 25);
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, NamedReportTest, ::testing::ValuesIn(NamedSoups()),
                         [](const auto& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// Vertex numbers: snapped positions, "%lf" of the exact value, in full.

// "%lf" of a double with an integral value, worked out digit by digit.
std::string ExactIntegral(double value) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  for (; exponent < 0; ++exponent) mantissa >>= 1;  // only for integral values
  std::string digits = std::to_string(mantissa);
  for (; exponent > 0; --exponent) {
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int d = (*it - '0') * 2 + carry;
      *it = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    if (carry != 0) digits.insert(digits.begin(), '1');
  }
  return (value < 0 ? "-" : "") + digits + ".000000";
}

struct VertexCase {
  const char* name;
  double value;
  std::string text;  // "%lf" of the snapped value
};

void PrintTo(const VertexCase& c, std::ostream* os) { *os << c.name; }

class VertexNumberTest : public ReportTest, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(VertexNumberTest, Written) {
  const VertexCase& c = GetParam();
  const double v = c.value;
  Soup soup;
  AddTriangle(soup, {100, 100, 100}, {101, 100, 100}, {100, 101, 100});
  AddTriangle(soup, {v, v, v}, {v, 1, 0}, {1, v, 0});
  const std::string& f = c.text;
  const std::string path = dir_ / "vertex.stl";
  const DebugRun run = Run(soup, path);
  EXPECT_FALSE(run.answer);
  EXPECT_THAT(run.file, Optional(Eq(Solid(Facet(f + " " + f + " " + f, f + " 1.000000 0.000000",
                                                "1.000000 " + f + " 0.000000")))));
  EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 2, false)),
                                        ReportMessage(1, path)));
}

INSTANTIATE_TEST_SUITE_P(
    Report, VertexNumberTest,
    ::testing::Values(VertexCase{"SnappedNegative", -5e-10, "0.000000"},
                      VertexCase{"SnappedPositive", 1e-10, "0.000000"},
                      VertexCase{"NegativeZero", -0.0, "0.000000"},
                      VertexCase{"AtBoundNegative", -1e-9, "-0.000000"},
                      VertexCase{"AtBound", 1e-9, "0.000000"},
                      VertexCase{"Fraction", 2.5, "2.500000"},
                      VertexCase{"Negative", -123.25, "-123.250000"},
                      VertexCase{"RoundsAtSixDigits", 0.0000015, "0.000002"},
                      VertexCase{"E20", 1e20, "100000000000000000000.000000"},
                      VertexCase{"E23", 1e23, "99999999999999991611392.000000"},
                      // These three numbers make a vertex longer than 256 bytes.
                      VertexCase{"E80", 1e80, ExactIntegral(1e80)},
                      VertexCase{"E300", 1e300, ExactIntegral(1e300)},
                      VertexCase{"LowestDouble", -DBL_MAX, ExactIntegral(-DBL_MAX)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ExactIntegral, KnownValues) {
  EXPECT_EQ(ExactIntegral(1e20), "100000000000000000000.000000");
  EXPECT_EQ(ExactIntegral(-1e23), "-99999999999999991611392.000000");
  EXPECT_EQ(ExactIntegral(-DBL_MAX).size(), 1u + 309u + 7u);
  EXPECT_GT(3 * ExactIntegral(1e80).size() + 2, 256u);
}

// A triangle given twice in two corner orders is listed once, in the order
// of its first occurrence.
TEST_F(ReportTest, RepeatedTriangleListedOnceInFirstOrder) {
  const Point a{5, 0, 0}, b{6, 0, 0}, c{5, 1, 0};
  struct Case {
    Point first[3];
    Point second[3];
    std::string facet;
  } cases[] = {
      {{a, b, c}, {c, a, b}, Facet("5.000000 0.000000 0.000000", "6.000000 0.000000 0.000000",
                                   "5.000000 1.000000 0.000000")},
      {{c, b, a}, {a, b, c}, Facet("5.000000 1.000000 0.000000", "6.000000 0.000000 0.000000",
                                   "5.000000 0.000000 0.000000")},
  };
  const std::string path = dir_ / "repeated.stl";
  for (const Case& k : cases) {
    Soup soup;
    AddTriangle(soup, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    AddTriangle(soup, k.first[0], k.first[1], k.first[2]);
    AddTriangle(soup, k.second[0], k.second[1], k.second[2]);
    const DebugRun run = Run(soup, path);
    EXPECT_FALSE(run.answer);
    EXPECT_THAT(run.file, Optional(Eq(Solid(k.facet))));
    EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 3, false)),
                                          ReportMessage(1, path)));
  }
}

// Facets that share their largest node are ordered by the next node id,
// then by the smallest, whatever their input order. Node k (ids count
// corners in first-seen order) lies at x = 5k mod 14, so that the order of
// the positions is not that of the ids. Triangle 8 joins the first one; the
// nine others are unreached, four of them around node 10 and two around
// node 13, each run given out of order.
TEST_F(ReportTest, FacetsSharingTheirLargestNodeInKeyOrder) {
  const auto node = [](int k) { return Point{static_cast<double>(5 * k % 14), 0, 0}; };
  const int tri3s[][3] = {
      {1, 2, 3},    // 1: where the walk starts
      {4, 5, 6},    // 2: key (6 5 4)
      {7, 8, 9},    // 3: (9 8 7)
      {10, 9, 5},   // 4: (10 9 5)
      {8, 10, 5},   // 5: (10 8 5)
      {10, 4, 9},   // 6: (10 9 4)
      {7, 6, 10},   // 7: (10 7 6)
      {11, 3, 2},   // 8: across the edge 2-3 of triangle 1, reached
      {12, 11, 6},  // 9: (12 11 6)
      {13, 2, 12},  // 10: (13 12 2)
      {7, 13, 1},   // 11: (13 7 1)
  };
  Soup soup;
  for (const auto& t : tri3s) AddTriangle(soup, node(t[0]), node(t[1]), node(t[2]));
  const std::string report = Solid(
      Facet("6.000000 0.000000 0.000000", "11.000000 0.000000 0.000000",
            "2.000000 0.000000 0.000000") +  // 2
      Facet("7.000000 0.000000 0.000000", "12.000000 0.000000 0.000000",
            "3.000000 0.000000 0.000000") +  // 3
      Facet("7.000000 0.000000 0.000000", "2.000000 0.000000 0.000000",
            "8.000000 0.000000 0.000000") +  // 7
      Facet("12.000000 0.000000 0.000000", "8.000000 0.000000 0.000000",
            "11.000000 0.000000 0.000000") +  // 5
      Facet("8.000000 0.000000 0.000000", "6.000000 0.000000 0.000000",
            "3.000000 0.000000 0.000000") +  // 6
      Facet("8.000000 0.000000 0.000000", "3.000000 0.000000 0.000000",
            "11.000000 0.000000 0.000000") +  // 4
      Facet("4.000000 0.000000 0.000000", "13.000000 0.000000 0.000000",
            "2.000000 0.000000 0.000000") +  // 9
      Facet("7.000000 0.000000 0.000000", "9.000000 0.000000 0.000000",
            "5.000000 0.000000 0.000000") +  // 11
      Facet("9.000000 0.000000 0.000000", "10.000000 0.000000 0.000000",
            "4.000000 0.000000 0.000000"));  // 10
  const std::string path = dir_ / "runs.stl";
  const DebugRun run = Run(soup, path);
  EXPECT_FALSE(run.answer);
  EXPECT_THAT(run.file, Optional(Eq(report)));
  EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 11, false)),
                                        ReportMessage(9, path)));
}

// A run longer than a few facets: nineteen unreached triangles around node
// 23, seen last, on the rim of a strip that the first triangle reaches
// whole. Node k lies at x = 7k mod 23.
TEST_F(ReportTest, LongRunOfFacetsSharingTheirLargestNode) {
  const auto node = [](int k) { return Point{static_cast<double>(7 * k % 23), 0, 0}; };
  Soup soup;
  for (int i = 1; i <= 20; ++i) AddTriangle(soup, node(i), node(i + 1), node(i + 2));
  // Rim pairs at least three apart: no edge of the strip.
  const int rim[][2] = {{9, 1},   {22, 5},  {14, 2}, {22, 3},  {6, 2},  {17, 11}, {12, 4},
                        {20, 1},  {22, 10}, {8, 4},  {15, 7},  {19, 13}, {11, 1}, {18, 3},
                        {22, 18}, {10, 5},  {16, 9}, {21, 2},  {5, 1}};
  const Point hub = node(23);
  std::size_t turn = 0;
  for (const auto& r : rim) {
    const Point a = node(r[0]), b = node(r[1]);
    // The hub at every corner in turn: the facet keeps each order.
    const Point corners[] = {hub, a, b, hub, a};
    const std::size_t k = (3 - turn++ % 3) % 3;
    AddTriangle(soup, corners[k], corners[k + 1], corners[k + 2]);
  }
  // The rim's triangles, numbered from 1 as given, by their larger rim node,
  // then their smaller one.
  const std::size_t order[] = {19, 5, 10, 1, 16, 13, 7, 3, 11, 17, 6, 14, 12, 8, 18, 4, 2, 9, 15};
  std::string facets;
  for (const std::size_t n : order) {
    const double* t = &soup[9 * (20 + n - 1)];
    auto v = [&](int k) {
      return std::to_string(static_cast<int>(t[3 * k])) + ".000000 0.000000 0.000000";
    };
    facets += Facet(v(0), v(1), v(2));
  }
  const std::string path = dir_ / "long-run.stl";
  const DebugRun run = Run(soup, path);
  EXPECT_FALSE(run.answer);
  EXPECT_THAT(run.file, Optional(Eq(Solid(facets))));
  EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 39, false)),
                                        ReportMessage(19, path)));
}

// ---------------------------------------------------------------------------
// The report file.

TEST_F(ReportTest, ExistingFileIsReplaced) {
  const std::string path = dir_ / "old.stl";
  WriteFile(path, std::string(4000, 'x'));  // longer than the report: must be emptied first
  EXPECT_THAT(Run(FourTriangles(), path).file, Optional(Eq(kFourTrianglesReport)));
  EXPECT_THAT(Run(CubeSoup(), path).file, Optional(Eq(EmptySolid())));
}

TEST_F(ReportTest, RelativePathIsInTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const DebugRun run = Run(FourTriangles(), "relative.stl");
  std::filesystem::current_path(before);
  EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 4, false)),
                                        ReportMessage(3, "relative.stl")));
  EXPECT_THAT(ReadFile(dir_ / "relative.stl"), Optional(Eq(kFourTrianglesReport)));
}

// A report that cannot be written changes neither the answer nor a message.
struct UnwritablePath {
  const char* name;
  std::string (*make)(const ScratchDir& dir);
};

void PrintTo(const UnwritablePath& c, std::ostream* os) { *os << c.name; }

class UnwritablePathTest : public ReportTest,
                           public ::testing::WithParamInterface<UnwritablePath> {};

TEST_P(UnwritablePathTest, AnswerAndMessagesUnchanged) {
  const std::string path = GetParam().make(dir_);
  if (path == "/dev/full" && !std::filesystem::exists(path)) GTEST_SKIP() << "no /dev/full";
  for (const NamedSoup& mesh : NamedSoups()) {
    if (mesh.name != "FourTriangles" && mesh.name != "Cube") continue;
    SCOPED_TRACE(mesh.name);
    const DebugRun run = Run(mesh.soup, path);
    EXPECT_EQ(run.answer, mesh.singleBody);
    EXPECT_THAT(run.messages,
                ElementsAre(MatchesRegex(TimingPattern("IsSingleBody",
                                                       static_cast<std::uint32_t>(mesh.soup.size() / 9),
                                                       mesh.singleBody)),
                            ReportMessage(mesh.freeTri3s, path)));
  }
  // Nothing was made in the scratch directory, and a directory stays one.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Report, UnwritablePathTest,
    ::testing::Values(
        UnwritablePath{"MissingDirectory",
                       [](const ScratchDir& d) { return d / "missing/report.stl"; }},
        UnwritablePath{"Empty", [](const ScratchDir&) { return std::string(); }},
        UnwritablePath{"Directory", [](const ScratchDir& d) { return d.Path(); }},
        UnwritablePath{"FullDevice", [](const ScratchDir&) { return std::string("/dev/full"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// The message is cut at 1,023 characters; the file still gets the whole path.
TEST_F(ReportTest, LongPathCutsTheMessageOnly) {
  std::string path = dir_.Path();
  while (path.size() < 1100) {
    path += "/" + std::string(200, 'd');
    std::filesystem::create_directory(path);
  }
  path += "/report.stl";
  const DebugRun run = Run(FourTriangles(), path);
  EXPECT_FALSE(run.answer);
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[1].size(), 1023u);
  EXPECT_EQ(run.messages[1], ReportMessage(3, path).substr(0, 1023));
  EXPECT_THAT(run.file, Optional(Eq(kFourTrianglesReport)));
}

// A refused call reads neither the soup nor the path (both sealed), sends
// nothing and leaves the file as it was.
struct RefusedDebugCall {
  const char* name;
  Count count;
  bool nullXyz;
  bool nullPath;
};

void PrintTo(const RefusedDebugCall& c, std::ostream* os) { *os << c.name; }

class RefusedReportTest : public ReportTest,
                          public ::testing::WithParamInterface<RefusedDebugCall> {};

TEST_P(RefusedReportTest, LeavesTheFileAlone) {
  const RefusedDebugCall& c = GetParam();
  const std::string path = dir_ / "kept.stl";
  WriteFile(path, "kept");
  GuardedArray<double> xyz(FourTriangles());
  xyz.Seal();
  GuardedString outPath(path);
  outPath.Seal();
  EXPECT_FALSE(QuelvarSTLGeoUtils::IsSingleBodyDebug(
      c.count, c.nullXyz ? nullptr : xyz.data(), c.nullPath ? nullptr : outPath.c_str()));
  EXPECT_THAT(TakeMessages(), IsEmpty());
  EXPECT_THAT(ReadFile(path), Optional(Eq(std::string("kept"))));
}

INSTANTIATE_TEST_SUITE_P(Report, RefusedReportTest,
                         ::testing::Values(RefusedDebugCall{"Count0", 0, false, false},
                                           RefusedDebugCall{"Count8", 8, false, false},
                                           RefusedDebugCall{"Count10", 10, false, false},
                                           RefusedDebugCall{"Count35", 35, false, false},
                                           // Whole corners, not whole triangles.
                                           RefusedDebugCall{"Count12", 12, false, false},
                                           RefusedDebugCall{"Count30", 30, false, false},
                                           RefusedDebugCall{"Count33", 33, false, false},
                                           RefusedDebugCall{"NullXyz", 36, true, false},
                                           RefusedDebugCall{"NullPath", 36, false, true},
                                           RefusedDebugCall{"BothNull", 36, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The decimal point follows the process's numeric locale.

// Sets LC_NUMERIC to a locale with a decimal comma for the scope, if one can
// be had: an installed one, or the one the build generated.
class CommaLocale {
 public:
  CommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    old_ = old != nullptr ? old : "C";
    if (Try()) return;
#if defined(QSTLGEO_TEST_LOCALE_DIR)
    const char* path = std::getenv("LOCPATH");
    if (path != nullptr) oldLocPath_ = path;
    setenv("LOCPATH", QSTLGEO_TEST_LOCALE_DIR, 1);
    if (Try()) return;
#endif
    Restore();
  }
  ~CommaLocale() { Restore(); }
  bool Active() const { return active_; }

 private:
  bool Try() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr &&
          std::localeconv()->decimal_point[0] == ',') {
        active_ = true;
        return true;
      }
    }
    return false;
  }
  void Restore() {
    std::setlocale(LC_NUMERIC, old_.c_str());
    if (oldLocPath_.has_value()) {
      setenv("LOCPATH", oldLocPath_->c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    active_ = false;
  }

  std::string old_;
  std::optional<std::string> oldLocPath_;
  bool active_ = false;
};

TEST_F(ReportTest, DecimalPointOfTheNumericLocale) {
  const std::string path = dir_ / "comma.stl";
  Soup soup = FourTriangles();
  soup[9] = 10.5;  // Y's first corner
  DebugRun run{};
  {
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    run = Run(soup, path);
  }
  EXPECT_FALSE(run.answer);
  ASSERT_TRUE(run.file.has_value());
  // The numbers change, the fixed text (the normal) does not.
  EXPECT_NE(run.file->find("\n\t\t\tvertex 10,500000 0,000000 0,000000\n"), std::string::npos);
  EXPECT_NE(run.file->find("\n\t\tnormal 0.0 -1.0 0.0\n"), std::string::npos);
  EXPECT_EQ(Occurrences(*run.file, "."), 9u);  // three in each normal
  EXPECT_THAT(run.messages, ElementsAre(MatchesRegex(TimingPattern("IsSingleBody", 4, false, ',')),
                                        ReportMessage(3, path)));
}

}  // namespace
