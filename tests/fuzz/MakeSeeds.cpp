// Writes the seed corpora of the fuzz targets: one directory per target
// under the directory given, one small file per seed. The seeds are the
// meshes whose answers the merging rules decide (shared edge, shared corner
// only, repeated and degenerate triangles, snapping, NaN and infinite
// corners, a cube, a book, the report's worked example) and each kind of
// refused call, so that fuzzing starts from every branch that matters. The
// reader targets start from a good file of every format and the malformed
// files of the tool's tests (those small enough to mutate quickly).
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "Shapes.h"
#include "TestMeshes.h"

using qstlgeo_test::EncodeIndexed;
using qstlgeo_test::EncodeSoup;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Palette bytes of FuzzInput.h.
enum : std::uint8_t {
  k0 = 0, k1 = 1, k2 = 2, kM1 = 3, kHalf = 4, k3 = 5, kMinus0 = 6, kTiny = 7, kMinusTiny = 8,
  kBound = 9, kUlp1 = 12, kInf = 20, kMinusInf = 21, kNaN = 22, kMinusNaN = 23, kNaNPayload = 24,
  k1e76 = 26, k10 = 28,
};

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct SoupSeed {
  const char* name;
  Bytes points;   // 3 palette bytes per point
  Bytes corners;  // point numbers, 3 per triangle
};

// Small node indices (or point numbers) as the bytes that encode them.
Bytes AsBytes(const qstlgeo_test::Indexed& indices) {
  Bytes bytes;
  for (std::int32_t i : indices) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

// The unit cube's corners as palette bytes (its coordinates are 0 and 1).
Bytes CubePoints() {
  Bytes points;
  for (const auto& corner : qstlgeo_test::kCubeCorners) {
    for (int c : corner) points.push_back(c == 0 ? k0 : k1);
  }
  return points;
}

std::vector<SoupSeed> SoupSeeds() {
  const Bytes cubePoints = CubePoints();
  const Bytes cubeFaces = AsBytes(qstlgeo_test::CubeIndexed());
  const Bytes triangle = {k0, k0, k0, k1, k0, k0, k0, k1, k0};
  Bytes cubeAndLoose = cubePoints;
  cubeAndLoose.insert(cubeAndLoose.end(), {k3, k3, k3, k10, k3, k3, k3, k10, k3});
  Bytes cubeAndLooseFaces = cubeFaces;
  cubeAndLooseFaces.insert(cubeAndLooseFaces.end(), {8, 9, 10});
  return {
      {"one-triangle", triangle, {0, 1, 2}},
      {"shared-edge", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k1, k1, k0}, {0, 1, 2, 1, 3, 2}},
      {"shared-corner-only", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k2, k0, k0, k2, k1, k0},
       {0, 1, 2, 1, 3, 4}},
      {"apart", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k3, k0, k0, k3, k1, k0, k2, k1, k0},
       {0, 1, 2, 3, 4, 5}},
      {"repeated-other-winding", triangle, {0, 1, 2, 2, 1, 0, 1, 2, 0}},
      {"two-equal-corners", triangle, {0, 0, 1, 0, 1, 1, 0, 1, 2}},
      {"three-equal-corners", triangle, {0, 0, 0, 0, 1, 2}},
      {"book", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k0, kM1, k0, k0, k0, k1, k0, k0, kM1},
       {0, 1, 2, 1, 0, 3, 0, 1, 4, 5, 1, 0}},
      {"snapped-edge",
       {k0, k0, k0, k1, k0, k0, k0, k1, k0, k1, kTiny, kMinus0, kMinusTiny, k1, kMinusTiny, k1,
        k1, k0},
       {0, 1, 2, 3, 5, 4}},
      {"at-snap-bound", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k1, kBound, k0, k1, k1, k0},
       {0, 1, 2, 3, 4, 2}},
      {"one-ulp-apart", {k1, k0, k0, k0, k1, k0, k0, k0, k0, kUlp1, k0, k0, k1, k1, k0},
       {0, 1, 2, 3, 4, 1}},
      {"nan-corner", {kNaN, k0, k0, k1, k0, k0, k0, k1, k0, k1, k1, k0}, {0, 1, 2, 1, 3, 0}},
      {"nan-payloads",
       {kNaN, k0, k0, k1, k0, k0, k0, k1, k0, kNaNPayload, k0, k0, kMinusNaN, k0, k0},
       {0, 1, 2, 1, 2, 3, 4, 1, 2}},
      {"infinities", {kInf, k0, k0, kMinusInf, k0, k0, kInf, kInf, kMinusInf, kNaN, kNaN, kNaN},
       {0, 1, 2, 1, 0, 3, 3, 3, 3}},
      {"huge-vertex",
       {k1e76, k1e76, k1e76, k0, k0, k0, k1, k1, k1, k2, k2, k2},
       {0, 1, 2, 3, 0, 1}},
      {"cube", cubePoints, cubeFaces},
      {"cube-and-loose", cubeAndLoose, cubeAndLooseFaces},
      // The report's worked example: X, Y, W and Z, where Z touches the
      // others at single corners.
      {"four-triangles", {k0, k0, k0, k1, k0, k0, k0, k1, k0, k3, k0, k0, k10, k0, k0, k3, k1, k0,
                          k2, k0, k0, k2, kM1, k0, k2, k1, k0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 4, 6}},
  };
}

struct IndexedSeed {
  const char* name;
  Bytes corners;  // palette bytes, 3 per triangle
};

std::vector<IndexedSeed> IndexedSeeds() {
  const Bytes cube = AsBytes(qstlgeo_test::CubeIndexed());
  const Bytes strip = AsBytes(qstlgeo_test::Strip(13));
  return {
      {"one-triangle", {0, 1, 2}},
      {"shared-edge", {0, 1, 2, 2, 1, 3}},
      {"shared-corner-only", {0, 1, 2, 2, 3, 4}},
      {"repeated", {0, 1, 2, 2, 0, 1}},
      {"degenerate", {0, 0, 1, 1, 0, 0, 5, 5, 5}},
      {"extremes", {19, 21, 0, 0, 21, 16}},            // INT32_MIN, INT32_MAX, 0, -1
      {"extremes-apart", {19, 21, 0, 16, 17, 18}},
      {"sign-flips", {1, 2, 3, 0xe1, 2, 3, 0xe1, 0xe2, 3}},
      {"cube", cube},
      {"strip", strip},
      {"book", {0, 1, 2, 1, 0, 3, 0, 1, 4, 0, 1, 5}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string soup = out + "/IsSingleBody", quick = out + "/IsSingleBodyQuick",
                    debug = out + "/IsSingleBodyDebug";
  bool ok = MakeDir(out) && MakeDir(soup) && MakeDir(quick) && MakeDir(debug);
  const std::vector<SoupSeed> soupSeeds = SoupSeeds();
  for (const SoupSeed& s : soupSeeds) {
    ok = ok && Write(soup, s.name, EncodeSoup(0, s.points, s.corners));
    // Each path case of the debug target: a file, a directory, an empty
    // path, a missing directory, a path too long for the message.
    for (int path : {0, 4, 5, 6, 7}) {
      ok = ok && Write(debug, std::string(s.name) + "-path" + std::to_string(path),
                       EncodeSoup(static_cast<std::uint8_t>(path << 2), s.points, s.corners));
    }
  }
  // Refused soups: a count off by one either way, a null pointer, nothing.
  const SoupSeed& one = soupSeeds[0];
  for (std::uint8_t mode : {std::uint8_t{0x03}, std::uint8_t{0x43}, std::uint8_t{0x83}}) {
    const std::string name = "refused-" + std::to_string(mode);
    ok = ok && Write(soup, name, EncodeSoup(mode, one.points, one.corners)) &&
         Write(debug, name, EncodeSoup(mode, one.points, one.corners));
  }
  ok = ok && Write(soup, "refused-empty", EncodeSoup(0, one.points, {}));
  for (const IndexedSeed& s : IndexedSeeds()) {
    ok = ok && Write(quick, s.name, EncodeIndexed(0, s.corners));
  }
  // Refused indices: counts past the bound up to 2^32 - 1, a null pointer.
  for (int mode : {0x03, 0x1f, 0x3f, 0x83}) {
    ok = ok && Write(quick, "refused-" + std::to_string(mode),
                     EncodeIndexed(static_cast<std::uint8_t>(mode), {0, 1, 2}));
  }
  // Reader seeds: each file goes to the readers of its extension.
  const struct {
    const char* target;
    const char* extension;
  } readers[] = {{"ReadStlBinary", ".stl"}, {"ReadStlAscii", ".stl"}, {"ReadObj", ".obj"},
                 {"ReadOff", ".off"}, {"ReadPly", ".ply"}};
  std::vector<qstlgeo_test::MeshFile> files = qstlgeo_test::GoodMeshFiles();
  for (const qstlgeo_test::MeshFile& bad : qstlgeo_test::BadMeshFiles()) files.push_back(bad);
  // Face corners with an empty texture index, as some exporters write them.
  files.push_back({"empty-texture-index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/ 2/1 3/\n"});
  for (const auto& reader : readers) {
    const std::string dir = out + "/" + reader.target;
    ok = ok && MakeDir(dir);
    for (const qstlgeo_test::MeshFile& file : files) {
      const std::size_t dot = file.name.rfind('.');
      if (file.bytes.size() > 8192 || file.name.substr(dot) != reader.extension) continue;
      ok = ok && Write(dir, file.name, file.bytes);
    }
  }
  // The formats of several objects: two objects (one named, one not) and
  // one of a quad, in each format and layout.
  const std::vector<qstlgeo_test::NamedMesh> two = {{"cube", qstlgeo_test::Cube()},
                                                    {"", qstlgeo_test::LooseTriangle()}};
  const std::vector<qstlgeo_test::NamedMesh> quad = {{"quad", qstlgeo_test::Quads()}};
  const std::string triangle = qstlgeo_test::Gltf({{"t", qstlgeo_test::LooseTriangle()}});
  const struct {
    const char* target;
    const char* name;
    std::string bytes;
  } objectSeeds[] = {
      {"ReadThreeMf", "no-type.3mf",
       qstlgeo_test::Zip({{"3D/3dmodel.model",
                           qstlgeo_test::Replace(qstlgeo_test::ThreeMfModel(quad), " type=\"model\"", "")}})},
      {"ReadGltf", "sparse.gltf", qstlgeo_test::WithSparse(triangle, 0, {1}, qstlgeo_test::Floats({7, 8, 9}))},
      {"ReadGltf", "sparse-indices.gltf",
       qstlgeo_test::WithSparse(triangle, 1, {0, 2}, std::string("\x02\0\0\0\0\0\0\0", 8))},
      {"ReadThreeMf", "two.3mf", qstlgeo_test::ThreeMf(two)},
      {"ReadThreeMf", "quad.3mf", qstlgeo_test::ThreeMf(quad)},
      {"ReadThreeMf", "model-only.3mf",
       qstlgeo_test::Zip({{"3D/3dmodel.model", qstlgeo_test::ThreeMfModel(two)}})},
      {"ReadAmf", "two.amf", qstlgeo_test::AmfXml(two)},
      {"ReadAmf", "quad.amf", qstlgeo_test::AmfXml(quad)},
      {"ReadAmf", "two-zip.amf", qstlgeo_test::Zip({{"two.amf", qstlgeo_test::AmfXml(two)}})},
      {"ReadGltf", "two.gltf", qstlgeo_test::Gltf(two)},
      {"ReadGltf", "quad.gltf", qstlgeo_test::Gltf(quad)},
      {"ReadGltf", "two.glb", qstlgeo_test::Glb(two)},
      {"ReadGltf", "quad.glb", qstlgeo_test::Glb(quad)},
  };
  for (const auto& seed : objectSeeds) {
    const std::string dir = out + "/" + seed.target;
    ok = ok && MakeDir(dir) && Write(dir, seed.name, seed.bytes);
  }
  // The malformed files of several objects, by their extension.
  for (const qstlgeo_test::MeshFile& bad : qstlgeo_test::BadObjectFiles()) {
    const std::string extension = bad.name.substr(bad.name.rfind('.'));
    const char* target = extension == ".3mf" ? "ReadThreeMf" : extension == ".amf" ? "ReadAmf" : "ReadGltf";
    if (bad.bytes.size() <= 8192) ok = ok && Write(out + "/" + target, bad.name, bad.bytes);
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the seeds under %s\n", argv[0], out.c_str());
    return 1;
  }
  return 0;
}
