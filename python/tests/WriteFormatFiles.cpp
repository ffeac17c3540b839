// Writes one mesh in every format and encoding the readers take, with the
// format writers of the C++ suites (tests/support/MeshFixtures.h), for the
// Python tests of read() and check_files. The mesh: two cubes face to face,
// each with vertices of its own, and a third cube apart. Joined by index
// (as read) that is three bodies, by position (STL, merge_positions) two:
// the shared face's corners are one node only by position.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "MeshFixtures.h"

namespace {

using qstlgeo_test::Append;
using qstlgeo_test::Cube;

bool Write(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const qstlgeo_test::Mesh pair = Append(Cube(0), Cube(1));
  const qstlgeo_test::Mesh all = Append(pair, Cube(3));
  // The formats of objects: the pair named, the loose cube without a name.
  const std::vector<qstlgeo_test::NamedMesh> objects = {{"pair", pair}, {"", Cube(3)}};
  using qstlgeo_test::PlyEncoding;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"binary.stl", qstlgeo_test::BinaryStl(all)},
      {"ascii.stl", qstlgeo_test::AsciiStl(all)},
      {"mesh.obj", qstlgeo_test::Obj(all)},
      {"mesh.off", qstlgeo_test::Off(all)},
      {"ascii.ply", qstlgeo_test::Ply(all, PlyEncoding::Ascii)},
      {"binary.ply", qstlgeo_test::Ply(all, PlyEncoding::Little)},
      {"objects.3mf", qstlgeo_test::ThreeMf(objects)},
      {"objects.amf", qstlgeo_test::AmfXml(objects)},
      {"objects.gltf", qstlgeo_test::Gltf(objects)},
      {"objects.glb", qstlgeo_test::Glb(objects)},
  };
  for (const auto& [name, bytes] : files) {
    if (!Write(dir + "/" + name, bytes)) return 2;
  }
  return 0;
}
