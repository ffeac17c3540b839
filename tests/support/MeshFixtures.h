// Meshes as positions and polygons, and their bytes in every format the
// tool reads: the one writer of each format, so that tests, fuzz seeds and
// the malformed-file corpus need no files from anywhere else.
#ifndef QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H
#define QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H

#include <array>
#include <cstdint>
#include <string>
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

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_MESHFIXTURES_H
