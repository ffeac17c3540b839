// Meshes as positions and polygons, and their bytes in every format the
// tool reads: the one writer of each format, so that tests, fuzz seeds and
// the malformed-file corpus need no files from anywhere else.
#ifndef QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H
#define QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qstlgeo_test {

struct Mesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::vector<std::int32_t>> faces;  // 0-based polygons
};

Mesh Cube(double dx = 0);                     // 12 triangles
Mesh Append(Mesh a, const Mesh& b);           // b's faces after a's
Mesh LooseTriangle(double dx = 3);            // touches nothing near the cube
Mesh Quads();                                 // the cube as 6 quads
Mesh GridMesh(int rows, int cols, double dx = 0);  // 2 * rows * cols triangles, one body

// Nine doubles per triangle of the fan of each face.
std::vector<double> ToSoup(const Mesh& mesh);

std::string BinaryStl(const Mesh& mesh, const std::string& header = "binary fixture");
std::string AsciiStl(const Mesh& mesh, const std::string& eol = "\n");
std::string Obj(const Mesh& mesh, const std::string& eol = "\n");
std::string Off(const Mesh& mesh);

enum class PlyEncoding { Ascii, Little, Big };
// Coordinates as "float" or "double"; list count and index types by name.
std::string Ply(const Mesh& mesh, PlyEncoding encoding, const std::string& coordType = "float",
                const std::string& countType = "uchar", const std::string& indexType = "int");

// The formats of several objects. Each object's faces become triangles
// (fans); an empty name writes the object without one.
struct NamedMesh {
  std::string name;
  Mesh mesh;
};

// A zip archive of the entries (name, bytes), deflated.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries);
// The 3MF model part's XML; objects get ids 1, 2, ...; each is a build
// item, the first moved and turned by a transform.
std::string ThreeMfModel(const std::vector<NamedMesh>& objects);
std::string ThreeMf(const std::vector<NamedMesh>& objects);  // the package
std::string AmfXml(const std::vector<NamedMesh>& objects);  // ids 0, 1, ...
// One glTF mesh per object, each under a node of its own with a transform,
// positions as floats and indices as unsigned ints in one buffer; JSON with
// the buffer as a data: URI (`bufferUri` empty) or as that URI, or GLB.
std::string Gltf(const std::vector<NamedMesh>& objects, const std::string& bufferUri = "");
std::string GltfBuffer(const std::vector<NamedMesh>& objects);  // the side-car
// The bytes as a data: URI, base64, as a glTF buffer takes them.
std::string DataUri(const std::string& bytes);
std::string Glb(const std::vector<NamedMesh>& objects);

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H
