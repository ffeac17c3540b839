#include "MeshFixtures.h"

#include "Shapes.h"
#include "TestMeshes.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace qstlgeo_test {

Mesh Cube(double dx) {
  Mesh m;
  for (const auto& p : kCubeCorners) {
    m.vertices.push_back({p[0] + dx, static_cast<double>(p[1]), static_cast<double>(p[2])});
  }
  for (const auto& f : kCubeFaces) m.faces.push_back({f[0], f[1], f[2]});
  return m;
}

Mesh Append(Mesh a, const Mesh& b) {
  const auto offset = static_cast<std::int32_t>(a.vertices.size());
  a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
  for (std::vector<std::int32_t> f : b.faces) {
    for (std::int32_t& i : f) i += offset;
    a.faces.push_back(f);
  }
  return a;
}

Mesh LooseTriangle(double dx) {
  Mesh m;
  m.vertices = {{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}};
  m.faces = {{0, 1, 2}};
  return m;
}

Mesh Quads() {
  Mesh m = Cube();
  m.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  return m;
}

Mesh GridMesh(int rows, int cols, double dx) {
  Mesh m;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      m.vertices.push_back({dx + c, static_cast<double>(r), static_cast<double>((r + c) % 3)});
    }
  }
  // Node r * (cols + 1) + c sits at column c of row r, as the grid numbers it.
  const Indexed grid = Grid(cols, rows);
  for (std::size_t i = 0; i < grid.size(); i += 3) m.faces.push_back({grid[i], grid[i + 1], grid[i + 2]});
  return m;
}

namespace {

template <class F>
void ForEachTriangle(const Mesh& mesh, F f) {
  for (const auto& face : mesh.faces) {
    for (std::size_t k = 1; k + 1 < face.size(); ++k) f(face[0], face[k], face[k + 1]);
  }
}

void Put(std::string& out, const void* p, std::size_t n, bool big) {
  const auto* bytes = static_cast<const char*>(p);
  for (std::size_t i = 0; i < n; ++i) out += bytes[big ? n - 1 - i : i];
}

template <class T>
void PutAs(std::string& out, T value, bool big) {
  Put(out, &value, sizeof value, big);
}

void PutTyped(std::string& out, const std::string& type, double value, bool big) {
  if (type == "float") return PutAs(out, static_cast<float>(value), big);
  if (type == "double") return PutAs(out, value, big);
  if (type == "uchar") return PutAs(out, static_cast<std::uint8_t>(value), big);
  if (type == "char") return PutAs(out, static_cast<std::int8_t>(value), big);
  if (type == "ushort") return PutAs(out, static_cast<std::uint16_t>(value), big);
  if (type == "short") return PutAs(out, static_cast<std::int16_t>(value), big);
  if (type == "uint") return PutAs(out, static_cast<std::uint32_t>(value), big);
  if (type == "int") return PutAs(out, static_cast<std::int32_t>(value), big);
  throw std::invalid_argument("fixture type " + type);
}

std::string Number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace

std::vector<double> ToSoup(const Mesh& mesh) {
  std::vector<double> soup;
  ForEachTriangle(mesh, [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    for (std::int32_t i : {a, b, c}) {
      const auto& p = mesh.vertices[static_cast<std::size_t>(i)];
      soup.insert(soup.end(), p.begin(), p.end());
    }
  });
  return soup;
}

std::string BinaryStl(const Mesh& mesh, const std::string& header) {
  std::string out = header.substr(0, 80);
  out.resize(80, ' ');
  const std::vector<double> soup = ToSoup(mesh);
  PutAs(out, static_cast<std::uint32_t>(soup.size() / 9), false);
  for (std::size_t t = 0; t < soup.size(); t += 9) {
    for (int k = 0; k < 3; ++k) PutAs(out, 0.0f, false);
    for (std::size_t k = 0; k < 9; ++k) PutAs(out, static_cast<float>(soup[t + k]), false);
    PutAs(out, std::uint16_t{0}, false);
  }
  return out;
}

std::string AsciiStl(const Mesh& mesh, const std::string& eol) {
  const std::vector<double> soup = ToSoup(mesh);
  std::string out = "solid fixture" + eol;
  for (std::size_t t = 0; t < soup.size(); t += 9) {
    out += "  facet normal 0 0 1" + eol + "    outer loop" + eol;
    for (std::size_t k = 0; k < 9; k += 3) {
      out += "      vertex " + Number(soup[t + k]) + " " + Number(soup[t + k + 1]) + " " +
             Number(soup[t + k + 2]) + eol;
    }
    out += "    endloop" + eol + "  endfacet" + eol;
  }
  return out + "endsolid fixture" + eol;
}

std::string Obj(const Mesh& mesh, const std::string& eol) {
  std::string out = "# fixture" + eol + "o fixture" + eol;
  for (const auto& p : mesh.vertices) {
    out += "v " + Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + eol;
  }
  for (const auto& f : mesh.faces) {
    out += "f";
    for (std::int32_t i : f) out += " " + std::to_string(i + 1);
    out += eol;
  }
  return out;
}

std::string Off(const Mesh& mesh) {
  std::string out = "OFF\n# fixture\n" + std::to_string(mesh.vertices.size()) + " " +
                    std::to_string(mesh.faces.size()) + " 0\n";
  for (const auto& p : mesh.vertices) {
    out += Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + "\n";
  }
  for (const auto& f : mesh.faces) {
    out += std::to_string(f.size());
    for (std::int32_t i : f) out += " " + std::to_string(i);
    out += "\n";
  }
  return out;
}

std::string Ply(const Mesh& mesh, PlyEncoding encoding, const std::string& coordType,
                const std::string& countType, const std::string& indexType) {
  const char* format = encoding == PlyEncoding::Ascii    ? "ascii"
                       : encoding == PlyEncoding::Little ? "binary_little_endian"
                                                         : "binary_big_endian";
  std::string out = std::string("ply\nformat ") + format + " 1.0\ncomment fixture\n" +
                    "element vertex " + std::to_string(mesh.vertices.size()) + "\n" +
                    "property " + coordType + " x\nproperty " + coordType + " y\nproperty " +
                    coordType + " z\n" + "element face " + std::to_string(mesh.faces.size()) +
                    "\nproperty list " + countType + " " + indexType + " vertex_indices\nend_header\n";
  const bool big = encoding == PlyEncoding::Big;
  for (const auto& p : mesh.vertices) {
    if (encoding == PlyEncoding::Ascii) {
      out += Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + "\n";
    } else {
      for (double c : p) PutTyped(out, coordType, c, big);
    }
  }
  for (const auto& f : mesh.faces) {
    if (encoding == PlyEncoding::Ascii) {
      out += std::to_string(f.size());
      for (std::int32_t i : f) out += " " + std::to_string(i);
      out += "\n";
    } else {
      PutTyped(out, countType, static_cast<double>(f.size()), big);
      for (std::int32_t i : f) PutTyped(out, indexType, i, big);
    }
  }
  return out;
}

}  // namespace qstlgeo_test
