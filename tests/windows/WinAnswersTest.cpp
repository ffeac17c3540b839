// The DLL's answers on a table of meshes, under both kinds of names, with
// every array flush against an untouchable page.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "TestMeshes.h"
#include "WinDll.h"
#include "WinEntryPointTest.h"

namespace {

using qstlgeo_test::Count;
using qstlgeo_test::GuardedArray;

class WinAnswersTest : public qstlgeo_test::EntryPointTest {};

// Facet blocks in a report file, each opened by a CR LF-ended "facet" line.
std::size_t FacetsInFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\tfacet\r\n"); at != std::string::npos;
       at = bytes.find("\tfacet\r\n", at + 1)) {
    ++n;
  }
  return n;
}

TEST_P(WinAnswersTest, SoupTable) {
  std::string path = qstlgeo_test::TempPath("qstlgeo-answers") + ".stl";
  for (const qstlgeo_test::NamedSoup& c : qstlgeo_test::NamedSoups()) {
    SCOPED_TRACE(c.name);
    GuardedArray<double> xyz(c.soup);
    const Count count = static_cast<Count>(c.soup.size());
    EXPECT_EQ(dll.isSingleBody(count, xyz.data()), c.singleBody);
    EXPECT_EQ(dll.isSingleBodyDebug(count, xyz.data(), &path[0]), c.singleBody);
    EXPECT_EQ(FacetsInFile(path), static_cast<std::size_t>(c.freeTri3s));
  }
  DeleteFileA(path.c_str());
}

TEST_P(WinAnswersTest, IndexedTable) {
  for (const qstlgeo_test::NamedIndexed& c : qstlgeo_test::NamedIndexedMeshes()) {
    SCOPED_TRACE(c.name);
    GuardedArray<std::int32_t> indices(c.indices);
    EXPECT_EQ(dll.isSingleBodyQuick(static_cast<Count>(c.indices.size() / 3), indices.data()),
              c.singleBody);
  }
}

QSTLGEO_BOTH_NAMES(WinAnswersTest);

// Each MSVC name is an alias of the g++ name, not a second copy, and the
// import library leads to the same function; no unqualified name exists.
TEST(WinExportNames, BothNamesOfAnEntryPointAreOneFunction) {
  const qstlgeo_test::LoadedDll loaded;
  ASSERT_NE(loaded.get(), nullptr);
  const qstlgeo_test::EntryPoints imported = qstlgeo_test::ImportedEntryPoints();
  const struct {
    const char* gnu;
    const char* msvc;
    const char* plain;
    void (*viaImport)();
  } names[] = {
      {"_ZN18QuelvarSTLGeoUtils12IsSingleBodyEmPd", qstlgeo_test::kMsvcIsSingleBody, "IsSingleBody",
       reinterpret_cast<void (*)()>(imported.isSingleBody)},
      {"_ZN18QuelvarSTLGeoUtils17IsSingleBodyQuickEmPi", qstlgeo_test::kMsvcIsSingleBodyQuick,
       "IsSingleBodyQuick", reinterpret_cast<void (*)()>(imported.isSingleBodyQuick)},
      {"_ZN18QuelvarSTLGeoUtils17IsSingleBodyDebugEmPdPc", qstlgeo_test::kMsvcIsSingleBodyDebug,
       "IsSingleBodyDebug", reinterpret_cast<void (*)()>(imported.isSingleBodyDebug)},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.msvc);
    const auto gnu = qstlgeo_test::Lookup<void (*)()>(loaded.get(), n.gnu);
    ASSERT_NE(gnu, nullptr);
    EXPECT_EQ(qstlgeo_test::Lookup<void (*)()>(loaded.get(), n.msvc), gnu);
    EXPECT_EQ(n.viaImport, gnu);
    EXPECT_EQ(GetProcAddress(loaded.get(), n.plain), nullptr);
  }
}

}  // namespace
