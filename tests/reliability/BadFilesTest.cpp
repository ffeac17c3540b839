// The tool against malformed mesh files: every one gives exactly one error
// line on stderr, naming the file, nothing on stdout, and exit status 2;
// never a crash, never a hang (a run that outlives its deadline is killed
// and fails). Then every cut of a good file of each format, all in one run
// of the tool: one line per file (a result or an error), and for the binary
// formats, where any cut breaks the declared size, always an error. Last,
// files whose header declares a huge number of records that take no bytes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"

extern char** environ;

namespace {

struct ToolRun {
  bool exited = false;
  int status = -1;      // exit status, or the signal that ended it
  bool killed = false;  // outlived its deadline
  std::string out;
  std::string err;
};

// Far above what any of these files needs, also under ASan.
constexpr auto kDeadline = std::chrono::seconds(10);

int WaitWithDeadline(pid_t pid, bool& killed) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

ToolRun RunTool(const qstlgeo_test::ScratchDir& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args = {QSTLGEO_TOOL, "check"};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string outPath = dir / "tool.out", errPath = dir / "tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int create = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), create, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), create, 0644);
  ToolRun run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << QSTLGEO_TOOL;
    return run;
  }
  const int status = WaitWithDeadline(pid, run.killed);
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.out = qstlgeo_test::ReadFile(outPath).value_or("");
  run.err = qstlgeo_test::ReadFile(errPath).value_or("");
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // an unended last line
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The formats of several objects, good and malformed, from the tools'
// fixtures (which write zip packages).
namespace {

using qstlgeo_rel::MeshFile;
using qstlgeo_rel::Replaced;

std::vector<fixtures::NamedMesh> TwoParts() {
  return {{"cube", fixtures::Cube()}, {"", fixtures::LooseTriangle()}};
}

std::vector<MeshFile> GoodObjectFiles() {
  return {{"parts.3mf", fixtures::ThreeMf(TwoParts())},
          {"parts.amf", fixtures::AmfXml(TwoParts())},
          {"parts-zip.amf", fixtures::Zip({{"parts.amf", fixtures::AmfXml(TwoParts())}})},
          {"parts.gltf", fixtures::Gltf(TwoParts())},
          {"parts.glb", fixtures::Glb(TwoParts())}};
}

void SetLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
}

// The inflated size the zip's local header and directory declare for every
// entry named `entry`.
std::string Declaring(std::string zip, const std::string& entry, std::uint32_t size) {
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    if (zip.compare(at + 30, entry.size(), entry) == 0) SetLittle32(zip, at + 22, size);
  }
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 46, entry.size(), entry) == 0) SetLittle32(zip, at + 24, size);
  }
  return zip;
}

std::vector<MeshFile> BadObjectFiles() {
  const std::string model = fixtures::ThreeMfModel(TwoParts());
  const std::string threeMf = fixtures::ThreeMf(TwoParts());
  const std::string gltf = fixtures::Gltf(TwoParts());
  const std::string glb = fixtures::Glb(TwoParts());
  const auto package = [](const std::string& part) { return fixtures::Zip({{"3D/3dmodel.model", part}}); };
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE model [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>\n"
      "<model>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</model>\n";
  const std::size_t head = model.find("<resources>");
  return {
      {"cut-directory.3mf", threeMf.substr(0, threeMf.size() - 30)},
      {"cut-half.3mf", threeMf.substr(0, threeMf.size() / 2)},
      {"bomb-declared.3mf", Declaring(threeMf, "3D/3dmodel.model", 0xFFFFFFF0u)},
      {"bomb-ratio.3mf", Declaring(threeMf, "3D/3dmodel.model", 1u << 30)},
      {"bomb-lie.3mf", Declaring(threeMf, "3D/3dmodel.model", 64)},
      // 40 MB of blanks inflated honestly: within the limit, read in time,
      // and no object in them.
      {"bomb-blanks.3mf", package(model.substr(0, head) + std::string(40u << 20, ' ') + "<resources/></model>\n")},
      {"no-model.3mf", fixtures::Zip({{"readme.txt", "nothing"}})},
      {"entities.3mf", package(laughs)},
      {"entities.amf", Replaced(laughs, "model", "amf")},
      {"index-past-end.3mf", package(Replaced(model, "v3=\"1\"", "v3=\"8\""))},
      {"index-past-end.amf", Replaced(fixtures::AmfXml(TwoParts()), "<v3>1</v3>", "<v3>8</v3>")},
      {"index-past-end.gltf", Replaced(gltf, "\"count\":8", "\"count\":2")},
      {"view-past-buffer.gltf", Replaced(gltf, "\"byteLength\":144}", "\"byteLength\":1440}")},
      {"accessor-type.gltf", Replaced(gltf, "\"VEC3\"", "\"MAT4\"")},
      {"accessor-count.gltf", Replaced(gltf, "\"count\":36", "\"count\":3600000")},
      {"parent-uri.gltf", Replaced(gltf, gltf.substr(gltf.find("data:")), "../../etc/passwd\"}]}")},
      {"cut.glb", glb.substr(0, glb.size() - 7)},
      {"deep.gltf", std::string(100000, '[')},
      {"garbage.3mf", "PK\x03\x04" + qstlgeo_rel::Garbage(7, 3000)},
      {"garbage.glb", "glTF" + qstlgeo_rel::Garbage(8, 3000)},
  };
}

}  // namespace

namespace qstlgeo_rel {
// gtest would otherwise print the bytes of the file record.
void PrintTo(const MeshFile& file, std::ostream* out) { *out << file.name; }
}  // namespace qstlgeo_rel

namespace {

class BadFilesTest : public ::testing::TestWithParam<qstlgeo_rel::MeshFile> {};

TEST_P(BadFilesTest, GivesOneErrorLineAndExitStatus2) {
  qstlgeo_test::ScratchDir dir;
  const std::string path = dir / GetParam().name;
  qstlgeo_test::WriteFile(path, GetParam().bytes);
  const ToolRun run = RunTool(dir, {path});
  ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
  ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(StartsWith(lines[0], "stlgeoutils: " + path + ": ")) << lines[0];
  EXPECT_EQ(run.err.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadFilesTest, ::testing::ValuesIn(qstlgeo_rel::BadMeshFiles()),
                         [](const ::testing::TestParamInfo<qstlgeo_rel::MeshFile>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(ObjectCorpus, BadFilesTest, ::testing::ValuesIn(BadObjectFiles()),
                         [](const ::testing::TestParamInfo<qstlgeo_rel::MeshFile>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(CutFilesTest, EveryCutOfAGoodFileGivesOneLineAndNoCrash) {
  std::vector<qstlgeo_rel::MeshFile> goods = qstlgeo_rel::GoodMeshFiles();
  for (qstlgeo_rel::MeshFile& good : GoodObjectFiles()) goods.push_back(std::move(good));
  for (const qstlgeo_rel::MeshFile& good : goods) {
    SCOPED_TRACE(good.name);
    qstlgeo_test::ScratchDir dir;
    std::vector<std::string> files;
    for (std::size_t size = 0; size < good.bytes.size(); ++size) {
      files.push_back(dir / (std::to_string(size) + "-" + good.name));
      qstlgeo_test::WriteFile(files.back(), good.bytes.substr(0, size));
    }
    const ToolRun run = RunTool(dir, files);
    ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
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
  for (const qstlgeo_rel::MeshFile& file : qstlgeo_rel::EmptyRecordFiles()) {
    SCOPED_TRACE(file.name);
    qstlgeo_test::ScratchDir dir;
    const std::string path = dir / file.name;
    qstlgeo_test::WriteFile(path, file.bytes);
    const ToolRun run = RunTool(dir, {path});
    EXPECT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s";
    EXPECT_TRUE(run.killed || run.exited) << "killed by signal " << run.status;
    if (!run.killed) {
      EXPECT_EQ(Lines(run.out).size() + Lines(run.err).size(), 1u) << run.out << run.err;
    }
  }
}

}  // namespace
