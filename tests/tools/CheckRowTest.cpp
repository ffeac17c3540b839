// The rows of one file as the tool's workers and the Python module make
// them (CheckRows): the same bytes as `check --json`, and each failure an
// error row of its class.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FailingNew.h"
#include "Files.h"
#include "MeshFixtures.h"
#include "ToolRun.h"
#include "stlgeoutils/CheckRow.h"

namespace {

using qstlgeo_test::Cube;
using qstlgeo_test::LooseTriangle;

// Runs the built tool and splits its stdout into rows, so that a test can hold them against what
// CheckRows returns in this process for the same path. Both sides go through WithoutSeconds before
// they are compared. Input files are written to the scratch directory of the base class, which is
// also handed to RunTool.
class CheckRowTest : public qstlgeo_test::ScratchDirTest {
 protected:
  // The stdout lines of `check --json ARGS PATH`.
  std::vector<std::string> ToolRows(const std::string& path, const std::vector<std::string>& args = {}) const {
    std::vector<std::string> all = {"check", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(path);
    const qstlgeo_test::ToolRun run = qstlgeo_test::RunTool(STLGEOUTILS_TOOL, all, dir_.Path());
    // Not fatal: after a run that failed, the lines it did print are still returned and compared.
    EXPECT_TRUE(run.started && !run.killed);
    std::vector<std::string> lines;
    // Takes only lines ended by a newline: "a\nb\n" gives "a" (at 0, end 1) and "b" (at 2, end 3),
    // then the search from 4 finds nothing. A last row without its newline is left out and so
    // shows up as a missing row.
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(run.out.substr(at, end - at));
    }
    return lines;
  }
};

// The seconds of a row vary from check to check.
std::string WithoutSeconds(const std::string& row) {
  // ordered_json keeps the fields in the order they were printed, so the comparison covers their
  // order too; plain json would sort the keys.
  nlohmann::ordered_json object = nlohmann::ordered_json::parse(row);
  // Error rows carry no seconds. Assigning without the check would add the field and hide a
  // difference in which rows have it.
  if (object.contains("seconds")) object["seconds"] = 0;
  return object.dump();
}

std::vector<std::string> WithoutSeconds(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& row : rows) out.push_back(WithoutSeconds(row));
  return out;
}

TEST_F(CheckRowTest, RowsAreWhatCheckJsonPrints) {
  const qstlgeo_test::Mesh two = qstlgeo_test::Append(Cube(), LooseTriangle());
  const std::vector<std::string> paths = {
      Write("cube.stl", qstlgeo_test::BinaryStl(Cube())),
      Write("two.obj", qstlgeo_test::Obj(two)),
      Write("parts.3mf", qstlgeo_test::ThreeMf({{"cube", Cube()}, {"", two}})),
      Write("junk.stl", "neither binary nor solid"),
      Path("missing.stl"),
  };
  const struct {
    const char* name;
    // Filled by position below: the first flag pairs with --bodies, the second with
    // --merge-positions. A change in the order of RowOptions' fields would silently break that
    // pairing.
    stlgeo::RowOptions options;
    std::vector<std::string> args;
  } modes[] = {
      {"plain", {}, {}},
      {"bodies", {true, false, false}, {"--bodies"}},
      {"merged", {false, true, false}, {"--merge-positions"}},
  };
  for (const auto& mode : modes) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(std::string(mode.name) + " " + path);
      const stlgeo::FileRows rows = stlgeo::CheckRows(path, mode.options);
      EXPECT_EQ(WithoutSeconds(rows.rows), WithoutSeconds(ToolRows(path, mode.args)));
    }
  }
}

TEST_F(CheckRowTest, EachFailureIsAnErrorRowOfItsClass) {
  // The header claims 4,000,000,000 faces but one follows. The class expected is Limit, not
  // Format, so the count has to be refused before the missing faces are noticed.
  const std::string hugePly =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 4000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const struct {
    const char* name;
    std::string path;
    stlgeo::ErrorClass expected;
  } cases[] = {
      {"missing", Path("missing.stl"), stlgeo::ErrorClass::Io},
      {"directory", dir_.Path(), stlgeo::ErrorClass::Io},
      {"not a mesh", Write("junk.obj", "just some words\n"), stlgeo::ErrorClass::Format},
      {"empty", Write("empty.stl", ""), stlgeo::ErrorClass::Format},
      {"past the library's count", Write("huge.ply", hugePly), stlgeo::ErrorClass::Limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stlgeo::FileRows rows = stlgeo::CheckRows(c.path, {});
    // Fatal, because the next line dereferences the optional; the cases after a failing one are
    // then not run.
    ASSERT_TRUE(rows.error.has_value());
    EXPECT_EQ(*rows.error, c.expected);
    ASSERT_EQ(rows.rows.size(), 1u);
    const nlohmann::json row = nlohmann::json::parse(rows.rows[0]);
    EXPECT_EQ(row["path"], c.path);
    EXPECT_EQ(row["class"], stlgeo::ErrorClassName(c.expected));
    // The message is the row's error text with the path in front, so the two cannot drift apart.
    EXPECT_EQ(rows.message, c.path + ": " + row["error"].get<std::string>());
  }
}

#ifndef QSTLGEO_NO_FAILING_NEW
TEST_F(CheckRowTest, AnAllocationThatFailsIsAMemoryRow) {
  const std::string path = Write("grid.obj", qstlgeo_test::Obj(qstlgeo_test::GridMesh(20, 20)));
  // Every allocation along the check in turn, until one check gets through:
  // each failure is a memory row (or a hint left out), never an exception
  // out of CheckRows.
  std::size_t memoryRows = 0;
  // Has no upper bound: it ends at the first failAt beyond the number of allocations one check
  // makes.
  for (std::uint64_t failAt = 1;; ++failAt) {
    stlgeo::FileRows rows;
    const qstlgeo_test::AllocationCount count =
        qstlgeo_test::CountAllocations(failAt, [&] { rows = stlgeo::CheckRows(path, {}); });
    // The allocation numbered failAt was never reached, so this check ran undisturbed and must
    // succeed.
    if (!count.failed) {
      EXPECT_FALSE(rows.error.has_value());
      break;
    }
    // An allocation failed, yet the check still gave its result; such a turn is not counted.
    if (!rows.error) continue;
    EXPECT_EQ(*rows.error, stlgeo::ErrorClass::Memory) << rows.message;
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(rows.rows[0])["class"], "memory");
    ++memoryRows;
  }
  // Keeps the test from passing emptily, as it would if nearly every failure were absorbed or the
  // loop ended at once.
  EXPECT_GT(memoryRows, 5u);
}
#endif

TEST_F(CheckRowTest, ObjectFieldsCountTheRowsOfAFileOfObjects) {
  const std::string parts = Write("parts.3mf", qstlgeo_test::ThreeMf({{"a", Cube()}, {"b", Cube(5)}, {"c", Cube(9)}}));
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(Cube()));
  stlgeo::RowOptions options;
  options.objectFields = true;
  const stlgeo::FileRows rows = stlgeo::CheckRows(parts, options);
  const stlgeo::FileRows plain = stlgeo::CheckRows(parts, {});
  ASSERT_EQ(rows.rows.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const nlohmann::ordered_json row = nlohmann::ordered_json::parse(rows.rows[k]);
    // Counted from 1: the row at k = 0 has object_index 1.
    EXPECT_EQ(row["object_index"], k + 1);
    EXPECT_EQ(row["objects"], 3);
    // The --json row as it is, the two fields after it.
    nlohmann::ordered_json without = row;
    without.erase("object_index");
    without.erase("objects");
    EXPECT_EQ(WithoutSeconds(without.dump()), WithoutSeconds(plain.rows[k]));
    // Erasing the two fields above hides where they stood, so their place at the end is checked
    // here.
    EXPECT_EQ(std::prev(row.end()).key(), "objects");
  }
  // A single-mesh file has one row: nothing to count.
  EXPECT_EQ(stlgeo::CheckRows(cube, options).rows[0].find("object_index"), std::string::npos);
}

TEST(CheckRowErrors, CrashAndTimeoutRowsNameTheirClass) {
  // No process crashes or hangs here: the errors are built directly, and signal 11 is SIGSEGV on
  // Linux.
  const nlohmann::json crashed = nlohmann::json::parse(stlgeo::ErrorRow("a.stl", stlgeo::CrashedError("a.stl", 11)));
  EXPECT_EQ(crashed["class"], "crashed");
  EXPECT_EQ(crashed["error"], "the check crashed (signal 11, Segmentation fault)");
  const nlohmann::json late = nlohmann::json::parse(stlgeo::ErrorRow("a.stl", stlgeo::TimeoutError("a.stl", 2.5)));
  EXPECT_EQ(late["class"], "timeout");
  EXPECT_EQ(late["error"], "the check did not end within 2.5 s and was stopped");
  std::vector<std::string> names;
  for (const stlgeo::ErrorClass kind : stlgeo::kErrorClasses) names.push_back(stlgeo::ErrorClassName(kind));
  // Pins both the names and the order of kErrorClasses, so a class added or moved there must be
  // changed here too.
  EXPECT_EQ(names, (std::vector<std::string>{"io", "format", "limit", "memory", "timeout", "crashed"}));
}

}  // namespace
