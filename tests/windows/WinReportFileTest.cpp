// The report file on Windows: the report text written in text mode, so
// every line feed is stored as CR LF, and nothing else is in the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "WinDll.h"
#include "WinEntryPointTest.h"
#include "WinMeshes.h"

namespace {

using winTest::GuardedArray;

const std::string kHeader = "solid UnConnectedTri3s\n";
const std::string kTrailer = "endsolid UnConnectedTri3s";

std::string Facet(const char* a, const char* b, const char* c) {
  return std::string("\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop") + "\n\t\t\tvertex " + a +
         "\n\t\t\tvertex " + b + "\n\t\t\tvertex " + c + "\n\t\tendloop\n\tendfacet\n";
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class WinReportFileTest : public winTest::EntryPointTest {
 protected:
  void TearDown() override { DeleteFileA(path.c_str()); }
  std::string path = winTest::TempPath(std::string("qstlgeo-report-") + GetParam()) + ".stl";
};

TEST_P(WinReportFileTest, EmptySolidReplacesAnExistingFile) {
  WriteFileBytes(path, std::string(2000, 'x'));
  GuardedArray<double> one(winTest::Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}}));
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &path[0]));
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes, "solid UnConnectedTri3s\r\nendsolid UnConnectedTri3s");
  EXPECT_EQ(bytes.size(), 49u);
}

TEST_P(WinReportFileTest, UnreachedTrianglesInKeyOrderWithCrLf) {
  GuardedArray<double> four(winTest::FourTriangles());
  EXPECT_FALSE(dll.isSingleBodyDebug(36, four.data(), &path[0]));
  const std::string text = kHeader +
                           Facet("10.000000 0.000000 0.000000", "11.000000 0.000000 0.000000",
                                 "10.000000 1.000000 0.000000") +
                           Facet("0.000000 1.000000 0.000000", "11.000000 0.000000 0.000000",
                                 "20.000000 0.000000 0.000000") +
                           Facet("20.000000 0.000000 0.000000", "21.000000 0.000000 0.000000",
                                 "20.000000 1.000000 0.000000") +
                           kTrailer;
  ASSERT_EQ(text.size(), 575u);
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes, CrLf(text));
  EXPECT_EQ(bytes.size(), 600u);
}

TEST_P(WinReportFileTest, RefusedCallLeavesTheFileAlone) {
  WriteFileBytes(path, "keep\n");
  GuardedArray<double> four(winTest::FourTriangles());
  EXPECT_FALSE(dll.isSingleBodyDebug(8, four.data(), &path[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(10, four.data(), &path[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(36, nullptr, &path[0]));
  EXPECT_EQ(FileBytes(path), "keep\n");
}

TEST_P(WinReportFileTest, UnwritableReportKeepsTheAnswer) {
  std::string missingDir = winTest::TempPath("qstlgeo-no-such-dir") + "\\report.stl";
  std::string empty;
  GuardedArray<double> one(winTest::Tri3s({{0, 0, 0, 1, 0, 0, 0, 1, 0}}));
  GuardedArray<double> four(winTest::FourTriangles());
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &missingDir[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(36, four.data(), &missingDir[0]));
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &empty[0]));
  EXPECT_EQ(GetFileAttributesA(missingDir.c_str()), INVALID_FILE_ATTRIBUTES);
}

QSTLGEO_BOTH_NAMES(WinReportFileTest);

}  // namespace
