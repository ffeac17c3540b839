// Batch runs of `stlgeoutils check`: rows to a file that survive kill -9
// and --resume, checks on worker processes whose crash, hang or exhausted
// memory becomes that file's row, manifests and shards. Faults come from a
// test-only shim loaded with LD_PRELOAD (tests/support/CrashShim.c).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Files.h"
#include "MeshFixtures.h"
#include "Sanitized.h"
#include "ToolRun.h"

extern char** environ;

namespace {

using qstlgeo_test::Cube;
using qstlgeo_test::ToolOptions;
using qstlgeo_test::ToolRun;

// The shim under an ASan build too, which wants its runtime first.
std::vector<std::string> ShimEnvironment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + QSTLGEO_CRASH_SHIM,
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Batch : public qstlgeo_test::ScratchDirTest {
 protected:
  ToolRun Tool(const std::vector<std::string>& args, ToolOptions options = {}) const {
    options.environment = ShimEnvironment();
    const ToolRun run = qstlgeo_test::RunTool(STLGEOUTILS_TOOL, args, dir_.Path(), options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.killed) << "still running after " << options.deadline.count() << " ms";
    return run;
  }

  // `count` binary STL files under DIR/NAME, some of two bodies, each
  // `grid` quads square, and their paths in walk order.
  std::vector<std::string> Files(const std::string& name, int count, const std::string& stem = "m", int grid = 2) const {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      qstlgeo_test::Mesh mesh = qstlgeo_test::GridMesh(grid, grid);
      if (i % 7 == 3) mesh = qstlgeo_test::Append(mesh, qstlgeo_test::LooseTriangle(50));
      char file[64];
      std::snprintf(file, sizeof file, "/%s%04d.stl", stem.c_str(), i);
      paths.push_back(Write(name + file, qstlgeo_test::BinaryStl(mesh)));
    }
    return paths;
  }
};

// The JSON rows of a file of rows, by "path" and "object_index" (0 for a
// file's only row): how many times each is there.
std::map<std::pair<std::string, int>, int> JsonRowCounts(const std::string& text) {
  std::map<std::pair<std::string, int>, int> counts;
  for (const std::string& line : Lines(text)) {
    const nlohmann::json row = nlohmann::json::parse(line);
    ++counts[{row["path"].get<std::string>(), row.value("object_index", 0)}];
  }
  return counts;
}

std::map<std::pair<std::string, int>, int> CsvRowCounts(const std::string& text) {
  std::map<std::pair<std::string, int>, int> counts;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    // The test's paths hold no comma or quote: no field is quoted.
    std::vector<std::string> fields;
    std::istringstream in(lines[k]);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    counts[{fields.at(0), fields.at(2).empty() ? 0 : std::stoi(fields[2])}]++;
  }
  return counts;
}

// Starts the tool with the shim and its output dropped.
pid_t Spawn(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {STLGEOUTILS_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  std::vector<std::string> env = ShimEnvironment();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::size_t CountLines(const std::string& path) {
  const std::string text = qstlgeo_test::ReadFile(path).value_or("");
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// kill -9 in the middle of a run, more than once, then --resume to the end:
// exactly one row per file (per object of the 3MF), none lost, none twice;
// also when the kill left a torn last line or half of a file's rows.
TEST_F(Batch, KillNineThenResumeGivesEachRowOnce) {
  const struct {
    const char* output;
    bool csv;
  } formats[] = {{"rows.jsonl", false}, {"rows.csv", true}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.output);
    const std::string data = std::string("data-") + (format.csv ? "csv" : "jsonl");
    const std::vector<std::string> files = Files(data, 300, "slow-me-");
    const std::string parts = Write(data + "/parts.3mf",
                                    qstlgeo_test::ThreeMf({{"a", Cube()}, {"b", Cube(5)}, {"", Cube(9)}}));
    const std::string out = Path(format.output);
    const std::vector<std::string> args = {"check", "-j", "3", "--output", out, "--resume", Path(data)};
    std::size_t before = format.csv ? 1 : 0;  // the CSV header
    for (const std::size_t after : {std::size_t{20}, std::size_t{90}, std::size_t{170}}) {
      const pid_t pid = Spawn(args, dir_.Path());
      ASSERT_GT(pid, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (CountLines(out) < before + after && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed, after " << after << " rows";
      before = CountLines(out);
    }
    // What a kill in the middle of a write leaves: the first two of a
    // 3MF's three rows whole, and a torn line after them (of a file that
    // no earlier run wrote).
    const std::string late = Write(data + "/late.3mf", qstlgeo_test::ThreeMf({{"x", Cube()}, {"y", Cube(5)}, {"z", Cube(9)}}));
    const ToolRun parts3mf = Tool({"check", "--output", Path("one.") + (format.csv ? "csv" : "jsonl"), late});
    ASSERT_EQ(parts3mf.status, 0) << parts3mf.err;
    std::vector<std::string> partRows = Lines(*qstlgeo_test::ReadFile(Path("one.") + (format.csv ? "csv" : "jsonl")));
    if (format.csv) partRows.erase(partRows.begin());
    ASSERT_EQ(partRows.size(), 3u);
    {
      std::string text = *qstlgeo_test::ReadFile(out);
      text += partRows[0] + "\n" + partRows[1] + "\n" + partRows[2].substr(0, partRows[2].size() / 2);
      qstlgeo_test::WriteFile(out, text);
    }
    const ToolRun resumed = Tool(args);
    EXPECT_EQ(resumed.status, 1) << resumed.err;  // some files are not one body
    EXPECT_NE(resumed.err.find("dropped: those files are checked again"), std::string::npos) << resumed.err;
    const std::string text = *qstlgeo_test::ReadFile(out);
    const auto counts = format.csv ? CsvRowCounts(text) : JsonRowCounts(text);
    std::map<std::pair<std::string, int>, int> expected;
    for (const std::string& f : files) expected[{f, 0}] = 1;
    for (int k = 1; k <= 3; ++k) expected[{parts, k}] = expected[{late, k}] = 1;
    EXPECT_EQ(counts, expected);
    // The summary counts every file, those done before as well.
    EXPECT_NE(resumed.out.find("302 files ("), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("done before), 259 single bodies, 43 not single, 0 errors, in "), std::string::npos)
        << resumed.out;
    // Run again: nothing left to do, nothing written.
    const ToolRun again = Tool(args);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(*qstlgeo_test::ReadFile(out), text);
    EXPECT_EQ(again.out.substr(0, again.out.find(", in ")),
              "302 files (302 done before), 259 single bodies, 43 not single, 0 errors");
  }
}

// A resumed run knows the files of its rows by their bytes, whatever the
// names hold: bytes outside UTF-8 (JSON's "\udcNN"), line ends, commas and
// quotes (CSV's quoted fields).
TEST_F(Batch, ResumeKnowsOddNames) {
  for (const char* name : {"caf\xE9.stl", "two\nlines.stl", "a,\"b\".stl", "tab\there.stl", "\xC3\xA9t\xC3\xA9.stl"}) {
    Write(std::string("odd/") + name, qstlgeo_test::BinaryStl(Cube()));
  }
  Write("odd/parts.3mf", qstlgeo_test::ThreeMf({{"x, y", Cube()}, {"", Cube(5)}}));
  for (const char* out : {"odd.jsonl", "odd.csv"}) {
    SCOPED_TRACE(out);
    const ToolRun first = Tool({"check", "--output", Path(out), Path("odd")});
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string rows = *qstlgeo_test::ReadFile(Path(out));
    const ToolRun again = Tool({"check", "--output", Path(out), "--resume", Path("odd")});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out.substr(0, again.out.find(", in ")),
              "6 files (6 done before), 6 single bodies, 0 not single, 0 errors");
    EXPECT_EQ(*qstlgeo_test::ReadFile(Path(out)), rows);
  }
}

// A check that crashes its worker, one that hangs and one past the memory
// limit each give their file's row; every other file's row is there, and
// the files after them are checked by new workers. -j 1 with a limit runs
// one worker process too.
// (A sanitizer's allocator meets the memory limit with a report of its own,
// not with the C++ runtime's bad_alloc: there the large file is left out.)
TEST_F(Batch, CrashHangAndMemoryBecomeRows) {
  const std::vector<std::string> files = Files("data", 40);
  const std::string crash = Write("data/crash-me.stl", qstlgeo_test::BinaryStl(Cube()));
  const std::string hang = Write("data/hang-me.stl", qstlgeo_test::BinaryStl(Cube()));
  const std::string crash2 = Write("data/m0021-crash-me.stl", qstlgeo_test::BinaryStl(Cube()));
  // About 40 MB of working tables for a check under a 16 MB limit.
  const std::string large = kSanitized ? std::string()
                                       : Write("data/large.stl", qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(300, 300)));
  const std::size_t faults = kSanitized ? 3 : 4;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out = Path(std::string("rows-") + jobs + ".jsonl");
    const ToolRun run = Tool({"check", "-j", jobs, "--timeout", "1", "--max-memory", "16", "--output", out, Path("data")});
    EXPECT_EQ(run.status, 2) << run.err;
    std::map<std::string, nlohmann::json> rows;
    for (const std::string& line : Lines(*qstlgeo_test::ReadFile(out))) {
      const nlohmann::json row = nlohmann::json::parse(line);
      EXPECT_TRUE(rows.emplace(row["path"].get<std::string>(), row).second) << line;
    }
    EXPECT_EQ(rows.size(), files.size() + faults);
    for (const std::string& f : files) {
      ASSERT_TRUE(rows.count(f)) << f;
      EXPECT_FALSE(rows[f].contains("error")) << rows[f];
    }
    EXPECT_EQ(rows[crash]["class"], "crashed");
    EXPECT_EQ(rows[crash]["error"], "the check crashed (signal 11, Segmentation fault)");
    EXPECT_EQ(rows[crash2]["class"], "crashed");
    EXPECT_EQ(rows[hang]["class"], "timeout");
    EXPECT_EQ(rows[hang]["error"], "the check did not end within 1 s and was stopped");
    if (!kSanitized) {
      EXPECT_EQ(rows[large]["class"], "memory") << rows[large];
    }
    EXPECT_NE(run.err.find("stlgeoutils: " + crash + ": the check crashed (signal 11, Segmentation fault)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find(kSanitized ? ", 3 errors (timeout 1, crashed 2), in "
                                      : ", 4 errors (memory 1, timeout 1, crashed 2), in "),
              std::string::npos)
        << run.out;
  }
  // Without the limit the large file is checked.
  if (!kSanitized) {
    const ToolRun free = Tool({"check", "--json", "-j", "2", large});
    EXPECT_EQ(free.status, 0) << free.err;
  }
}

// --json on stdout and the rows of --output name the class of each error.
TEST_F(Batch, EachErrorClassOnItsFixture) {
  const std::string hugePly =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 4000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const struct {
    std::string path;
    const char* expected;
    std::vector<std::string> args;
  } cases[] = {
      {Path("missing.stl"), "io", {}},
      {Write("junk.obj", "nothing of a mesh\n"), "format", {}},
      {Write("huge.ply", hugePly), "limit", {}},
      {Write("large.stl", qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(300, 300))), "memory", {"--max-memory", "16"}},
      {Write("hang-me.stl", qstlgeo_test::BinaryStl(Cube())), "timeout", {"--timeout", "0.5"}},
      {Write("crash-me.stl", qstlgeo_test::BinaryStl(Cube())), "crashed", {"-j", "2"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    if (kSanitized && std::string(c.expected) == "memory") continue;  // as above
    std::vector<std::string> args = {"check", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.path);
    const ToolRun json = Tool(args);
    EXPECT_EQ(json.status, 2);
    const nlohmann::ordered_json row = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(row["class"], c.expected) << json.out;
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "error", "class"}));
    EXPECT_NE(json.err.find("stlgeoutils: " + c.path + ": " + row["error"].get<std::string>()), std::string::npos);
    const std::string csv = Path("rows" + std::to_string(n++) + ".csv");
    args = {"check", "--output", csv};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.path);
    const ToolRun rows = Tool(args);
    EXPECT_EQ(rows.status, 2);
    const std::vector<std::string> lines = Lines(*qstlgeo_test::ReadFile(csv));
    ASSERT_EQ(lines.size(), 2u);
    const std::string error = row["error"].get<std::string>();
    const std::string field = error.find(',') == std::string::npos ? error : "\"" + error + "\"";
    EXPECT_EQ(lines[1], c.path + std::string(17, ',') + field + "," + c.expected);
  }
}

// The rows of a file: JSONL is the --json row, with object_index and
// objects after the rows of a file of objects; CSV its scalar columns,
// fields quoted when they hold a comma, a quote or a line end.
TEST_F(Batch, RowShapesOfJsonlAndCsv) {
  const std::string cube = Write("a/cube.stl", qstlgeo_test::BinaryStl(Cube()));
  const std::string odd = Write("a/odd, \"name\".stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(Cube(), Cube(5))));
  const std::string parts = Write("a/parts.3mf", qstlgeo_test::ThreeMf({{"left", Cube()}, {"", Cube(5)}}));
  const ToolRun json = Tool({"check", "--json", cube, odd, parts});
  const std::vector<std::string> plain = Lines(json.out);
  ASSERT_EQ(plain.size(), 4u);
  const ToolRun jsonl = Tool({"check", "--output", Path("rows.jsonl"), cube, odd, parts});
  EXPECT_EQ(jsonl.status, 1) << jsonl.err;
  EXPECT_EQ(jsonl.out.substr(0, jsonl.out.find(", in ")), "3 files, 2 single bodies, 1 not single, 0 errors");
  const std::vector<std::string> rows = Lines(*qstlgeo_test::ReadFile(Path("rows.jsonl")));
  ASSERT_EQ(rows.size(), 4u);
  const auto withoutSeconds = [](std::string row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::parse(row);
    object.erase("seconds");
    return object;
  };
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(withoutSeconds(rows[k]), withoutSeconds(plain[k]));
  for (std::size_t k = 2; k < 4; ++k) {
    nlohmann::ordered_json row = withoutSeconds(rows[k]);
    EXPECT_EQ(row["object_index"], k - 1);
    EXPECT_EQ(row["objects"], 2);
    row.erase("object_index");
    row.erase("objects");
    EXPECT_EQ(row, withoutSeconds(plain[k]));
  }

  const ToolRun csv = Tool({"check", "-j", "2", "--output", Path("rows.csv"), cube, odd, parts});
  EXPECT_EQ(csv.status, 1) << csv.err;
  std::string text = *qstlgeo_test::ReadFile(Path("rows.csv"));
  // The seconds vary: each row's 14th field.
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "path,object,object_index,objects,format,triangles,distinct_triangles,single_body,bodies,largest_body,"
            "unreached,open_edges,nonmanifold_edges,seconds,call,report,report_error,error,class");
  std::set<std::string> got;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::string line = lines[k];
    const std::size_t call = line.find(",IsSingleBody");
    ASSERT_NE(call, std::string::npos) << line;
    const std::size_t seconds = line.rfind(',', call - 1);
    line.replace(seconds + 1, call - seconds - 1, "S");
    got.insert(line);
  }
  const std::set<std::string> expected = {
      cube + ",,,,stl-binary,12,12,true,1,12,0,0,0,S,IsSingleBody,,,,",
      "\"" + Path("a/odd, \"\"name\"\".stl") + "\",,,,stl-binary,24,24,false,2,12,12,0,0,S,IsSingleBody,,,,",
      parts + ",left,1,2,3mf,12,12,true,1,12,0,0,0,S,IsSingleBodyQuick,,,,",
      parts + ",2,2,2,3mf,12,12,true,1,12,0,0,0,S,IsSingleBodyQuick,,,,",
  };
  EXPECT_EQ(got, expected);
}

// An existing file of rows is never written over unless asked: --resume
// goes on with it, --force replaces it; the name must say its format.
TEST_F(Batch, OutputRefusesAnExistingFile) {
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(Cube()));
  const std::string out = Write("rows.jsonl", "{\"keep\":1}\n");
  const ToolRun refused = Tool({"check", "--output", out, cube});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "stlgeoutils: " + out + ": exists already: --resume goes on with it, --force replaces it\n");
  EXPECT_EQ(*qstlgeo_test::ReadFile(out), "{\"keep\":1}\n");
  // Nor is a file resumed whose lines are not this tool's rows.
  const ToolRun foreign = Tool({"check", "--output", out, "--resume", cube});
  EXPECT_EQ(foreign.status, 2);
  EXPECT_EQ(foreign.err, "stlgeoutils: " + out + ": line 1 is not a row of this tool: not resumed\n");
  EXPECT_EQ(*qstlgeo_test::ReadFile(out), "{\"keep\":1}\n");
  const ToolRun forced = Tool({"check", "--output", out, "--force", cube});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Lines(*qstlgeo_test::ReadFile(out)).size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(*qstlgeo_test::ReadFile(out))["path"], cube);

  const std::string meshNamedRows = Write("mesh.jsonl", qstlgeo_test::BinaryStl(Cube()));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } usage[] = {
      {{"--output", Path("rows.txt"), cube}, "the file's name must end in .jsonl or .csv"},
      {{"--resume", cube}, "--resume: needs --output"},
      {{"--output", out, "--resume", "--force", cube}, "exclude each other"},
      // A mesh by its content, whatever its name: --force must not empty it.
      {{"--output", meshNamedRows, "--force", meshNamedRows}, "cannot write the rows: it is the input file"},
      {{"--shard", "3/3", cube}, "--shard: needs I/N with 0 <= I < N, not 3/3"},
      {{"--shard", "1", cube}, "not 1"},
      {{"--verbose", "--timeout", "1", cube}, "without --timeout or --max-memory"},
      {{}, "FILE (or --files-from)"},
  };
  for (const auto& u : usage) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), u.args.begin(), u.args.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << u.says;
    EXPECT_NE(run.err.find(u.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(nlohmann::json::parse(*qstlgeo_test::ReadFile(out))["path"], cube);
  EXPECT_EQ(qstlgeo_test::ReadFile(meshNamedRows), qstlgeo_test::BinaryStl(Cube()));
}

// Shards by a hash of the path: together they are every file once, and a
// file's shard does not depend on the other files of the run.
TEST_F(Batch, ShardsPartitionTheFilesStably) {
  const std::vector<std::string> files = Files("data", 60);
  const auto pathsOf = [](const ToolRun& run) {
    std::vector<std::string> paths;
    for (const std::string& line : Lines(run.out)) paths.push_back(nlohmann::json::parse(line)["path"]);
    return paths;
  };
  std::multiset<std::string> all;
  std::vector<std::set<std::string>> shards;
  for (int i = 0; i < 4; ++i) {
    const ToolRun run = Tool({"check", "--json", "--shard", std::to_string(i) + "/4", Path("data")});
    const std::vector<std::string> paths = pathsOf(run);
    EXPECT_LT(paths.size(), files.size() / 2) << "shard " << i;
    all.insert(paths.begin(), paths.end());
    shards.emplace_back(paths.begin(), paths.end());
  }
  EXPECT_EQ(all, std::multiset<std::string>(files.begin(), files.end()));
  // Every other file, given by name in reverse order: each lands where it did.
  std::vector<std::string> some;
  for (std::size_t k = 0; k < files.size(); k += 2) some.insert(some.begin(), files[k]);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> args = {"check", "--json", "--shard", std::to_string(i) + "/4"};
    args.insert(args.end(), some.begin(), some.end());
    for (const std::string& path : pathsOf(Tool(args))) EXPECT_TRUE(shards[static_cast<std::size_t>(i)].count(path)) << path;
  }
}

// --files-from - reads the paths from standard input, a line each; a
// directory there is walked; the rows are those of the same paths given as
// arguments.
TEST_F(Batch, FilesFromStandardInput) {
  const std::vector<std::string> files = Files("data", 5);
  const std::string spaced = Write("two words.stl", qstlgeo_test::BinaryStl(Cube()));
  const std::string list = Write("list.txt", spaced + "\n\n" + files[3] + "\n" + Path("data") + "\n");
  ToolOptions options;
  options.stdinPath = list;
  const ToolRun run = Tool({"check", "--json", "--files-from", "-"}, options);
  const ToolRun given = Tool({"check", "--json", spaced, files[3], Path("data")});
  EXPECT_EQ(run.status, 1);
  const auto paths = [](const std::string& out) {
    std::vector<std::string> p;
    for (const std::string& line : Lines(out)) p.push_back(nlohmann::json::parse(line)["path"]);
    return p;
  };
  EXPECT_EQ(paths(run.out), paths(given.out));
  EXPECT_EQ(paths(run.out).size(), 7u);
  // From a file, with an argument before it; a manifest that is missing is
  // an error of its own.
  const ToolRun file = Tool({"check", "--json", "--files-from", list, files[0]});
  EXPECT_EQ(paths(file.out).front(), files[0]);
  EXPECT_EQ(paths(file.out).size(), 8u);
  const ToolRun missing = Tool({"check", "--files-from", Path("none.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "stlgeoutils: " + Path("none.txt") + ": No such file or directory\n");
}

// Worker processes print as the tool itself does: the same lines in input
// order, the same summary and status.
TEST_F(Batch, WorkersPrintAsOneProcess) {
  Files("data", 150, "m", 6);
  Write("data/junk.stl", "solid x\nfacet normal\n");
  Write("data/parts.3mf", qstlgeo_test::ThreeMf({{"a", Cube()}, {"b", qstlgeo_test::Append(Cube(), Cube(5))}}));
  for (const char* mode : {"", "--json", "--bodies"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"check"};
    if (*mode != '\0') args.push_back(mode);
    args.push_back(Path("data"));
    std::vector<std::string> four = args;
    four.insert(four.begin() + 1, {"-j", "4"});
    const ToolRun one = Tool(args), many = Tool(four);
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(many.status, 2);
    // The times vary; all else is alike.
    const auto timeless = [](const std::string& text) {
      std::string out;
      for (const std::string& line : Lines(text)) {
        std::string l = line;
        for (const char* key : {" (", "\"seconds\":"}) {
          const std::size_t at = l.find(key);
          if (at != std::string::npos) l.erase(at, l.find_first_of(",)", at + std::strlen(key)) - at);
        }
        out += l + "\n";
      }
      return out;
    };
    EXPECT_EQ(timeless(many.out), timeless(one.out));
    EXPECT_EQ(many.err, one.err);
  }
}

}  // namespace
