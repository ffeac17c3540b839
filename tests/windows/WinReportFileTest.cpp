// The report file on Windows: the report text written in text mode, so
// every line feed is stored as CR LF, and nothing else is in the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestMeshes.h"
#include "WinDll.h"
#include "WinEntryPointTest.h"

namespace {

using qstlgeo_test::GuardedArray;

qstlgeo_test::Soup OneTriangle() {
  qstlgeo_test::Soup soup;
  qstlgeo_test::AddTriangle(soup, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  return soup;
}

// Puts a CR before each line feed, as text mode does on Windows: a, LF, b becomes a, CR, LF, b.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Binary mode keeps each CR visible to the comparison; a file that cannot be opened reads as an
// empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call looks at it.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class WinReportFileTest : public qstlgeo_test::EntryPointTest {
 protected:
  void TearDown() override { DeleteFileA(path.c_str()); }
  // The test parameter is part of the name, so runs for different parameters do not share a file.
  std::string path = qstlgeo_test::TempPath(std::string("qstlgeo-report-") + GetParam()) + ".stl";
};

TEST_P(WinReportFileTest, EmptySolidReplacesAnExistingFile) {
  // Longer than the 49-byte report, so old bytes left behind would show in the comparison.
  WriteFileBytes(path, std::string(2000, 'x'));
  GuardedArray<double> one(OneTriangle());
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &path[0]));
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes, CrLf(qstlgeo_test::EmptySolid()));
  EXPECT_EQ(bytes.size(), 49u);
}

TEST_P(WinReportFileTest, UnreachedTrianglesInKeyOrderWithCrLf) {
  GuardedArray<double> four(qstlgeo_test::FourTriangles());
  EXPECT_FALSE(dll.isSingleBodyDebug(36, four.data(), &path[0]));
  const std::string text = qstlgeo_test::FourTrianglesReport();
  ASSERT_EQ(text.size(), 575u);
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes, CrLf(text));
  // 25 of the 575 characters are line feeds, and each gains a CR: 575 + 25 = 600.
  EXPECT_EQ(bytes.size(), 600u);
}

TEST_P(WinReportFileTest, RefusedCallLeavesTheFileAlone) {
  WriteFileBytes(path, "keep\n");
  GuardedArray<double> four(qstlgeo_test::FourTriangles());
  // 8 doubles are one short of a triangle, 10 are no multiple of 9, and the third call has a good
  // count but no array.
  EXPECT_FALSE(dll.isSingleBodyDebug(8, four.data(), &path[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(10, four.data(), &path[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(36, nullptr, &path[0]));
  EXPECT_EQ(FileBytes(path), "keep\n");
}

TEST_P(WinReportFileTest, UnwritableReportKeepsTheAnswer) {
  std::string missingDir = qstlgeo_test::TempPath("qstlgeo-no-such-dir") + "\\report.stl";
  std::string empty;
  GuardedArray<double> one(OneTriangle());
  GuardedArray<double> four(qstlgeo_test::FourTriangles());
  // One mesh answers true and the other false, so a fixed answer after a failed write would be
  // caught.
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &missingDir[0]));
  EXPECT_FALSE(dll.isSingleBodyDebug(36, four.data(), &missingDir[0]));
  EXPECT_TRUE(dll.isSingleBodyDebug(9, one.data(), &empty[0]));
  EXPECT_EQ(GetFileAttributesA(missingDir.c_str()), INVALID_FILE_ATTRIBUTES);
}

QSTLGEO_BOTH_NAMES(WinReportFileTest);

}  // namespace
