// The tool against malformed mesh files: every one gives exactly one error
// line on stderr, naming the file, nothing on stdout, and exit status 2;
// never a crash, never a hang (a run that outlives its deadline is killed
// and fails). Then every cut of a good file of each format, all in one run
// of the tool: one line per file (a result or an error), and for the binary
// formats, where any cut breaks the declared size, always an error. Last,
// files whose header declares a huge number of records that take no bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Files.h"
#include "MeshFiles.h"
#include "Text.h"
#include "ToolRun.h"

namespace {

using qstlgeo_test::ToolRun;

// Far above what any of these files needs, also under ASan.
constexpr auto kDeadline = std::chrono::seconds(10);

ToolRun RunTool(const qstlgeo_test::ScratchDir& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"check"};
  args.insert(args.end(), files.begin(), files.end());
  qstlgeo_test::ToolOptions options;
  options.deadline = kDeadline;
  const ToolRun run = qstlgeo_test::RunTool(QSTLGEO_TOOL, args, dir.Path(), options);
  EXPECT_TRUE(run.started) << "cannot run " << QSTLGEO_TOOL;
  return run;
}

using qstlgeo_test::Lines;
using qstlgeo_test::StartsWith;

class BadFilesTest : public ::testing::TestWithParam<qstlgeo_test::MeshFile> {};

TEST_P(BadFilesTest, GivesOneErrorLineAndExitStatus2) {
  qstlgeo_test::ScratchDir dir;
  const std::string path = dir / GetParam().name;
  qstlgeo_test::WriteFile(path, GetParam().bytes);
  const ToolRun run = RunTool(dir, {path});
  ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(StartsWith(lines[0], "stlgeoutils: " + path + ": ")) << lines[0];
  EXPECT_EQ(run.err.back(), '\n');
}

// The file's name with what a test name cannot hold as '_'.
std::string CaseName(const ::testing::TestParamInfo<qstlgeo_test::MeshFile>& param) {
  std::string name = param.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadFilesTest, ::testing::ValuesIn(qstlgeo_test::BadMeshFiles()),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(ObjectCorpus, BadFilesTest,
                         ::testing::ValuesIn(qstlgeo_test::BadObjectFiles()), CaseName);

TEST(CutFilesTest, EveryCutOfAGoodFileGivesOneLineAndNoCrash) {
  std::vector<qstlgeo_test::MeshFile> goods = qstlgeo_test::GoodMeshFiles();
  for (qstlgeo_test::MeshFile& good : qstlgeo_test::GoodObjectFiles()) goods.push_back(std::move(good));
  for (const qstlgeo_test::MeshFile& good : goods) {
    SCOPED_TRACE(good.name);
    qstlgeo_test::ScratchDir dir;
    std::vector<std::string> files;
    for (std::size_t size = 0; size < good.bytes.size(); ++size) {
      files.push_back(dir / (std::to_string(size) + "-" + good.name));
      qstlgeo_test::WriteFile(files.back(), good.bytes.substr(0, size));
    }
    const ToolRun run = RunTool(dir, files);
    ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> results = Lines(run.out);
    const std::vector<std::string> errors = Lines(run.err);
    // The run ends with its summary line.
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(StartsWith(results.back(), std::to_string(files.size()) + " files, ")) << results.back();
    EXPECT_NE(results.back().find(", " + std::to_string(errors.size()) + " error"), std::string::npos)
        << results.back();
    results.pop_back();
    // A file of objects read whole gives a line for each of its two.
    const bool objects = good.name.find("parts") == 0;
    if (objects) {
      EXPECT_GE(results.size() + errors.size(), files.size());
      EXPECT_LE(results.size() + errors.size(), 2 * files.size());
    } else {
      EXPECT_EQ(results.size() + errors.size(), files.size());
    }
    const bool binary = good.name == "cube-binary.stl" || good.name == "cube-le.ply" ||
                        good.name == "cube-be.ply" || good.name == "parts.3mf" ||
                        good.name == "parts-zip.amf" || good.name == "parts.glb";
    if (binary) {
      EXPECT_EQ(errors.size(), files.size()) << run.out;
    }
    // Errors come in file order, each naming its own file.
    std::size_t next = 0;
    for (const std::string& line : errors) {
      while (next < files.size() && !StartsWith(line, "stlgeoutils: " + files[next] + ": ")) ++next;
      EXPECT_LT(next, files.size()) << "error line names no file in order: " << line;
      ++next;
    }
  }
}

// A PLY element without properties takes no bytes per record, so no size
// check bounds its count: 10^16 of them must be read (or refused) at once,
// not looped over. Each file holds one good cube besides.
TEST(EmptyRecordsTest, HugeCountsOfEmptyRecordsFinishWithOneLine) {
  for (const qstlgeo_test::MeshFile& file : qstlgeo_test::EmptyRecordFiles()) {
    SCOPED_TRACE(file.name);
    qstlgeo_test::ScratchDir dir;
    const std::string path = dir / file.name;
    qstlgeo_test::WriteFile(path, file.bytes);
    const ToolRun run = RunTool(dir, {path});
    EXPECT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
    EXPECT_TRUE(run.killed || run.exited) << "killed by signal " << run.signal;
    if (!run.killed) {
      EXPECT_EQ(Lines(run.out).size() + Lines(run.err).size(), 1u) << run.out << run.err;
    }
  }
}

}  // namespace
