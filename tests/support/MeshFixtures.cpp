/*
 * Builds small meshes in memory and spells them out as the bytes of mesh files. A mesh holds
 * shared vertices and faces of three or more corners: the OBJ, OFF and PLY writers keep the faces
 * whole, while the STL, 3MF, AMF and glTF ones cut them into triangles first. Binary numbers go
 * through one set of byte-order helpers, and Gltf and Glb wrap the same layout. The malformed
 * files of MeshFiles.h are made from these bytes by exact text and fixed offset, so spacing,
 * attribute order and number format must change together with those edits.
 */
#include "MeshFixtures.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Shapes.h"
#include "TestMeshes.h"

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
  // Taken before the vertices are added, since it is the number that b's vertex 0 gets. Appending
  // to the 8 vertices of Cube turns the face 0 1 2 into 8 9 10.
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
  // Six four-cornered faces over the same eight corners, so this depends on the corner order of
  // kCubeCorners. The fan of ForEachTriangle cuts them back into 12 triangles.
  m.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  return m;
}

Mesh GridMesh(int rows, int cols, double dx) {
  Mesh m;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      // The height cycles through 0, 1, 2 along rows and columns, so the sheet is not flat: row 1,
      // column 4 gets z = 5 % 3 = 2.
      m.vertices.push_back({dx + c, static_cast<double>(r), static_cast<double>((r + c) % 3)});
    }
  }
  // Node r * (cols + 1) + c sits at column c of row r, as the grid numbers it.
  const Indexed grid = Grid(cols, rows);
  for (std::size_t i = 0; i < grid.size(); i += 3) m.faces.push_back({grid[i], grid[i + 1], grid[i + 2]});
  return m;
}

namespace {

// Fans each face out from its first corner, keeping its direction of turn: 0 3 2 1 gives (0, 3, 2)
// and (0, 2, 1). This suits convex faces. A face of fewer than three corners gives nothing, and
// writing the test as k + 1 < size keeps an empty face from wrapping the unsigned size below zero.
template <class F>
void ForEachTriangle(const Mesh& mesh, F f) {
  for (const auto& face : mesh.faces) {
    for (std::size_t k = 1; k + 1 < face.size(); ++k) f(face[0], face[k], face[k + 1]);
  }
}

// Copies the bytes in memory order, or reversed for big. On a little-endian machine the 32-bit
// number 12 becomes 0c 00 00 00, and 00 00 00 0c with big set; on a big-endian host the two would
// be swapped.
void Put(std::string& out, const void* p, std::size_t n, bool big) {
  const auto* bytes = static_cast<const char*>(p);
  for (std::size_t i = 0; i < n; ++i) out += bytes[big ? n - 1 - i : i];
}

// The width in the file is the size of T, so callers cast to the exact type the format wants; a
// bare int would take four bytes where two are due.
template <class T>
void PutAs(std::string& out, T value, bool big) {
  Put(out, &value, sizeof value, big);
}

// Type names are those of a PLY header. The value travels as a double, which holds every 32-bit
// index exactly, but it must fit the named type, as converting an out-of-range double to an
// integer is undefined. A name outside this list throws.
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
  // 17 significant digits bring any double back unchanged when it is read again; 0.1 comes out as
  // 0.10000000000000001, while 1 stays 1.
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace

// Nine doubles for each triangle, with shared corners repeated: the cube's 12 triangles give 108
// numbers. Indices are not checked, so every face must name existing vertices.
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
  // Cut or padded to exactly 80 bytes, so that the count lands at offset 80 and the triangles
  // start at 84. BinaryStlCube overwrites the count at that place.
  std::string out = header.substr(0, 80);
  out.resize(80, ' ');
  const std::vector<double> soup = ToSoup(mesh);
  PutAs(out, static_cast<std::uint32_t>(soup.size() / 9), false);
  // Each record takes 50 bytes: 12 for a zero normal, 36 for the corners and 2 for the attribute
  // field. The cube's file is thus 84 + 50 * 12 = 684 bytes long.
  for (std::size_t t = 0; t < soup.size(); t += 9) {
    for (int k = 0; k < 3; ++k) PutAs(out, 0.0f, false);
    // Coordinates narrow to float here, so two that differ only beyond float precision become
    // equal in the file.
    for (std::size_t k = 0; k < 9; ++k) PutAs(out, static_cast<float>(soup[t + k]), false);
    PutAs(out, std::uint16_t{0}, false);
  }
  return out;
}

std::string AsciiStl(const Mesh& mesh, const std::string& eol) {
  const std::vector<double> soup = ToSoup(mesh);
  std::string out = "solid fixture" + eol;
  for (std::size_t t = 0; t < soup.size(); t += 9) {
    // The same normal is written for every triangle, whichever way it faces, so it says nothing
    // about the mesh.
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
    // OBJ counts vertices from 1, the mesh from 0. Faces keep all their corners, so Quads gives
    // lines with four numbers.
    for (std::int32_t i : f) out += " " + std::to_string(i + 1);
    out += eol;
  }
  return out;
}

std::string Off(const Mesh& mesh) {
  // The comment line stands between the keyword and the counts, so a reader has to skip it. The
  // last count is that of edges, written as 0. OffCube finds the counts as a line of their own, "8
  // 12 0" for the cube.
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

// The three type names always go into the header, but only the binary encodings use them for the
// body; the ASCII body prints the plain numbers.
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
      // The corner count and the indices may have different widths: with uchar and int, a triangle
      // takes 1 + 3 * 4 = 13 bytes.
      PutTyped(out, countType, static_cast<double>(f.size()), big);
      for (std::int32_t i : f) PutTyped(out, indexType, i, big);
    }
  }
  return out;
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // libzip writes to a path here, so the archive goes through a temporary file that is read back
  // and removed. mkstemp creates it to reserve a unique name, and ZIP_TRUNCATE then drops its
  // empty content.
  char path[] = "/tmp/stlgeo-fixture-zip-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot open a zip archive to write");
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the bytes with the caller, and libzip reads them only in zip_close. They
    // must live until then, which holds because entries outlasts the archive.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive owns a source only once it has been added, so after a failure it is freed
      // here, before the archive is discarded unwritten.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name + " to a zip archive");
    }
  }
  // The file gets its content only now, so reading it back has to come after this call.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write a zip archive");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::remove(path);
  return bytes.str();
}

namespace {

// For formats whose faces are triangles only: larger faces are split, but the vertices stay shared
// and keep their numbers, unlike in ToSoup.
std::vector<std::array<std::int32_t, 3>> Triangles(const Mesh& mesh) {
  std::vector<std::array<std::int32_t, 3>> out;
  ForEachTriangle(mesh, [&](std::int32_t a, std::int32_t b, std::int32_t c) { out.push_back({a, b, c}); });
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // other bits. Three bytes make 24 bits, hence four digits; a short last group is filled up
    // with "=", so the single byte "M" gives "TQ==".
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Each object's floats, then its indices, padded to 4 bytes.
struct GltfLayout {
  std::string buffer;
  std::string json;  // meshes, accessors, bufferViews, nodes and scene, without buffers
};

// Object o gets mesh and node o, with view and accessor 2 * o for its positions and 2 * o + 1 for
// its indices. For TwoParts the cube's positions take bytes 0 to 95 and its indices 96 to 239; the
// triangle's start at 240 and 276, and the buffer ends at 288. All values are four bytes wide, so
// each view starts on a multiple of four.
GltfLayout LayOut(const std::vector<NamedMesh>& objects) {
  GltfLayout l;
  std::string meshes, accessors, views, nodes, scene;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const Mesh& mesh = objects[o].mesh;
    const std::size_t positionsAt = l.buffer.size();
    for (const auto& v : mesh.vertices) {
      for (double c : v) PutAs(l.buffer, static_cast<float>(c), false);
    }
    const std::size_t indicesAt = l.buffer.size();
    const auto triangles = Triangles(mesh);
    for (const auto& t : triangles) {
      for (std::int32_t i : t) PutAs(l.buffer, static_cast<std::uint32_t>(i), false);
    }
    const std::string sep = o == 0 ? "" : ",";
    const std::string a = std::to_string(2 * o), b = std::to_string(2 * o + 1);
    views += sep + "{\"buffer\":0,\"byteOffset\":" + std::to_string(positionsAt) +
             ",\"byteLength\":" + std::to_string(indicesAt - positionsAt) + "},{\"buffer\":0,\"byteOffset\":" +
             std::to_string(indicesAt) + ",\"byteLength\":" + std::to_string(l.buffer.size() - indicesAt) + "}";
    // 5126 and 5125 are glTF's codes for float and unsigned int and must match the casts above.
    // Counts are in elements, not bytes: 8 positions and 36 indices for the cube.
    accessors += sep + "{\"bufferView\":" + a + ",\"componentType\":5126,\"count\":" +
                 std::to_string(mesh.vertices.size()) + ",\"type\":\"VEC3\"},{\"bufferView\":" + b +
                 ",\"componentType\":5125,\"count\":" + std::to_string(3 * triangles.size()) +
                 ",\"type\":\"SCALAR\"}";
    meshes += sep + "{" + (objects[o].name.empty() ? "" : "\"name\":\"" + objects[o].name + "\",") +
              "\"primitives\":[{\"attributes\":{\"POSITION\":" + a + "},\"indices\":" + b + "}]}";
    // The quaternion is a quarter turn about z, applied before the shift. The point (1, 0, 0) of
    // object 1 lands at (10, 1, 0), so placed coordinates differ from those stored in the mesh.
    nodes += sep + "{\"mesh\":" + std::to_string(o) + ",\"translation\":[" + std::to_string(10 * o) +
             ",0,0],\"rotation\":[0,0,0.7071068,0.7071068]}";
    scene += sep + std::to_string(o);
  }
  // Left without its outer braces, so that Gltf and Glb can each add a buffers entry of their own
  // and close the object.
  l.json = "\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + scene + "]}],\"nodes\":[" +
           nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors + "],\"bufferViews\":[" + views + "]";
  return l;
}

}  // namespace

std::string ThreeMfModel(const std::vector<NamedMesh>& objects) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<model unit=\"millimeter\" xml:lang=\"en-US\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n <resources>\n";
  for (std::size_t o = 0; o < objects.size(); ++o) {
    // Ids count from 1, and the build items below must use the same numbers. An object without a
    // name gets no name attribute at all.
    out += "  <object id=\"" + std::to_string(o + 1) + "\" type=\"model\"" +
           (objects[o].name.empty() ? "" : " name=\"" + objects[o].name + "\"") + ">\n   <mesh>\n    <vertices>\n";
    for (const auto& v : objects[o].mesh.vertices) {
      out += "     <vertex x=\"" + Number(v[0]) + "\" y=\"" + Number(v[1]) + "\" z=\"" + Number(v[2]) + "\"/>\n";
    }
    out += "    </vertices>\n    <triangles>\n";
    for (const auto& t : Triangles(objects[o].mesh)) {
      out += "     <triangle v1=\"" + std::to_string(t[0]) + "\" v2=\"" + std::to_string(t[1]) + "\" v3=\"" +
             std::to_string(t[2]) + "\"/>\n";
    }
    out += "    </triangles>\n   </mesh>\n  </object>\n";
  }
  out += " </resources>\n <build>\n";
  for (std::size_t o = 0; o < objects.size(); ++o) {
    // Only the first item is moved: a quarter turn about z, then a shift by (40, 25, 0), which
    // takes (1, 0, 0) to (40, 26, 0). The others stay where their vertices put them.
    out += "  <item objectid=\"" + std::to_string(o + 1) + "\"" +
           (o == 0 ? " transform=\"0 1 0 -1 0 0 0 0 1 40 25 0\"" : "") + "/>\n";
  }
  return out + " </build>\n</model>\n";
}

std::string ThreeMf(const std::vector<NamedMesh>& objects) {
  // The relationship's target has to name the model entry, with a leading slash that the entry's
  // own name lacks. Declaring also looks the entry up by that name.
  return Zip({{"[Content_Types].xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
               "</Types>\n"},
              {"_rels/.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
               "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n"},
              {"3D/3dmodel.model", ThreeMfModel(objects)}});
}

std::string AmfXml(const std::vector<NamedMesh>& objects) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\" version=\"1.1\">\n";
  for (std::size_t o = 0; o < objects.size(); ++o) {
    out += " <object id=\"" + std::to_string(o) + "\">\n";
    if (!objects[o].name.empty()) out += "  <metadata type=\"name\">" + objects[o].name + "</metadata>\n";
    out += "  <mesh>\n   <vertices>\n";
    for (const auto& v : objects[o].mesh.vertices) {
      out += "    <vertex><coordinates><x>" + Number(v[0]) + "</x><y>" + Number(v[1]) + "</y><z>" + Number(v[2]) +
             "</z></coordinates></vertex>\n";
    }
    out += "   </vertices>\n   <volume>\n";
    for (const auto& t : Triangles(objects[o].mesh)) {
      out += "    <triangle><v1>" + std::to_string(t[0]) + "</v1><v2>" + std::to_string(t[1]) + "</v2><v3>" +
             std::to_string(t[2]) + "</v3></triangle>\n";
    }
    out += "   </volume>\n  </mesh>\n </object>\n";
  }
  // Objects are numbered from 0, so their count is the first free id: two objects take 0 and 1,
  // and the constellation takes 2.
  out += " <constellation id=\"" + std::to_string(objects.size()) + "\">";
  for (std::size_t o = 0; o < objects.size(); ++o) {
    // Every instance is turned by 30 degrees about z, the first one too, and object o is shifted
    // by 20 * o along x.
    out += "<instance objectid=\"" + std::to_string(o) + "\"><deltax>" + std::to_string(20 * o) +
           "</deltax><rz>30</rz></instance>";
  }
  return out + "</constellation>\n</amf>\n";
}

// The bytes to store where a bufferUri given to Gltf points. Both calls need the same objects,
// because Gltf declares the length from its own layout.
std::string GltfBuffer(const std::vector<NamedMesh>& objects) { return LayOut(objects).buffer; }

std::string DataUri(const std::string& bytes) { return "data:application/octet-stream;base64," + Base64(bytes); }

std::string Gltf(const std::vector<NamedMesh>& objects, const std::string& bufferUri) {
  const GltfLayout l = LayOut(objects);
  const std::string uri = bufferUri.empty() ? DataUri(l.buffer) : bufferUri;
  // WithSparse adds a second buffer by searching for this closing text, so the uri must stay the
  // last member.
  return "{" + l.json + ",\"buffers\":[{\"byteLength\":" + std::to_string(l.buffer.size()) + ",\"uri\":\"" + uri +
         "\"}]}\n";
}

std::string Glb(const std::vector<NamedMesh>& objects) {
  const GltfLayout l = LayOut(objects);
  // This buffer has no uri, which in a GLB means the binary chunk. Padding comes before any length
  // is written, so the chunk sizes include it: blanks for the JSON, which a parser ignores, and
  // zero bytes for the binary part.
  std::string json = "{" + l.json + ",\"buffers\":[{\"byteLength\":" + std::to_string(l.buffer.size()) + "}]}";
  while (json.size() % 4 != 0) json += ' ';
  std::string bin = l.buffer;
  while (bin.size() % 4 != 0) bin += '\0';
  std::string out = "glTF";
  PutAs(out, std::uint32_t{2}, false);
  // The total covers the 12-byte file header and, for each chunk, 8 bytes of length and type
  // before its data.
  PutAs(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()), false);
  PutAs(out, static_cast<std::uint32_t>(json.size()), false);
  out += "JSON" + json;
  PutAs(out, static_cast<std::uint32_t>(bin.size()), false);
  // The explicit length keeps the NUL that completes the four-byte chunk type; without it the
  // string would end after "BIN" and shift the data by a byte.
  out += std::string("BIN\0", 4) + bin;
  return out;
}

}  // namespace qstlgeo_test
