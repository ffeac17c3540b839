// Where the bodies are: `check --bodies` against a union-find of its own
// written here, `split` round trips and its refusals, the `view` page's
// file, and the batch options (directories, -j, the summary line).

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Files.h"
#include "MeshFixtures.h"
#include "ToolRun.h"
#include "readers/MeshReader.h"

namespace {

namespace fs = std::filesystem;
using qstlgeo_test::Mesh;

using qstlgeo_test::ToolOptions;
using qstlgeo_test::ToolRun;

// Long enough for the longest run here (eight checks of a million triangles)
// under a sanitizer; a hang still fails rather than stalls.
constexpr auto kDeadline = std::chrono::seconds(120);

// Tool failures in the two run helpers are recorded with EXPECT, because gtest's ASSERT macros
// need a function returning void and these return the run. A test therefore goes on after a failed
// start, with the failure already on record, and must check status itself before relying on the
// output.
class Bodies : public qstlgeo_test::ScratchDirTest {
 protected:
  // Standard input defaults to /dev/null, so a run that reads it gets end of file at once instead
  // of waiting. Tests of "-" pass a file as input.
  ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "/dev/null") const {
    ToolOptions options;
    options.stdinPath = input;
    options.deadline = kDeadline;
    const ToolRun run = qstlgeo_test::RunTool(STLGEOUTILS_TOOL, args, dir_.Path(), options);
    EXPECT_TRUE(run.started) << "cannot run " << STLGEOUTILS_TOOL;
    // The deadline is counted in milliseconds once stored in the options: 120 seconds is held as
    // 120000, and dividing by 1000 prints 120.
    EXPECT_FALSE(run.killed) << "the tool was still running after "
                             << options.deadline.count() / 1000 << " s";
    return run;
  }

  // The tool on a terminal: `script` gives it one, and copies what the
  // terminal shows (stdout and stderr as they interleave) to our stdout.
  ToolRun OnTerminal(const std::vector<std::string>& args) const {
    // The command becomes one string that a shell splits again. The single quotes keep a path with
    // spaces in one piece, so an argument must not contain a single quote itself.
    std::string command = STLGEOUTILS_TOOL;
    for (const std::string& a : args) command += " '" + a + "'";
    ToolOptions options;
    options.deadline = kDeadline;
    // With -e, script exits with the tool's status rather than its own, which is what lets callers
    // check run.status. -q leaves out script's start and end messages, and /dev/null takes the
    // typescript file it would otherwise write.
    const ToolRun run = qstlgeo_test::RunTool("script", {"-qec", command, "/dev/null"}, dir_.Path(), options);
    EXPECT_TRUE(run.started) << "cannot run script";
    EXPECT_FALSE(run.killed) << "script was still running after its deadline";
    return run;
  }

  // Every file in the directory (the tool's temporary names start with '.').
  std::vector<std::string> Listing(const std::string& dir) const {
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // literal list. Subdirectories appear by name and are not entered.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Parses one JSON value per newline-terminated line. Empty output gives an empty list, a last
// piece without a newline is not parsed, and a line that is not JSON throws, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  }
  return objects;
}

// The oracle: bodies of a triangle list by union-find over edges, written
// from what the table promises and nothing of the tool's. Corners are
// vertex numbers; `merge` first maps equal (snapped) positions to one.
struct Expected {
  std::int64_t triangles = 0;
  // 1-based place in the file, counted over fan triangles with repeats included, so it can exceed
  // the number of distinct triangles before it.
  std::int64_t first = 0;
  std::array<double, 3> min{}, max{};
  double area = 0;
  // Edges carrying one triangle are open, and edges carrying three or more are non-manifold; an
  // edge with exactly two adds to neither.
  std::int64_t open = 0, nonmanifold = 0;
  // Signed sum, negative when the faces wind inwards. It is compared by absolute value, and only
  // for a body with no open and no non-manifold edges.
  double volume = 0;
};

// Each element starts as its own root, and a root is an element that is its own parent. Two
// triangles are in the same body exactly when Find gives the same root for both.
struct UnionFind {
  std::vector<std::size_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Halves the path while walking up: every visited element is re-pointed at its grandparent. For
  // the chain 0, 1, 2, 3 with root 3, Find(0) sets parent[0] to 2, steps to 2, then reaches 3.
  // Roots do not change, only the distance to them.
  std::size_t Find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // Hangs the root of a under the root of b. If both are already in one set this assigns a root to
  // itself, so joining twice does no harm.
  void Join(std::size_t a, std::size_t b) { parent[Find(a)] = Find(b); }
};

// Builds the expected table in passes: number the vertices, fan the faces and drop repeats,
// collect triangles per edge, join across edges, then sum the figures per root. Both out pointers
// must be valid; they receive the mesh-wide edge counts. The result is in rank order, so entry i
// is compared with the tool's body i + 1.
std::vector<Expected> OracleBodies(const Mesh& mesh, bool merge, std::int64_t* openAll, std::int64_t* nmAll) {
  std::vector<int> vertexKey(mesh.vertices.size());
  std::map<std::array<double, 3>, int> byPosition;
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    std::array<double, 3> p = mesh.vertices[v];
    // Coordinates nearer to zero than 1e-9 count as zero, so 1e-10 and 0 give one vertex. The
    // snapping is done on a copy used as the key; boxes, areas and volumes are taken from the
    // coordinates as given.
    for (double& c : p) c = std::fabs(c) < 1e-9 ? 0.0 : c;
    // The map's size is read before the insertion, so a third distinct position gets key 2. For a
    // position already present emplace inserts nothing and returns the old entry, whose key is
    // reused. Without merging, the vertex number is its own key.
    vertexKey[v] = merge ? byPosition.emplace(p, static_cast<int>(byPosition.size())).first->second
                         : static_cast<int>(v);
  }
  // Triangles of the fans, repeats (same key triple) dropped at their first.
  std::vector<std::array<int, 3>> tris;  // vertex numbers, corner order as given
  std::vector<std::int64_t> firstAt;     // 1-based position in the file
  std::map<std::array<int, 3>, std::size_t> seen;
  std::int64_t position = 0;
  for (const auto& f : mesh.faces) {
    // A face is fanned from its first corner: corners 0, 1, 2, 3 give triangles (0, 1, 2) and (0,
    // 2, 3). Writing the test as i + 1 < size avoids an unsigned wrap on an empty face, and a face
    // with fewer than three corners gives no triangle.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
      // Counted before the repeat test, so dropped triangles still take a place. For triangles A,
      // A, B, the entry for B gets position 3 although its index in tris is 1.
      ++position;
      const std::array<int, 3> t = {f[0], f[i], f[i + 1]};
      std::array<int, 3> key = {vertexKey[static_cast<std::size_t>(t[0])], vertexKey[static_cast<std::size_t>(t[1])],
                                vertexKey[static_cast<std::size_t>(t[2])]};
      // Sorting makes the key independent of corner order, so a triangle repeated with rotated or
      // reversed corners is still a repeat. The unsorted t is what gets stored, because the sign
      // of the volume depends on its winding.
      std::sort(key.begin(), key.end());
      // Only the first occurrence inserts, so tris and firstAt grow together and stay parallel, in
      // file order.
      if (seen.emplace(key, tris.size()).second) {
        tris.push_back(t);
        firstAt.push_back(position);
      }
    }
  }
  // Maps each undirected edge, as a pair of vertex keys with the smaller first, to the distinct
  // triangles that use it.
  std::map<std::pair<int, int>, std::vector<std::size_t>> edges;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      int a = vertexKey[static_cast<std::size_t>(tris[t][static_cast<std::size_t>(k)])];
      int b = vertexKey[static_cast<std::size_t>(tris[t][static_cast<std::size_t>((k + 1) % 3)])];
      // Neighbouring triangles usually run along a shared edge in opposite directions; ordering
      // the ends makes (4, 2) and (2, 4) the same entry.
      if (a > b) std::swap(a, b);
      auto& on = edges[{a, b}];
      // A triangle with two equal keys, such as (5, 5, 7), meets edge (5, 7) twice and must count
      // once there. Looking at the last entry is enough, since triangles are visited in ascending
      // order.
      if (on.empty() || on.back() != t) on.push_back(t);
    }
  }
  UnionFind uf(tris.size());
  for (const auto& [key, on] : edges) {
    // Every further triangle is joined to the edge's first one, whatever their number, so three
    // triangles on an edge end up in one body. Triangles that share just a corner have no common
    // edge entry and are not joined.
    for (std::size_t i = 1; i < on.size(); ++i) uf.Join(on[0], on[i]);
  }
  std::map<std::size_t, Expected> byRoot;
  std::map<std::size_t, std::array<double, 3>> origin;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    // The reference stays valid while other bodies are added, because inserting into a std::map
    // does not move its elements.
    Expected& e = byRoot[uf.Find(t)];
    std::array<std::array<double, 3>, 3> p;
    for (std::size_t k = 0; k < 3; ++k) p[k] = mesh.vertices[static_cast<std::size_t>(tris[t][k])];
    // True for the first triangle met of each body. As tris is in file order, its position is the
    // body's smallest. The box must start from a real corner: left at zero, a body spanning 3 to 4
    // would get a minimum of 0.
    if (e.triangles++ == 0) {
      e.first = firstAt[t];
      e.min = e.max = p[0];
      origin[uf.Find(t)] = p[0];
    }
    // Volume is summed relative to the body's first corner. A closed surface has the same volume
    // from any reference point, and a near one avoids losing digits to cancellation when the body
    // lies far from zero.
    const auto& o = origin[uf.Find(t)];
    for (auto& c : p) {
      for (std::size_t a = 0; a < 3; ++a) {
        // The box is widened before the origin is subtracted from the same coordinate; the other
        // way round it would hold relative positions.
        e.min[a] = std::min(e.min[a], c[a]);
        e.max[a] = std::max(e.max[a], c[a]);
        c[a] -= o[a];
      }
    }
    const std::array<double, 3> u = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const std::array<double, 3> v = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const std::array<double, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Half the length of the cross product of two sides. For sides (1, 0, 0) and (0, 1, 0), n is
    // (0, 0, 1) and the area 0.5.
    e.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Adds the signed volume of the tetrahedron between the reference point and the triangle, a
    // sixth of the determinant of its corners. Parts outside the body cancel between triangles
    // that face opposite ways, but only when the surface is closed.
    e.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6.0;
  }
  *openAll = *nmAll = 0;
  for (const auto& [key, on] : edges) {
    // All triangles on an edge were joined above, so the first one's root names the body for the
    // whole edge. Each edge thus counts for one body, and the mesh totals are the sums over the
    // bodies.
    Expected& e = byRoot[uf.Find(on[0])];
    if (on.size() == 1) ++e.open, ++*openAll;
    if (on.size() >= 3) ++e.nonmanifold, ++*nmAll;
  }
  std::vector<Expected> list;
  for (auto& [root, e] : byRoot) list.push_back(e);
  // Rank order: more triangles first, then the earlier first position. No two bodies share a first
  // position, so ties are always settled and the arbitrary order of the roots in the map cannot
  // show.
  std::sort(list.begin(), list.end(), [](const Expected& a, const Expected& b) {
    return a.triangles != b.triangles ? a.triangles > b.triangles : a.first < b.first;
  });
  return list;
}

// Three triangles on one edge: the fin joins the cube here, where pairing
// edges would not.
Mesh CubeWithFin() {
  Mesh m = qstlgeo_test::Cube();
  m.vertices.push_back({0.5, -1.0, 0.0});
  // The new vertex must be pushed first, since its index is taken as the last one. The fin hangs
  // on edge 0-1, which already carries two cube triangles, and its other two sides are open.
  m.faces.push_back({0, 1, static_cast<std::int32_t>(m.vertices.size() - 1)});
  return m;
}

// The faces in a fixed shuffled order, with some repeated: first positions
// are then not triangle ids.
Mesh ShuffledWithRepeats(Mesh m) {
  std::vector<std::vector<std::int32_t>> faces;
  const std::size_t n = m.faces.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Stepping by 7 visits every face exactly once as long as the face count is not a multiple of
    // 7. With 44 faces the order begins 3, 10, 17; with 14, steps 0 and 2 would both pick face 3
    // and others would be lost.
    faces.push_back(m.faces[(i * 7 + 3) % n]);
    // Repeats the face just written at steps 2, 7, 12 and so on, so with triangle faces positions
    // 3 and 4 of the file hold the same triangle.
    if (i % 5 == 2) faces.push_back(faces.back());
  }
  m.faces = faces;
  return m;
}

// Compares one JSON object with the oracle, body by body in rank order. A failed ASSERT leaves
// this helper only, so the calling test continues with its next mesh.
void ExpectTableMatches(const nlohmann::json& object, const std::vector<Expected>& expected, std::int64_t open,
                        std::int64_t nonmanifold, const std::string& name) {
  SCOPED_TRACE(name);
  // Has to stop here if the key is absent: operator[] on a const JSON object requires the key to
  // exist.
  ASSERT_TRUE(object.contains("body_list")) << object.dump();
  const nlohmann::json& list = object["body_list"];
  // Equal sizes are required before the loop, which indexes the tool's list by the oracle's count.
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(object["bodies"], expected.size());
  EXPECT_EQ(object["open_edges"], open);
  EXPECT_EQ(object["nonmanifold_edges"], nonmanifold);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("body " + std::to_string(i + 1));
    const Expected& e = expected[i];
    const nlohmann::json& b = list[i];
    EXPECT_EQ(b["triangles"], e.triangles);
    EXPECT_EQ(b["first_triangle"], e.first);
    for (std::size_t a = 0; a < 3; ++a) {
      EXPECT_NEAR(b["bbox"][0][a].get<double>(), e.min[a], 1e-6);
      EXPECT_NEAR(b["bbox"][1][a].get<double>(), e.max[a], 1e-6);
    }
    // The tolerance is relative for large bodies and absolute below 1: an area of 1000 may differ
    // by 0.001, an area of 0.5 by 0.000001.
    EXPECT_NEAR(b["area"].get<double>(), e.area, 1e-6 * std::max(1.0, e.area));
    EXPECT_EQ(b["open_edges"], e.open);
    EXPECT_EQ(b["nonmanifold_edges"], e.nonmanifold);
    if (e.open == 0 && e.nonmanifold == 0) {
      EXPECT_NEAR(b["volume"].get<double>(), std::fabs(e.volume), 1e-6 * std::max(1.0, std::fabs(e.volume)));
    } else {
      // The volume of a body with open or non-manifold edges must be reported as null, not as a
      // number.
      EXPECT_TRUE(b["volume"].is_null());
    }
  }
}

TEST_F(Bodies, TableAgreesWithAUnionFindOnEveryFormat) {
  const Mesh loose = qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::LooseTriangle());
  struct Case {
    std::string name;
    Mesh mesh;
  };
  const std::vector<Case> cases = {
      {"cube", qstlgeo_test::Cube()},
      {"cube-and-loose", loose},
      // The small body first: ranks follow size, not file order.
      {"loose-then-cubes", qstlgeo_test::Append(qstlgeo_test::Append(qstlgeo_test::LooseTriangle(-3), qstlgeo_test::Cube()),
                                            qstlgeo_test::Cube(2))},
      {"equal-bodies", qstlgeo_test::Append(qstlgeo_test::Append(qstlgeo_test::Cube(4), qstlgeo_test::Cube()), qstlgeo_test::Cube(2))},
      {"grids", qstlgeo_test::Append(qstlgeo_test::GridMesh(3, 5), qstlgeo_test::GridMesh(6, 2, 10))},
      {"fin", CubeWithFin()},
      {"shuffled-repeats", ShuffledWithRepeats(qstlgeo_test::Append(qstlgeo_test::GridMesh(4, 4), qstlgeo_test::Cube(9)))},
      {"quads", qstlgeo_test::Append(qstlgeo_test::Quads(), qstlgeo_test::Cube(3))},
      // Thousands of triangles, repeats all over: many batches of the first
      // positions' bookkeeping, with and without repeats in them.
      {"many-batches", qstlgeo_test::Append(ShuffledWithRepeats(qstlgeo_test::GridMesh(30, 40)), qstlgeo_test::GridMesh(20, 30, 50))},
  };
  for (const Case& c : cases) {
    std::int64_t open = 0, nm = 0;
    // STL stores corner positions and no shared vertex numbers, so both STL encodings are held to
    // the oracle that merges equal positions.
    const std::vector<Expected> merged = OracleBodies(c.mesh, true, &open, &nm);
    for (const auto& [ext, bytes] : std::vector<std::pair<std::string, std::string>>{
             {".stl", qstlgeo_test::BinaryStl(c.mesh)}, {".ascii.stl", qstlgeo_test::AsciiStl(c.mesh)}}) {
      const ToolRun run = Tool({"check", "--bodies", "--json", Write(c.name + ext, bytes)});
      // Status 0 is a single body and 1 is more than one, both with a full table. A higher status
      // means an error, and stopping there shows the tool's message instead of a JSON parse
      // failure.
      ASSERT_LE(run.status, 1) << run.err;
      ExpectTableMatches(nlohmann::json::parse(run.out), merged, open, nm, c.name + ext);
    }
    // Indexed formats keep the file's vertices apart unless asked.
    std::int64_t iopen = 0, inm = 0;
    // Joined by the file's own vertex numbers, so equal positions under different numbers stay
    // apart and the counts may differ from the merged ones.
    const std::vector<Expected> indexed = OracleBodies(c.mesh, false, &iopen, &inm);
    const std::string obj = Write(c.name + ".obj", qstlgeo_test::Obj(c.mesh));
    ToolRun run = Tool({"check", "--bodies", "--json", obj});
    ASSERT_LE(run.status, 1) << run.err;
    ExpectTableMatches(nlohmann::json::parse(run.out), indexed, iopen, inm, c.name + ".obj");
    // With the option, the indexed file must give the same table as the STL files, so the merged
    // oracle is used again.
    run = Tool({"check", "--bodies", "--json", "--merge-positions",
                Write(c.name + ".ply", qstlgeo_test::Ply(c.mesh, qstlgeo_test::PlyEncoding::Little))});
    ASSERT_LE(run.status, 1) << run.err;
    ExpectTableMatches(nlohmann::json::parse(run.out), merged, open, nm, c.name + ".ply -m");
  }
}

TEST_F(Bodies, TheBundledExamplesAgreeWithAUnionFind) {
  const std::string examples = QSTLGEO_SOURCE_DIR "/examples/";
  const std::map<std::string, Mesh> meshes = {
      {"cube.stl", qstlgeo_test::Cube()},
      {"two-cubes.stl", qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))},
      {"cube-and-loose-triangle.stl", qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::LooseTriangle())},
  };
  // The fixtures must list their triangles in the same order as the bundled files, because
  // first_triangle is compared along with the shapes.
  for (const auto& [name, mesh] : meshes) {
    std::int64_t open = 0, nm = 0;
    const std::vector<Expected> expected = OracleBodies(mesh, true, &open, &nm);
    const ToolRun run = Tool({"check", "--bodies", "--json", examples + name});
    ASSERT_LE(run.status, 1) << run.err;
    ExpectTableMatches(nlohmann::json::parse(run.out), expected, open, nm, name);
  }
}

// Real multi-body meshes: the sample models of a Debian package that the
// test set-up installs. The readers give the oracle its mesh; the union-find
// and the figures are the test's own.
TEST_F(Bodies, DebianSampleMeshesAgreeWithAUnionFind) {
  const fs::path models = "/usr/share/assimp/models";
  ASSERT_TRUE(fs::is_directory(models)) << "run scripts/setup.sh test (assimp-testmodels)";
  std::size_t compared = 0, multiBody = 0;
  for (const char* dir : {"STL", "OBJ", "OFF", "PLY"}) {
    for (const auto& entry : fs::directory_iterator(models / dir)) {
      const std::string path = entry.path().string();
      stlgeo::MeshData data;
      try {
        data = stlgeo::ReadMeshFile(path);
      } catch (const stlgeo::ReadError&) {
        // Only the reader's own refusal skips an entry; another exception type would fail the
        // test.
        continue;  // the samples of what a reader must refuse
      }
      Mesh mesh;
      // An indexed mesh is flat arrays of three coordinates per vertex and three indices per
      // triangle. Its vertex numbers are kept, since the oracle then joins by them.
      if (data.Indexed()) {
        for (std::size_t v = 0; v < data.positions.size(); v += 3) {
          mesh.vertices.push_back({data.positions[v], data.positions[v + 1], data.positions[v + 2]});
        }
        for (std::size_t t = 0; t < data.indices.size(); t += 3) {
          mesh.faces.push_back({data.indices[t], data.indices[t + 1], data.indices[t + 2]});
        }
      } else {
        for (std::size_t c = 0; c < data.soup.size(); c += 3) {
          mesh.vertices.push_back({data.soup[c], data.soup[c + 1], data.soup[c + 2]});
        }
        // A soup holds nine coordinates per triangle and every corner becomes a vertex of its own:
        // triangle 2 uses vertices 6, 7 and 8. Sharing comes only from merging positions, hence
        // the negated Indexed() in the oracle call.
        for (std::int32_t t = 0; t < static_cast<std::int32_t>(data.soup.size() / 9); ++t) {
          mesh.faces.push_back({3 * t, 3 * t + 1, 3 * t + 2});
        }
      }
      std::int64_t open = 0, nm = 0;
      const std::vector<Expected> expected = OracleBodies(mesh, !data.Indexed(), &open, &nm);
      const ToolRun run = Tool({"check", "--bodies", "--json", path});
      ASSERT_LE(run.status, 1) << path << ": " << run.err;
      ExpectTableMatches(nlohmann::json::parse(run.out), expected, open, nm, path);
      ++compared;
      if (expected.size() > 1) ++multiBody;
    }
  }
  // Skipped files make no failure, so these floors keep the test from passing when the readers
  // refuse nearly everything or the samples hold hardly any mesh with several bodies.
  EXPECT_GE(compared, 20u);
  EXPECT_GE(multiBody, 8u);
}

TEST_F(Bodies, TextTableHasALinePerBodyAndTheNonManifoldHint) {
  // The loose triangle comes first in the file but ranks second. A search from triangle 1 reaches
  // only itself, which gives the 12 not reached out of 13.
  const std::string cubes = Write("cubes.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(
                                                   qstlgeo_test::LooseTriangle(), qstlgeo_test::Cube())));
  ToolRun run = Tool({"check", "--bodies", cubes});
  EXPECT_EQ(run.status, 1);
  // Matches timings such as " (0.12 ms)" or " (1.50 s)", which differ between runs and are removed
  // before comparing text.
  const std::regex times(R"( \(\d+\.\d\d m?s\))");
  EXPECT_EQ(std::regex_replace(run.out, times, ""),
            cubes + ": not a single body: 2 bodies, 13 triangles, 12 not reached from the first, largest body 12\n"
                    "  body 1: 12 triangles from triangle 2, box (0, 0, 0) to (1, 1, 1), area 6, volume 1, "
                    "0 open edges, 0 non-manifold edges\n"
                    "  body 2: 1 triangle from triangle 1, box (3, 0, 0) to (4, 1, 0), area 0.5, open, "
                    "3 open edges, 0 non-manifold edges\n");
  // Without --bodies: the line alone, with the hint only where an edge
  // carries three triangles.
  const std::string fin = Write("fin.stl", qstlgeo_test::BinaryStl(CubeWithFin()));
  // Two files also bring the closing summary line, which the single-file run above does not print.
  run = Tool({"check", fin, cubes});
  EXPECT_EQ(std::regex_replace(run.out, times, ""),
            fin + ": single body, 13 triangles; 1 non-manifold edge joins all their triangles, where edge "
                  "pairing would not\n" +
                cubes + ": not a single body: 2 bodies, 13 triangles, 12 not reached from the first, largest "
                        "body 12\n2 files, 1 single body, 1 not single, 0 errors\n");
}

// Each face with vertices of its own: the file's indices make one body per
// face, positions make one per cube.
Mesh FacesApart(const Mesh& m) {
  Mesh out;
  for (const auto& f : m.faces) {
    std::vector<std::int32_t> face;
    for (const std::int32_t v : f) {
      // The index is read before the vertex is pushed, so it is the new vertex's own. Two quads
      // become corners 0 to 3 and 4 to 7, even where they touch.
      face.push_back(static_cast<std::int32_t>(out.vertices.size()));
      out.vertices.push_back(m.vertices[static_cast<std::size_t>(v)]);
    }
    out.faces.push_back(face);
  }
  return out;
}

TEST_F(Bodies, IndexedMeshesHintAtMergePositionsWhenItWouldChangeTheCount) {
  const struct {
    const char* name;
    Mesh mesh;
    const char* hint;  // nullptr: none
  } cases[] = {
      {"shared.obj", qstlgeo_test::Cube(), nullptr},
      {"faces-apart.obj", FacesApart(qstlgeo_test::Quads()), "1 body"},
      {"two-apart.obj", FacesApart(qstlgeo_test::Append(qstlgeo_test::Quads(), qstlgeo_test::Cube(2))), "2 bodies"},
      // Two triangles that share a corner position, and no edge: merging
      // joins no triangles, so no hint.
      {"loose-apart.obj", FacesApart(qstlgeo_test::Append(qstlgeo_test::LooseTriangle(), qstlgeo_test::LooseTriangle(4))),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, qstlgeo_test::Obj(c.mesh));
    const std::string line = Tool({"check", path}).out;
    const std::string hint = "; vertices repeat positions: --merge-positions would give ";
    if (c.hint == nullptr) {
      EXPECT_EQ(line.find(hint), std::string::npos) << line;
      continue;
    }
    // The newline in the searched text pins the hint to the end of the line, so nothing may follow
    // the count.
    EXPECT_NE(line.find(hint + c.hint + "\n"), std::string::npos) << line;
    // The hint is what the option then gives.
    const nlohmann::json merged = nlohmann::json::parse(Tool({"check", "--json", "-m", path}).out);
    // Rebuilds the hint's wording from the merged count, singular for 1, so the promised number is
    // checked against a real run with the option.
    EXPECT_EQ(std::to_string(merged["bodies"].get<int>()) + (merged["bodies"] == 1 ? " body" : " bodies"), c.hint);
  }
}

TEST_F(Bodies, SplitRoundTrips) {
  const Mesh mesh = ShuffledWithRepeats(qstlgeo_test::Append(
      qstlgeo_test::Append(qstlgeo_test::GridMesh(4, 4), qstlgeo_test::Cube(9)), qstlgeo_test::LooseTriangle(20)));
  const std::string source = Write("in/parts.stl", qstlgeo_test::BinaryStl(mesh));
  // The table of the unsplit file is the reference for everything below: rank i + 1 in the table
  // must be the body written as output i + 1.
  const nlohmann::json table = nlohmann::json::parse(Tool({"check", "--bodies", "--json", source}).out);
  const std::string out = Path("out");
  ToolRun run = Tool({"split", "--json", source, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> written = JsonLines(run.out);
  ASSERT_EQ(written.size(), table["body_list"].size());
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const nlohmann::json& w = written[i];
    char name[64];
    // Ranks are padded to three digits, so the first body is expected at "/parts.body-001.stl".
    std::snprintf(name, sizeof name, "/parts.body-%03zu.stl", i + 1);
    EXPECT_EQ(w["path"], out + name);
    EXPECT_EQ(w["source"], source);
    EXPECT_EQ(w["rank"], i + 1);
    EXPECT_EQ(w["triangles"], table["body_list"][i]["triangles"]);
    sum += w["triangles"].get<std::int64_t>();
    // Each file is one body, and the same body: its figures again.
    const ToolRun check = Tool({"check", "--bodies", "--json", w["path"].get<std::string>()});
    // Status 0 confirms that the written file is a single body.
    EXPECT_EQ(check.status, 0) << check.out;
    const nlohmann::json again = nlohmann::json::parse(check.out);
    // The source contains repeated triangles; the bodies are written without them, so each count
    // must match the distinct triangles of its own file.
    EXPECT_EQ(again["distinct_triangles"], w["triangles"]);
    EXPECT_EQ(again["body_list"][0]["bbox"], table["body_list"][i]["bbox"]);
    EXPECT_EQ(again["body_list"][0]["open_edges"], table["body_list"][i]["open_edges"]);
  }
  EXPECT_EQ(sum, table["distinct_triangles"]);
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"parts.body-001.stl", "parts.body-002.stl",
                                                    "parts.body-003.stl"}));

  // Dropped bodies: the counts add up to the distinct triangles less theirs.
  const std::string small = Path("small");
  // The threshold sits just above the cube's 12 triangles: the cube and the loose triangle are
  // dropped and the 32-triangle grid remains.
  run = Tool({"split", "--json", "--min-triangles", "13", source, "-o", small});
  ASSERT_EQ(run.status, 0) << run.err;
  sum = 0;
  for (const nlohmann::json& w : JsonLines(run.out)) sum += w["triangles"].get<std::int64_t>();
  std::int64_t kept = 0;
  for (const nlohmann::json& b : table["body_list"]) {
    // The limit is inclusive: a body with exactly the given number of triangles is kept.
    if (b["triangles"].get<std::int64_t>() >= 13) kept += b["triangles"].get<std::int64_t>();
  }
  EXPECT_EQ(sum, kept);
  EXPECT_EQ(Listing(small), (std::vector<std::string>{"parts.body-001.stl"}));
  // Standard input has the stem "stdin".
  run = Tool({"split", "-", "-o", Path("piped")}, source);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listing(Path("piped")), (std::vector<std::string>{"stdin.body-001.stl", "stdin.body-002.stl",
                                                              "stdin.body-003.stl"}));
  run = Tool({"split", "--largest", source, "-o", Path("largest")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Path("largest") + "/parts.body-001.stl: body 1 of " + source + ", 32 triangles\n");
  EXPECT_EQ(Listing(Path("largest")), (std::vector<std::string>{"parts.body-001.stl"}));
}

TEST_F(Bodies, SplitRefusesToWriteOverFiles) {
  const std::string a = Write("d/a.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))));
  // An input that is also the name of a's first body: refused, force or not.
  const std::string bytes = qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(2, 2));
  const std::string b = Write("d/a.body-001.stl", bytes);
  for (const bool force : {false, true}) {
    std::vector<std::string> args = {"split", a, b, "-o", Path("d")};
    if (force) args.push_back("--force");
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("stlgeoutils: " + b + ": cannot write: it is an input"), std::string::npos) << run.err;
    // If the file were gone, value_or gives an empty string, which differs from the mesh bytes and
    // fails the comparison.
    EXPECT_EQ(qstlgeo_test::ReadFile(b).value_or(""), bytes);
  }
  // An existing output only with --force; no temporary file is left.
  const std::string out = Path("out");
  ASSERT_EQ(Tool({"split", a, "-o", out}).status, 0);
  // The second output is replaced by a marker. The refusal names the first file, and the marker
  // surviving shows that the second was not touched either.
  qstlgeo_test::WriteFile(out + "/a.body-002.stl", "keep");
  ToolRun run = Tool({"split", a, "-o", out});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("a.body-001.stl: cannot write: exists (--force replaces it)"), std::string::npos) << run.err;
  EXPECT_EQ(qstlgeo_test::ReadFile(out + "/a.body-002.stl").value_or(""), "keep");
  run = Tool({"split", a, "-o", out, "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Only a readable single body gives status 0, so the marker text must have been replaced by the
  // mesh.
  EXPECT_EQ(Tool({"check", out + "/a.body-002.stl"}).status, 0);
  // Names starting with a dot are listed too, so a leftover temporary file would break this
  // equality.
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.body-001.stl", "a.body-002.stl"}));
  // A directory that cannot be written: exit 2, nothing left behind.
  fs::create_directories(Path("ro"));
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop a privileged user such as root, for whom the refusal could not
  // happen; the case is then skipped.
  if (access(Path("ro").c_str(), W_OK) != 0) {
    run = Tool({"split", a, "-o", Path("ro")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Listing(Path("ro")).empty());
  }
  // Entries cannot be deleted from a directory without write permission, so it is given back. The
  // checks above use EXPECT, which means this line is reached even when they fail.
  fs::permissions(Path("ro"), fs::perms::owner_all);
}

TEST_F(Bodies, ViewWritesOneSelfContainedPage) {
  const std::string mesh = Write("two.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))));
  const std::string page = Path("two.html");
  ToolRun run = Tool({"view", mesh, "-o", page});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with start position 0 can match only at the beginning, making this a prefix test; the
  // rest of the line is left open.
  EXPECT_EQ(run.out.rfind(page + ": " + mesh + ", 2 bodies, 24 triangles, ", 0), 0u) << run.out;
  const std::string html = qstlgeo_test::ReadFile(page).value_or("");
  EXPECT_NE(html.find("<table id=\"bodies\">"), std::string::npos);
  // Nothing is fetched: no script or style from elsewhere.
  EXPECT_EQ(html.find("<script src"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("@@"), std::string::npos) << "a placeholder left unfilled";
  run = Tool({"view", mesh, "-o", page});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "stlgeoutils: " + page + ": cannot write: exists (--force replaces it)\n");
  EXPECT_EQ(Tool({"view", mesh, "-o", page, "--force"}).status, 0);
  // --force allows replacing an existing output, but an input stays protected even then.
  run = Tool({"view", mesh, "-o", mesh, "--force"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "stlgeoutils: " + mesh + ": cannot write: it is an input\n");
}

TEST_F(Bodies, DirectoriesAreWalkedAndParallelChecksKeepTheOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    // Indices 0, 3, 6 and 9 hold two cubes and the other eight a single grid. With the OBJ cube
    // added later, that makes 13 files, 9 single and 4 not.
    const Mesh m = i % 3 == 0 ? qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2)) : qstlgeo_test::GridMesh(2 + i, 3);
    const std::string sub = i % 2 == 0 ? "tree/" : "tree/deeper/";
    // Odd indices go one level deeper, and 1, 5 and 9 among them get an upper-case extension, so
    // both the descent and the case of the extension are tested. Numbering from 10 keeps every
    // name at two digits.
    expected.push_back(Write(sub + "m" + std::to_string(10 + i) + (i % 4 == 1 ? ".STL" : ".stl"),
                             qstlgeo_test::BinaryStl(m)));
  }
  Write("tree/notes.txt", "not a mesh");
  Write("tree/deeper/cube.obj", qstlgeo_test::Obj(qstlgeo_test::Cube()));
  expected.push_back(Path("tree/deeper/cube.obj"));
  // Results are expected in the order of the full path strings, so everything under tree/deeper/
  // comes before tree/m10.stl.
  std::sort(expected.begin(), expected.end());
  const std::regex times(R"( \(\d+\.\d\d m?s\))");
  const ToolRun one = Tool({"check", Path("tree")});
  EXPECT_EQ(one.status, 1) << one.err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = one.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(one.out.substr(start, end - start));
  }
  // One line per mesh plus the summary; notes.txt must not add a line.
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i] + ": ", 0), 0u) << lines[i];
  EXPECT_EQ(lines.back(), "13 files, 9 single bodies, 4 not single, 0 errors");
  const ToolRun many = Tool({"check", "-j", "4", "--bodies", Path("tree"), Path("missing.stl")});
  // The tree alone gives status 1; the missing file raises it to 2, while the other files are
  // still checked and printed.
  EXPECT_EQ(many.status, 2);
  EXPECT_EQ(many.err, "stlgeoutils: " + Path("missing.stl") + ": No such file or directory\n");
  const ToolRun serial = Tool({"check", "--bodies", Path("tree"), Path("missing.stl")});
  // Four jobs may finish in any order, yet apart from the timings the output must equal that of
  // the run without -j.
  EXPECT_EQ(std::regex_replace(many.out, times, ""), std::regex_replace(serial.out, times, ""));
}

TEST_F(Bodies, ALongRunOnATerminalShowsProgressThatTheResultsClear) {
  // 1M triangles checked forty times: a run of seconds (well past the
  // second after which progress shows, on any machine this builds on) from
  // one file on disk.
  const std::string big = Write("big.stl", qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(500, 1000)));
  std::vector<std::string> args = {"check"};
  // The same path forty times is forty separate checks, so the total in the progress counter is 40
  // from a single file on disk.
  args.insert(args.end(), 40, big);
  const ToolRun piped = Tool(args);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "") << "no progress when stderr is no terminal";
  const ToolRun tty = OnTerminal(args);
  ASSERT_EQ(tty.status, 0) << tty.out;
  // The progress line: "[i/40] FILE" after a carriage return and erase to
  // the end of the line, erased again before the result line.
  const std::regex progress(R"(\r\x1b\[K\[[0-9]+/40\] [^\r]*\r\x1b\[K)");
  EXPECT_TRUE(std::regex_search(tty.out, progress)) << tty.out;
  // Once the progress text is gone, the remaining carriage returns are removed as well, because a
  // terminal turns each newline into a carriage return and newline.
  const std::string shown = std::regex_replace(std::regex_replace(tty.out, progress, ""), std::regex(R"(\r)"), "");
  const std::regex times(R"( \(\d+\.\d\d m?s\))");
  // What stays visible on the terminal must be the piped output, so progress leaves no trace among
  // the results.
  EXPECT_EQ(std::regex_replace(shown, times, ""), std::regex_replace(piped.out, times, ""));
}

}  // namespace
