// stlgeoutils end to end: the built tool on fixture files written here, with
// its output lines, JSON, exit status and report files checked.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Files.h"
#include "MeshFixtures.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using qstlgeo_test::PlyEncoding;
using qstlgeo_test::RunTool;
using qstlgeo_test::ToolOptions;
using qstlgeo_test::ToolRun;

class Cli : public qstlgeo_test::ScratchDirTest {
 protected:
  // Runs the tool with stdin from /dev/null; `merged` sends stdout to the
  // stderr file, to see how the two interleave; `cwd` is where it runs.
  ToolRun Tool(const std::vector<std::string>& args, bool merged = false, const std::string& cwd = "") const {
    ToolOptions options;
    options.merged = merged;
    options.cwd = cwd;
    const ToolRun run = RunTool(STLGEOUTILS_TOOL, args, dir_.Path(), options);
    EXPECT_TRUE(run.started) << "cannot run " << STLGEOUTILS_TOOL;
    EXPECT_FALSE(run.killed) << "the tool was still running after "
                             << options.deadline.count() / 1000 << " s";
    return run;
  }
};

// The timing varies: " (0.02 ms)" becomes " (T)".
std::string WithoutTimes(const std::string& text) {
  static const std::regex time(R"( \([0-9]+\.[0-9]{2} m?s\))");
  return std::regex_replace(text, time, " (T)");
}

qstlgeo_test::Mesh CubeAndLoose() { return qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::LooseTriangle()); }

TEST_F(Cli, EachFormatAndMeshGivesItsLine) {
  using qstlgeo_test::Append;
  using qstlgeo_test::Cube;
  qstlgeo_test::Mesh repeated = Cube();
  repeated.faces.push_back({1, 0, 2});  // the first triangle again, in another order
  qstlgeo_test::Mesh corners;               // two triangles that share one corner only
  corners.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  corners.faces = {{0, 1, 2}, {0, 3, 4}};
  const std::string single = "single body, 12 triangles (T)\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string line;  // after "PATH: "
    int status;
  } cases[] = {
      {"cube.stl", qstlgeo_test::BinaryStl(Cube()), single, 0},
      {"cube-solid.stl", qstlgeo_test::BinaryStl(Cube(), "solid but binary"), single, 0},
      {"cube-ascii.stl", qstlgeo_test::AsciiStl(Cube(), "\r\n"), single, 0},
      {"quads.obj", qstlgeo_test::Obj(qstlgeo_test::Quads()), single, 0},
      {"cube.off", qstlgeo_test::Off(Cube()), single, 0},
      {"cube-ascii.ply", qstlgeo_test::Ply(Cube(), PlyEncoding::Ascii), single, 0},
      {"cube-le.ply", qstlgeo_test::Ply(Cube(), PlyEncoding::Little), single, 0},
      {"cube-be.ply", qstlgeo_test::Ply(Cube(), PlyEncoding::Big, "double", "uchar", "uint"), single, 0},
      {"two-cubes.stl", qstlgeo_test::BinaryStl(Append(Cube(), Cube(2))),
       "not a single body: 2 bodies, 24 triangles, 12 not reached from the first, largest body 12 (T)\n", 1},
      {"loose.obj", qstlgeo_test::Obj(CubeAndLoose()),
       "not a single body: 2 bodies, 13 triangles, 1 not reached from the first, largest body 12 (T)\n", 1},
      {"loose-first.ply", qstlgeo_test::Ply(Append(qstlgeo_test::LooseTriangle(), Cube()), PlyEncoding::Big),
       "not a single body: 2 bodies, 13 triangles, 12 not reached from the first, largest body 12 (T)\n", 1},
      {"three.off", qstlgeo_test::Off(Append(Append(Cube(), qstlgeo_test::LooseTriangle()), Append(Cube(5), Cube(7)))),
       "not a single body: 4 bodies, 37 triangles, 25 not reached from the first, largest body 12 (T)\n", 1},
      // Large enough for the body count to run beside the library call.
      {"grids.stl", qstlgeo_test::BinaryStl(Append(qstlgeo_test::GridMesh(50, 50), qstlgeo_test::GridMesh(40, 50, 100))),
       "not a single body: 2 bodies, 9000 triangles, 4000 not reached from the first, largest body 5000 (T)\n", 1},
      {"grids.ply", qstlgeo_test::Ply(Append(qstlgeo_test::GridMesh(40, 50), qstlgeo_test::GridMesh(50, 50, 100)), PlyEncoding::Little),
       "not a single body: 2 bodies, 9000 triangles, 5000 not reached from the first, largest body 5000 (T)\n", 1},
      {"repeated.stl", qstlgeo_test::AsciiStl(repeated), "single body, 13 triangles (12 distinct) (T)\n", 0},
      {"corners.stl", qstlgeo_test::BinaryStl(corners),
       "not a single body: 2 bodies, 2 triangles, 1 not reached from the first, largest body 1 (T)\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    const ToolRun run = Tool({"check", path});
    EXPECT_EQ(WithoutTimes(run.out), path + ": " + c.line);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
  }
}

// A cube whose six quads each have their own four vertices: connected only
// through equal positions.
TEST_F(Cli, MergePositionsJoinsVerticesThatOnlySharePositions) {
  const qstlgeo_test::Mesh quads = qstlgeo_test::Quads();
  qstlgeo_test::Mesh split;
  for (const auto& face : quads.faces) {
    std::vector<std::int32_t> own;
    for (std::int32_t i : face) {
      own.push_back(static_cast<std::int32_t>(split.vertices.size()));
      split.vertices.push_back(quads.vertices[static_cast<std::size_t>(i)]);
    }
    split.faces.push_back(own);
  }
  const std::string path = Write("split.obj", qstlgeo_test::Obj(split));
  const ToolRun quick = Tool({"check", "--json", path});
  const ToolRun merged = Tool({"check", "--json", "--merge-positions", path});
  const auto a = nlohmann::json::parse(quick.out);
  const auto b = nlohmann::json::parse(merged.out);
  EXPECT_EQ(a["call"], "IsSingleBodyQuick");
  EXPECT_EQ(a["single_body"], false);
  EXPECT_EQ(a["bodies"], 6);
  EXPECT_EQ(quick.status, 1);
  EXPECT_EQ(b["call"], "IsSingleBody");
  EXPECT_EQ(b["single_body"], true);
  EXPECT_EQ(b["bodies"], 1);
  EXPECT_EQ(merged.status, 0);
}

TEST_F(Cli, JsonGivesOneObjectPerFile) {
  const std::string two = Write("two.ply", qstlgeo_test::Ply(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2)),
                                                         PlyEncoding::Little));
  const std::string cube = Write("cube.stl", qstlgeo_test::AsciiStl(qstlgeo_test::Cube()));
  const std::string missing = Path("missing.stl");
  const ToolRun run = Tool({"check", "--json", two, missing, cube});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "stlgeoutils: " + missing + ": No such file or directory\n");
  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(run.out.substr(start, end - start)));
  }
  ASSERT_EQ(objects.size(), 3u);
  const nlohmann::json& first = objects[0];
  EXPECT_EQ(first["path"], two);
  EXPECT_EQ(first["format"], "ply-binary-le");
  EXPECT_EQ(first["triangles"], 24);
  EXPECT_EQ(first["distinct_triangles"], 24);
  EXPECT_EQ(first["single_body"], false);
  EXPECT_EQ(first["bodies"], 2);
  EXPECT_EQ(first["largest_body"], 12);
  EXPECT_EQ(first["unreached"], 12);
  EXPECT_TRUE(first["seconds"].is_number_float());
  EXPECT_GE(first["seconds"].get<double>(), 0.0);
  EXPECT_EQ(first["call"], "IsSingleBodyQuick");
  EXPECT_FALSE(first.contains("report"));
  EXPECT_EQ(objects[1], (nlohmann::json{{"path", missing}, {"error", "No such file or directory"}, {"class", "io"}}));
  EXPECT_EQ(objects[2]["format"], "stl-ascii");
  EXPECT_EQ(objects[2]["single_body"], true);
  EXPECT_EQ(objects[2]["call"], "IsSingleBody");
}

TEST_F(Cli, ExitStatusIsTheWorstOfTheFilesAndABadFileStopsNothing) {
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  const std::string loose = Write("loose.stl", qstlgeo_test::BinaryStl(CubeAndLoose()));
  const std::string bad = Write("bad.obj", "v 0 0 0\nf 1 2 3\n");
  EXPECT_EQ(Tool({"check", cube, cube}).status, 0);
  EXPECT_EQ(Tool({"check", cube, loose}).status, 1);
  const ToolRun run = Tool({"check", loose, bad, cube});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(WithoutTimes(run.out),
            loose + ": not a single body: 2 bodies, 13 triangles, 1 not reached from the first, "
                    "largest body 12 (T)\n" +
                cube + ": single body, 12 triangles (T)\n3 files, 1 single body, 1 not single, 1 error\n");
  EXPECT_EQ(run.err, "stlgeoutils: " + bad +
                         ": line 2: vertex index 2 in '2' is out of range (1 defined so far)\n");
}

TEST_F(Cli, BadFilesGiveOneLineExitTwoAndWriteNothing) {
  const qstlgeo_test::Mesh cube = qstlgeo_test::Cube();
  const std::string binary = qstlgeo_test::BinaryStl(cube);
  fs::create_directory(Path("folder.stl"));
  const struct {
    const char* name;
    std::string bytes;  // "-" for no file at all
    std::string what;
  } cases[] = {
      {"missing.stl", "-", "No such file or directory"},
      // A directory is walked for mesh files; this one has none.
      {"folder.stl", "-", "is a directory with no mesh files (.stl, .obj, .off, .ply, .3mf, .amf, .gltf, .glb) under it"},
      {"empty.stl", "", "empty file"},
      {"cut.stl", binary.substr(0, binary.size() - 1),
       "truncated binary STL: the header says 12 triangles (684 bytes), the file has 683 bytes"},
      {"number.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 zero\n",
       "line 5: bad number 'zero'"},
      {"keyword.stl", "solid x\nfacet normal 0 0 1\nouter ring\n", "line 3: expected 'loop', found 'ring'"},
      {"range.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       "line 6: vertex index 3 is out of range (3 vertices)"},
      {"header.off", "OFF\n3 one 0\n", "line 2: bad count 'one' in the header"},
      {"range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n",
       "line 4: vertex index -4 in '-4' is out of range (3 defined so far)"},
      {"header.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nelement face 1\n"
                     "property list uchar int vertex_indices\nend_header\n",
       "line 7: the 'vertex' element lacks one of the properties x, y, z"},
      {"range.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                    "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
       "line 13: face 0: vertex index 7 is out of range (3 vertices)"},
  };
  const std::string report = Path("report.stl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes == "-" ? Path(c.name) : Write(c.name, c.bytes);
    const ToolRun run = Tool({"check", "--report", report, path});
    EXPECT_EQ(run.err, "stlgeoutils: " + path + ": " + c.what + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(report));
  }
}

// A binary STL of 477,218,589 triangles, one more than nine doubles each
// fit in the library's 32-bit count, as a sparse file: refused from its
// header, before a triangle is read.
TEST_F(Cli, MoreTrianglesThanTheLibraryCanTakeAreRefused) {
  const std::uint32_t count = 0xFFFFFFFFu / 9 + 1;
  std::string header(80, ' ');
  for (int k = 0; k < 4; ++k) header += static_cast<char>((count >> (8 * k)) & 0xFF);
  const std::string path = Write("huge.stl", header);
  std::error_code error;
  fs::resize_file(path, 84 + 50ull * count, error);
  if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
  const ToolRun run = Tool({"check", path});
  EXPECT_EQ(run.err, "stlgeoutils: " + path +
                         ": 477218589 triangles are more than the library can take (477218588)\n");
  EXPECT_EQ(run.status, 2);
}

TEST_F(Cli, ReportHoldsTheTrianglesNotReached) {
  const std::string loose = Write("loose.stl", qstlgeo_test::BinaryStl(CubeAndLoose()));
  const std::string report = Path("report.stl");
  const ToolRun run = Tool({"check", "--report", report, loose});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(WithoutTimes(run.out), loose +
                                       ": not a single body: 2 bodies, 13 triangles, 1 not reached "
                                       "from the first, largest body 12 (T); report " +
                                       report + "\n");
  EXPECT_EQ(qstlgeo_test::ReadFile(report).value_or(""),
            "solid UnConnectedTri3s\n"
            "\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop\n"
            "\t\t\tvertex 3.000000 0.000000 0.000000\n"
            "\t\t\tvertex 4.000000 0.000000 0.000000\n"
            "\t\t\tvertex 3.000000 1.000000 0.000000\n"
            "\t\tendloop\n\tendfacet\n"
            "endsolid UnConnectedTri3s");
}

TEST_F(Cli, SeveralFilesGetNumberedReportsAndABadFileNone) {
  const std::string loose = Write("loose.obj", qstlgeo_test::Obj(CubeAndLoose()));
  const std::string bad = Write("bad.stl", "solid\n");
  const std::string cube = Write("cube.ply", qstlgeo_test::Ply(qstlgeo_test::Cube(), PlyEncoding::Big));
  fs::create_directory(Path("out.d"));
  const ToolRun run = Tool({"check", "--json", "--report", Path("out.d/report.stl"), loose, bad, cube});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(qstlgeo_test::ReadFile(Path("out.d/report.1.stl")).value_or("").find("vertex 4.000000 0.000000 0.000000"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Path("out.d/report.2.stl")));
  EXPECT_EQ(qstlgeo_test::ReadFile(Path("out.d/report.3.stl")).value_or(""),
            "solid UnConnectedTri3s\nendsolid UnConnectedTri3s");
  const auto last = nlohmann::json::parse(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
  EXPECT_EQ(last["report"], Path("out.d/report.3.stl"));
  EXPECT_EQ(last["call"], "IsSingleBodyDebug");
}

TEST_F(Cli, ReportPathThatCannotBeWrittenIsAnError) {
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  fs::create_directory(Path("taken.stl"));
  const struct {
    std::string report;
    std::string why;
  } cases[] = {{Path("no-such-dir/report.stl"), "No such file or directory"},
               {Path("taken.stl"), "is a directory"},
               {Path("cube.stl/report.stl"), "Not a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const ToolRun run = Tool({"check", "--report", c.report, cube});
    EXPECT_EQ(run.err, "stlgeoutils: " + c.report + ": cannot write the report: " + c.why + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
  }
}

// A report is never written over an input: not the same path, not a link
// to it, not a path that leads there, not an input that comes later (whose
// report would be written before it is read), not one that does not exist
// yet. Refused before anything is read or written.
TEST_F(Cli, AReportPathThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const std::string cubeBytes = qstlgeo_test::Obj(qstlgeo_test::Cube());
  const std::string looseBytes = qstlgeo_test::BinaryStl(CubeAndLoose());
  const std::string in = Write("in.obj", cubeBytes);
  const std::string x = Write("x.stl", looseBytes);
  const std::string x1 = Write("x.1.stl", looseBytes);
  const std::string x2 = Write("x.2.stl", looseBytes);
  fs::create_directory(Path("sub"));
  fs::create_hard_link(in, Path("hard.obj"));
  fs::create_symlink(in, Path("soft.obj"));
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string report;  // the one refused
    std::string input;   // as given
  } cases[] = {
      {"the same path", {"--report", in, in}, in, in},
      {"a later input", {"--report", x, x, x2, x1}, x1, x1},
      {"an earlier input", {"--report", Path("x.stl"), x1, x2}, x1, x1},
      {"a hard link", {"--report", Path("hard.obj"), in}, Path("hard.obj"), in},
      {"a symbolic link", {"--report", Path("soft.obj"), in}, Path("soft.obj"), in},
      {"another way there", {"--report", Path("sub/../in.obj"), in}, Path("sub/../in.obj"), in},
      {"an input that does not exist yet", {"--report", Path("sub/../new.stl"), Path("new.stl")},
       Path("sub/../new.stl"), Path("new.stl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"check", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.err, "stlgeoutils: " + c.report + ": cannot write the report: it is the input file " +
                           c.input + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(qstlgeo_test::ReadFile(in).value_or(""), cubeBytes);
    for (const std::string& path : {x, x1, x2}) EXPECT_EQ(qstlgeo_test::ReadFile(path).value_or(""), looseBytes) << path;
    EXPECT_FALSE(fs::exists(Path("new.stl")));
    EXPECT_FALSE(fs::exists(Path("x.3.stl")));
  }
}

// A path is bytes. JSON shows them losslessly, valid UTF-8 as it is and any
// other byte as a lone low surrogate, so that two files never print alike;
// text keeps one file on one line by quoting a path with a control character.
TEST_F(Cli, PathsArePrintedLosslesslyAndOnOneLine) {
  const std::string cube = qstlgeo_test::BinaryStl(qstlgeo_test::Cube());
  const std::string latin1 = Write("caf\xE9.stl", cube);      // not UTF-8
  const std::string utf8 = Write("caf\xC3\xA9.stl", cube);   // U+00E9 in UTF-8
  const std::string overlong = Write("\xC0\xAF.stl", cube);  // an overlong '/'
  const std::string newline = Write("two\nlines.stl", cube);
  const std::string quote = Write("'quoted.stl", cube);  // a quote inside is shown as it is
  const std::string dir = dir_.Path();
  const ToolRun json = Tool({"check", "--json", latin1, utf8, overlong, newline, Path("gone\xFF\t.stl")});
  const std::vector<std::string> prefixes = {
      "{\"path\":\"" + dir + "/caf\\udce9.stl\",",
      "{\"path\":\"" + dir + "/caf\xC3\xA9.stl\",",
      "{\"path\":\"" + dir + "/\\udcc0\\udcaf.stl\",",
      "{\"path\":\"" + dir + "/two\\nlines.stl\",",
      "{\"path\":\"" + dir + "/gone\\udcff\\t.stl\",\"error\":\"No such file or directory\",\"class\":\"io\"}"};
  std::size_t start = 0;
  for (const std::string& prefix : prefixes) {
    const std::size_t end = json.out.find('\n', start);
    ASSERT_NE(end, std::string::npos) << json.out;
    EXPECT_EQ(json.out.substr(start, prefix.size()), prefix);
    start = end + 1;
  }
  EXPECT_EQ(start, json.out.size());

  const ToolRun text = Tool({"check", "--report", Path("r\n.stl"), newline, quote, latin1, Path("gone\n.stl")});
  EXPECT_EQ(WithoutTimes(text.out),
            "'" + dir + "/two\\nlines.stl': single body, 12 triangles (T); report '" + dir + "/r\\n.1.stl'\n" +
                quote + ": single body, 12 triangles (T); report '" + dir + "/r\\n.2.stl'\n" + latin1 + ": single body, 12 triangles (T); report '" + dir + "/r\\n.3.stl'\n" +
                "4 files, 3 single bodies, 0 not single, 1 error\n");
  EXPECT_EQ(text.err, "stlgeoutils: '" + dir + "/gone\\n.stl': No such file or directory\n");

  // A path that starts with a quote is quoted too, or it could pass for a
  // quoted one.
  Write("plain'.stl", cube);
  const ToolRun relative = Tool({"check", "'quoted.stl", "plain'.stl"}, false, dir);
  EXPECT_EQ(WithoutTimes(relative.out),
            "'\\'quoted.stl': single body, 12 triangles (T)\nplain'.stl: single body, 12 triangles (T)\n"
            "2 files, 2 single bodies, 0 not single, 0 errors\n");
}

TEST_F(Cli, VerboseShowsEachFilesMessagesBeforeItsLine) {
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  const std::string two = Write("two.off", qstlgeo_test::Off(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))));
  const std::string loose = Write("loose.stl", qstlgeo_test::AsciiStl(CubeAndLoose()));
  const std::string report = Path("r.stl");
  const ToolRun run = Tool({"check", "--verbose", cube, two}, true);
  EXPECT_EQ(WithoutTimes(std::regex_replace(run.err, std::regex(":[0-9]+\\.[0-9]{6} s"), ":S s")),
            "STLGeoUtils IsSingleBody(tri3s: 12)=1 :S s\n" + cube +
                ": single body, 12 triangles (T)\n"
                "STLGeoUtils IsSingleBodyQuick(tri3s: 24)=0 :S s\n" +
                two + ": not a single body: 2 bodies, 24 triangles, 12 not reached from the first, "
                      "largest body 12 (T)\n2 files, 1 single body, 1 not single, 0 errors\n");
  const ToolRun debug = Tool({"check", "-v", "--report", report, loose});
  EXPECT_EQ(std::regex_replace(debug.err, std::regex(":[0-9]+\\.[0-9]{6} s"), ":S s"),
            "STLGeoUtils IsSingleBody(tri3s: 13)=0 :S s\n"
            "STLGeoUtils FreeTri3s:1, Output: " + report + "\n");
  EXPECT_EQ(Tool({"check", cube}).err, "");
}

// A message is shown as text: control characters in it (here from the
// report path) are written as visible escapes, never sent to the terminal.
TEST_F(Cli, VerboseShowsControlCharactersAsEscapes) {
  const std::string loose = Write("loose.stl", qstlgeo_test::AsciiStl(CubeAndLoose()));
  const std::string report = Path("r\x1b[2J\n\x7f.stl");
  const ToolRun run = Tool({"check", "-v", "--report", report, loose});
  EXPECT_EQ(std::regex_replace(run.err, std::regex(":[0-9]+\\.[0-9]{6} s"), ":S s"),
            "STLGeoUtils IsSingleBody(tri3s: 13)=0 :S s\n"
            "STLGeoUtils FreeTri3s:1, Output: " + Path("r\\x1b[2J\\x0a\\x7f.stl") + "\n");
}

TEST_F(Cli, UsageErrorsExitTwo) {
  const std::string cube = Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  const std::vector<std::vector<std::string>> cases = {
      {}, {"check"}, {"inspect", cube}, {"check", "--bogus", cube}, {"check", "--report"},
      {"check", "--report", "", cube}, {"check", "--json=maybe", cube}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("stlgeoutils: ", 0), 0u) << run.err;
  }
}

TEST_F(Cli, HelpAndVersion) {
  const ToolRun help = Tool({"check", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--json", "--report", "--merge-positions", "--verbose", "Exit status",
                           "out.1.stl", "binary_big_endian", "v//vn"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const ToolRun top = Tool({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("check"), std::string::npos);
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.out, "stlgeoutils " QSTLGEO_VERSION "\n");
  EXPECT_EQ(version.status, 0);
}

TEST_F(Cli, BundledExamples) {
  const std::string examples = QSTLGEO_SOURCE_DIR "/examples/";
  const ToolRun run = Tool({"check", examples + "cube.stl", examples + "two-cubes.stl",
                        examples + "cube-and-loose-triangle.stl", examples + "cube.obj",
                        examples + "cube.off", examples + "cube.ply"});
  EXPECT_EQ(WithoutTimes(run.out),
            examples + "cube.stl: single body, 12 triangles (T)\n" + examples +
                "two-cubes.stl: not a single body: 2 bodies, 24 triangles, 12 not reached from the "
                "first, largest body 12 (T)\n" +
                examples +
                "cube-and-loose-triangle.stl: not a single body: 2 bodies, 13 triangles, 1 not "
                "reached from the first, largest body 12 (T)\n" +
                examples + "cube.obj: single body, 12 triangles (T)\n" + examples +
                "cube.off: single body, 12 triangles (T)\n" + examples +
                "cube.ply: single body, 12 triangles (T)\n"
                "6 files, 4 single bodies, 2 not single, 0 errors\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace

namespace {

// A plate of objects with known body counts: one, two (two cubes apart in
// one object), one (an unnamed loose triangle).
std::vector<qstlgeo_test::NamedMesh> Plate() {
  return {{"bracket", qstlgeo_test::Cube()},
          {"clips", qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))},
          {"", qstlgeo_test::LooseTriangle()}};
}

// The cube with every triangle on vertices of its own, as glTF writers
// leave meshes split along seams: by indices twelve bodies, by positions one.
qstlgeo_test::Mesh SeamSplitCube() {
  const qstlgeo_test::Mesh cube = qstlgeo_test::Cube();
  qstlgeo_test::Mesh split;
  for (const auto& face : cube.faces) {
    std::vector<std::int32_t> corners;
    for (const std::int32_t v : face) {
      corners.push_back(static_cast<std::int32_t>(split.vertices.size()));
      split.vertices.push_back(cube.vertices[static_cast<std::size_t>(v)]);
    }
    split.faces.push_back(corners);
  }
  return split;
}

TEST_F(Cli, EachObjectOfAFileGetsItsOwnLine) {
  const std::string lines =
      " [object 'bracket']: single body, 12 triangles (T)\n"
      " [object 'clips']: not a single body: 2 bodies, 24 triangles, 12 not reached from the first, largest body 12 (T)\n"
      " [object ID]: single body, 1 triangle (T)\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* unnamed;  // the unnamed object's id
  } cases[] = {
      {"plate.3mf", qstlgeo_test::ThreeMf(Plate()), "3"},
      {"plate.amf", qstlgeo_test::AmfXml(Plate()), "2"},
      {"plate-zip.amf", qstlgeo_test::Zip({{"plate.amf", qstlgeo_test::AmfXml(Plate())}}), "2"},
      {"plate.gltf", qstlgeo_test::Gltf(Plate()), "2"},
      {"plate.glb", qstlgeo_test::Glb(Plate()), "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    const ToolRun run = Tool({"check", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = path + lines.substr(at, end - at + 1);
      const std::size_t id = line.find("ID");
      if (id != std::string::npos) line.replace(id, 2, c.unnamed);
      expected += line;
    }
    EXPECT_EQ(WithoutTimes(run.out), expected);
  }
}

TEST_F(Cli, JsonNamesEachObject) {
  const std::string path = Write("plate.3mf", qstlgeo_test::ThreeMf(Plate()));
  const ToolRun run = Tool({"check", "--json", path});
  EXPECT_EQ(run.status, 1);
  std::vector<nlohmann::json> objects;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]["object"], "bracket");
  EXPECT_EQ(objects[1]["object"], "clips");
  EXPECT_EQ(objects[2]["object"], 3);  // no name: the id
  EXPECT_EQ(objects[1]["bodies"], 2);
  EXPECT_EQ(objects[0]["format"], "3mf");
  EXPECT_EQ(objects[0]["call"], "IsSingleBodyQuick");
  // The single-mesh formats have no "object".
  const ToolRun stl = Tool({"check", "--json", Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()))});
  EXPECT_FALSE(nlohmann::json::parse(stl.out).contains("object"));
}

// glTF meshes split along seams: the file's own indices by default, with a
// hint; positions with --merge-positions.
TEST_F(Cli, MergePositionsSendsEachObjectsPositions) {
  const std::string path = Write("seams.glb", qstlgeo_test::Glb({{"box", SeamSplitCube()}}));
  const ToolRun indexed = Tool({"check", path});
  EXPECT_EQ(indexed.status, 1);
  EXPECT_EQ(WithoutTimes(indexed.out),
            path + " [object 'box']: not a single body: 12 bodies, 12 triangles, 11 not reached from the first, "
                   "largest body 1 (T); vertices repeat positions: --merge-positions would give 1 body\n");
  const ToolRun merged = Tool({"check", "-m", "--json", path});
  EXPECT_EQ(merged.status, 0);
  const nlohmann::json result = nlohmann::json::parse(merged.out);
  EXPECT_EQ(result["call"], "IsSingleBody");
  EXPECT_EQ(result["bodies"], 1);
}

TEST_F(Cli, ReportsSplitAndViewGoPerObject) {
  const std::string path = Write("plate.3mf", qstlgeo_test::ThreeMf(Plate()));
  const ToolRun report = Tool({"check", "--report", Path("left.stl"), path});
  EXPECT_EQ(report.status, 1);
  for (const char* name : {"left.1.stl", "left.2.stl", "left.3.stl"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(Path(name)));
  }
  EXPECT_FALSE(fs::exists(Path("left.stl")));
  EXPECT_NE(report.out.find("[object 'clips']: not a single body: 2 bodies, 24 triangles, 12 not reached from the "
                            "first, largest body 12 (") ,
            std::string::npos);
  EXPECT_NE(report.out.find("; report " + Path("left.2.stl") + "\n"), std::string::npos);

  // A body file of the single-mesh naming in the way is no reason to refuse.
  fs::create_directory(Path("bodies"));
  qstlgeo_test::WriteFile(Path("bodies/plate.body-001.stl"), "in the way");
  const ToolRun split = Tool({"split", path, "-o", Path("bodies")});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, Path("bodies/plate.object-1.body-001.stl") + ": body 1 of " + path +
                           " [object 'bracket'], 12 triangles\n" + Path("bodies/plate.object-2.body-001.stl") +
                           ": body 1 of " + path + " [object 'clips'], 12 triangles\n" +
                           Path("bodies/plate.object-2.body-002.stl") + ": body 2 of " + path +
                           " [object 'clips'], 12 triangles\n" + Path("bodies/plate.object-3.body-001.stl") +
                           ": body 1 of " + path + " [object 3], 1 triangle\n");
  // Each body file is a binary STL of that body alone.
  const ToolRun again = Tool({"check", Path("bodies/plate.object-2.body-002.stl")});
  EXPECT_EQ(WithoutTimes(again.out), Path("bodies/plate.object-2.body-002.stl") + ": single body, 12 triangles (T)\n");

  // A page per object, numbered; OUT itself is not written.
  qstlgeo_test::WriteFile(Path("page.html"), "in the way");
  const ToolRun view = Tool({"view", path, "-o", Path("page.html")});
  EXPECT_EQ(view.status, 0) << view.err;
  EXPECT_NE(view.out.find(Path("page.2.html") + ": " + path + " [object 'clips'], 2 bodies, 24 triangles, "),
            std::string::npos)
      << view.out;
  for (const char* name : {"page.1.html", "page.2.html", "page.3.html"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(qstlgeo_test::ReadFile(Path(name)).value_or("").find("<table id=\"bodies\">"), std::string::npos);
  }
  EXPECT_EQ(qstlgeo_test::ReadFile(Path("page.html")).value_or(""), "in the way");
}

// The numbered report of an object is known only once the file is read:
// it is still never an input, and nothing of that file is written.
TEST_F(Cli, APerObjectReportIsNeverAnInput) {
  const std::string bytes = qstlgeo_test::ThreeMf(Plate());
  const std::string input = Write("p.2.3mf", bytes);
  const ToolRun run = Tool({"check", "--report", Path("p.3mf"), input});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("stlgeoutils: " + input + ": cannot write the report: it is the input file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(qstlgeo_test::ReadFile(input).value_or(""), bytes);
  EXPECT_FALSE(fs::exists(Path("p.1.3mf")));
  EXPECT_FALSE(fs::exists(Path("p.3.3mf")));
}

TEST_F(Cli, ABadFileOfObjectsGivesOneLineAndTheNextIsChecked) {
  const std::string bad = Write("bad.3mf", qstlgeo_test::ThreeMf(Plate()).substr(0, 200));
  const std::string good = Write("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  const ToolRun run = Tool({"check", bad, good});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, ("stlgeoutils: " + bad + ": damaged zip archive").size()),
            "stlgeoutils: " + bad + ": damaged zip archive");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_EQ(WithoutTimes(run.out), good + ": single body, 12 triangles (T)\n2 files, 1 single body, 0 not single, 1 error\n");
}

}  // namespace

namespace {

std::string CubeStl() { return qstlgeo_test::BinaryStl(qstlgeo_test::Cube()); }

// A status once 2 (a file that could not be read) stays 2, whatever comes
// after it; 1 is only ever raised to 2.
TEST_F(Cli, ExitStatusIsTheWorstWhateverTheOrder) {
  const std::string cube = Write("cube.stl", CubeStl());
  const std::string loose = Write("loose.stl", qstlgeo_test::BinaryStl(CubeAndLoose()));
  const std::string bad = Write("bad.obj", "v 0 0 0\nf 1 2 3\n");
  const struct {
    std::vector<std::string> files;
    int status;
  } cases[] = {
      {{bad, loose}, 2},       {{loose, bad}, 2},        {{bad, cube}, 2},
      {{bad, loose, cube}, 2}, {{cube, bad, loose}, 2},  {{cube, loose}, 1},
      {{loose, cube}, 1},      {{Path("missing.stl"), loose}, 2},
  };
  for (const auto& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      std::vector<std::string> args = {"check", "-j", jobs};
      args.insert(args.end(), c.files.begin(), c.files.end());
      SCOPED_TRACE(testing::PrintToString(args));
      EXPECT_EQ(Tool(args).status, c.status);
    }
  }
}

// A path that is not UTF-8 and holds a control byte: each invalid byte a
// lone surrogate, each control byte JSON's own \u escape.
TEST_F(Cli, JsonEscapesControlBytesOfAPathThatIsNotUtf8) {
  const std::string cube = CubeStl();
  const struct {
    std::string name;
    std::string json;  // the name as the JSON path ends
  } cases[] = {
      {"\xFF\x10.stl", "\\udcff\\u0010.stl"},
      {"a\x1F\xE9.stl", "a\\u001f\\udce9.stl"},
      {"\x1B\xC3(\x7F.stl", "\\u001b\\udcc3(\x7F.stl"},
      {"\xC2\x9B\x80\x11.stl", "\xC2\x9B\\udc80\\u0011.stl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const std::string path = Write(c.name, cube);
    const ToolRun run = Tool({"check", "--json", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"path\":\"" + dir_.Path() + "/" + c.json + "\",\"format\":", 0), 0u) << run.out;
  }
}

// C1 control characters act on a terminal as ESC does (U+009B and, in an
// 8-bit locale, the byte 0x9B start a command): paths and object names that
// hold them are quoted with each such byte escaped; other bytes of UTF-8
// sequences that merely fall in 0x80-0x9F are left alone.
TEST_F(Cli, C1ControlCharactersInPathsAndObjectNamesAreEscaped) {
  const std::string cube = CubeStl();
  const struct {
    std::string name;
    std::string shown;  // "" for shown as it is
  } cases[] = {
      {"csi\xC2\x9B" "2J.stl", "'DIR/csi\\xC2\\x9B2J.stl'"},
      {"lone\x9B" "2J.stl", "'DIR/lone\\x9B2J.stl'"},
      {"nel\xC2\x85.stl", "'DIR/nel\\xC2\\x85.stl'"},
      {"euro\xE2\x82\xAC.stl", ""},   // 0x82 is a continuation byte of U+20AC
      {"nbsp\xC2\xA0.stl", ""},        // U+00A0 is no control character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const std::string path = Write(c.name, cube);
    std::string shown = c.shown.empty() ? path : c.shown;
    if (const std::size_t at = shown.find("DIR"); at != std::string::npos) shown.replace(at, 3, dir_.Path());
    EXPECT_EQ(WithoutTimes(Tool({"check", path}).out), shown + ": single body, 12 triangles (T)\n");
    EXPECT_EQ(Tool({"check", path + ".missing"}).err, "stlgeoutils: " + (c.shown.empty() ? path + ".missing" : shown.substr(0, shown.size() - 1) + ".missing'") + ": No such file or directory\n");
  }
  const std::string plate = Write("plate.3mf", qstlgeo_test::ThreeMf({{"a\xC2\x9B" "b", qstlgeo_test::Cube()},
                                                                      {"c\xE2\x82\xAC", qstlgeo_test::Cube()}}));
  EXPECT_EQ(WithoutTimes(Tool({"check", plate}).out),
            plate + " [object 'a\\xC2\\x9Bb']: single body, 12 triangles (T)\n" + plate +
                " [object 'c\xE2\x82\xAC']: single body, 12 triangles (T)\n");
}

// The progress line shows up on a terminal once the run has taken a second:
// the first file, standard input, is held open that long. A file name's own
// escape sequence (here one that sets the terminal's title) reaches the
// terminal only as visible escapes.
TEST_F(Cli, TheProgressLineEscapesFileNames) {
  const std::string evil = Write("title\x1B]2;owned\x07.stl", CubeStl());
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  int feed[2];
  ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    const std::string cube = CubeStl();
    if (write(feed[1], cube.data(), cube.size()) != static_cast<ssize_t>(cube.size())) {
      ADD_FAILURE() << "cannot feed the tool";
    }
    close(feed[1]);
  });
  ToolOptions options;
  options.stdinFd = feed[0];
  options.inChild = [slave] { dup2(slave, STDERR_FILENO); };
  const ToolRun run = RunTool(STLGEOUTILS_TOOL, {"check", "-", evil}, dir_.Path(), options);
  writer.join();
  close(feed[0]);
  close(slave);
  std::string terminal;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, static_cast<std::size_t>(n));
  close(master);
  EXPECT_EQ(run.status, 0) << terminal;
  // "[2/2] 100%, R files/s, 0 errors, ETA 0:00  NAME", after the last file.
  const std::size_t last = terminal.find("[2/2] 100%, ");
  ASSERT_NE(last, std::string::npos) << testing::PrintToString(terminal);
  EXPECT_NE(terminal.find(" 0 errors, ETA 0:00  '" + dir_.Path() + "/title\\x1B]2;owned\\x07.stl'", last),
            std::string::npos)
      << testing::PrintToString(terminal);
  EXPECT_EQ(terminal.find('\x07'), std::string::npos) << testing::PrintToString(terminal);
  EXPECT_EQ(terminal.find("\x1B]"), std::string::npos) << testing::PrintToString(terminal);
}

// A directory that cannot be read is one error line of its own, named by
// its path; the files beside it and after it are still checked. Root reads
// any directory, so as root the tool runs as nobody.
TEST_F(Cli, AnUnreadableSubdirectoryIsReportedAndTheWalkGoesOn) {
  const std::string cube = CubeStl();
  fs::create_directory(Path("bd"));
  for (const char* sub : {"a", "b", "c", "d", "e", "f"}) {
    fs::create_directory(Path("bd/") + sub);
    Write(std::string("bd/") + sub + "/x.stl", cube);
  }
  fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Path("bd/c"), fs::perms::none);
  ToolOptions options;
  options.cwd = dir_.Path();
  if (geteuid() == 0) {
    options.inChild = [] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
    };
  }
  const ToolRun run = RunTool(STLGEOUTILS_TOOL, {"check", "bd"}, dir_.Path(), options);
  fs::permissions(Path("bd/c"), fs::perms::owner_all);
  if (run.status == 77) GTEST_SKIP() << "cannot run the tool as nobody";
  EXPECT_EQ(run.err, "stlgeoutils: bd/c: Permission denied\n");
  std::string expected;
  for (const char* sub : {"a", "b", "d", "e", "f"}) {
    expected += std::string("bd/") + sub + "/x.stl: single body, 12 triangles (T)\n";
  }
  EXPECT_EQ(WithoutTimes(run.out), expected + "6 files, 5 single bodies, 0 not single, 1 error\n");
  EXPECT_EQ(run.status, 2);
}

// Standard input redirected from the very file split (or view) would
// write: "-" is compared by the file behind it, not by a file named "-".
TEST_F(Cli, SplitNeverWritesOverTheFileBehindStandardInput) {
  fs::create_directory(Path("out"));
  const std::string bytes = qstlgeo_test::BinaryStl(CubeAndLoose());
  const std::string behind = Write("out/stdin.body-001.stl", bytes);
  ToolOptions options;
  options.stdinPath = behind;
  const ToolRun run = RunTool(STLGEOUTILS_TOOL, {"split", "--force", "-", "-o", Path("out")}, dir_.Path(), options);
  EXPECT_EQ(run.err, "stlgeoutils: " + behind + ": cannot write: it is an input\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(qstlgeo_test::ReadFile(behind).value_or(""), bytes);
  EXPECT_FALSE(fs::exists(Path("out/stdin.body-002.stl")));
  // view the same way: the page is the file behind standard input.
  const ToolRun view = RunTool(STLGEOUTILS_TOOL, {"view", "--force", "-", "-o", behind}, dir_.Path(), options);
  EXPECT_EQ(view.err, "stlgeoutils: " + behind + ": cannot write: it is an input\n");
  EXPECT_EQ(view.status, 2);
  EXPECT_EQ(qstlgeo_test::ReadFile(behind).value_or(""), bytes);
}

// The output's name is as long as a file name may be (255 bytes) less a
// few; its temporary name beside it must fit too.
TEST_F(Cli, SplitWritesNamesUpToTheLongestAFileMayHave) {
  for (const std::size_t stem : {std::size_t{238}, std::size_t{242}}) {
    SCOPED_TRACE(stem);
    const std::string name(stem, 'x');
    const std::string source = Write("long/" + name + ".stl", CubeStl());
    fs::create_directory(Path("out"));
    const ToolRun run = Tool({"split", source, "-o", Path("out")});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::string body = Path("out/" + name + ".body-001.stl");
    EXPECT_EQ(run.out, body + ": body 1 of " + source + ", 12 triangles\n");
    EXPECT_EQ(qstlgeo_test::ReadFile(body).value_or("").size(), 84u + 50u * 12u);
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("out"))) ++left;
    EXPECT_EQ(left, 1u) << "a temporary file was left behind";
    fs::remove_all(Path("out"));
  }
}

// "-" as the page would only make a file named "-": a usage error.
TEST_F(Cli, ViewRefusesStandardOutputAsThePage) {
  const std::string cube = Write("cube.stl", CubeStl());
  const ToolRun run = Tool({"view", cube, "-o", "-"}, false, dir_.Path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("stlgeoutils: --output: ", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(Path("-")));
}

// The page's script elements hold no markup whatever the file is called:
// "<!--<script>" in a name would otherwise keep the info element open to
// the end of the page. The name is in the JSON alone, not in the title.
TEST_F(Cli, AFileNameCannotBreakThePage) {
  const std::string names[] = {"x<!--<script>.stl", "x<SCRIPT \\<b>&amp;.stl", "line\xE2\x80\xA8sep\xE2\x80\xA9.stl"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string mesh = Write(name, CubeStl());
    const ToolRun run = Tool({"view", mesh, "-o", Path("page.html"), "--force"});
    if (run.status == 2 && run.err.find("no viewer page") != std::string::npos) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = qstlgeo_test::ReadFile(Path("page.html")).value_or("");
    const std::string open = "<script type=\"application/json\" id=\"mesh-info\">";
    const std::size_t start = page.find(open);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = page.find("</script>", start);
    ASSERT_NE(end, std::string::npos);
    const std::string info = page.substr(start + open.size(), end - start - open.size());
    EXPECT_EQ(info.find_first_of("<>&"), std::string::npos) << info.substr(0, 200);
    EXPECT_EQ(info.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(info.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(info)["name"], name);
    EXPECT_EQ(page.substr(page.find("<title>"), page.find("</title>") - page.find("<title>")),
              "<title>stlgeoutils view");
  }
}

// Rendered with every warning on, the man page must give none: a source
// line that starts with '.' is a macro call, and an unknown one drops the
// line without a word in the output.
TEST_F(Cli, TheManPageRendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const std::string warnings = Path("warnings.txt");
  const std::string command = std::string("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l '") +
                              QSTLGEO_SOURCE_DIR "/tools/stlgeoutils.1' >/dev/null 2>'" + warnings + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(qstlgeo_test::ReadFile(warnings).value_or("cannot read the warnings"), "");
}

// The help names every extension the directory walk takes.
TEST_F(Cli, HelpNamesEveryFormatTheWalkTakes) {
  const ToolRun help = Tool({"check", "--help"});
  const std::size_t walk = help.out.find("A directory FILE is walked");
  ASSERT_NE(walk, std::string::npos) << help.out;
  const std::string paragraph = help.out.substr(walk, help.out.find("\n\n", walk) - walk);
  for (const char* ext : {".stl", ".obj", ".off", ".ply", ".3mf", ".amf", ".gltf", ".glb"}) {
    EXPECT_NE(paragraph.find(ext), std::string::npos) << ext << " in: " << paragraph;
  }
}

}  // namespace
