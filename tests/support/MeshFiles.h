// The bytes of mesh files for the tool and its readers: a good file of every
// format, and a corpus of malformed ones (cut short, wrong counts, enormous
// declared counts, binary garbage, long runs of nothing), all made from the
// cube by the format writers of MeshFixtures.h; the same for the formats of
// several objects. Shared by the malformed-file test and the fuzz targets'
// seed generator.
#ifndef QSTLGEO_TESTS_SUPPORT_MESHFILES_H
#define QSTLGEO_TESTS_SUPPORT_MESHFILES_H

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "Text.h"

namespace qstlgeo_test {

struct MeshFile {
  std::string name;  // its extension is the tool's hint
  std::string bytes;
};

// Test frameworks would otherwise print the bytes of the file.
inline void PrintTo(const MeshFile& file, std::ostream* os) { *os << file.name; }

// The cube in each format, with the counts its header declares given as
// they are to be written (a malformed file declares other ones).
inline std::string BinaryStlCube(std::uint32_t declaredCount = 12) {
  std::string bytes = BinaryStl(Cube(), "binary cube");
  std::memcpy(&bytes[80], &declaredCount, sizeof declaredCount);  // little-endian machines
  return bytes;
}

inline std::string AsciiStlCube() { return AsciiStl(Cube()); }
inline std::string ObjCube() { return Obj(Cube()); }

inline std::string OffCube(const std::string& counts = "8 12 0") {
  return Replace(Off(Cube()), "\n8 12 0\n", "\n" + counts + "\n");
}

inline std::string PlyCube(PlyEncoding encoding, const std::string& vertexCount = "8",
                           const std::string& faceCount = "12") {
  const std::string ply = Replace(Ply(Cube(), encoding), "element vertex 8\n",
                                   "element vertex " + vertexCount + "\n");
  return Replace(ply, "element face 12\n", "element face " + faceCount + "\n");
}

// One good file of every format and encoding.
inline std::vector<MeshFile> GoodMeshFiles() {
  return {{"cube-binary.stl", BinaryStlCube()}, {"cube-ascii.stl", AsciiStlCube()},
          {"cube.obj", ObjCube()},              {"cube.off", OffCube()},
          {"cube-ascii.ply", PlyCube(PlyEncoding::Ascii)},
          {"cube-le.ply", PlyCube(PlyEncoding::Little)},
          {"cube-be.ply", PlyCube(PlyEncoding::Big)}};
}

inline std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

inline std::string Garbage(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
  return bytes;
}

// Files that no reader may take: each must give one error line and exit
// status 2.
inline std::vector<MeshFile> BadMeshFiles() {
  const std::string binary = BinaryStlCube();
  const std::string ascii = AsciiStlCube();
  const std::string obj = ObjCube();
  const std::string off = OffCube();
  const std::string ply = PlyCube(PlyEncoding::Ascii);
  const std::string plyLe = PlyCube(PlyEncoding::Little);
  std::string bigHeader = binary.substr(0, 84);
  bigHeader.replace(80, 4, "\xff\xff\xff\xff", 4);
  return {
      // Empty, tiny, and cut in the middle of a record.
      {"empty.stl", ""},
      {"one-byte.obj", "v"},
      {"cut-header.stl", binary.substr(0, 40)},
      {"cut-record.stl", binary.substr(0, 84 + 50 * 5 + 17)},
      {"cut-facet.stl", ascii.substr(0, ascii.find("endloop"))},
      {"cut-vertex.ply", plyLe.substr(0, plyLe.size() - 30)},
      {"cut-header.ply", ply.substr(0, ply.find("end_header"))},
      {"cut-face.off", off.substr(0, off.size() - 4)},
      // Counts that do not match the data.
      {"count-short.stl", BinaryStlCube(11)},
      {"count-long.stl", BinaryStlCube(13)},
      {"count-zero.stl", BinaryStlCube(0).substr(0, 84)},
      {"vertices-too-many.off", OffCube("12 12 0")},
      {"faces-missing.off", OffCube("8 13 0")},
      {"vertices-missing.ply", PlyCube(PlyEncoding::Ascii, "9")},
      {"faces-missing.ply", PlyCube(PlyEncoding::Little, "8", "13")},
      {"index-past-end.obj", obj + "f 1 2 9\n"},
      {"index-zero.obj", obj + "f 0 1 2\n"},
      {"index-past-end.off", Replace(off, "3 0 2 1", "3 0 2 8")},
      {"index-negative.ply", Replace(ply, "3 0 2 1", "3 0 2 -1")},
      {"list-of-two.ply", Replace(ply, "3 0 2 1", "2 0 2")},
      // Enormous declared counts in small files.
      {"count-max.stl", bigHeader},
      {"count-max-padded.stl", bigHeader + std::string(50 * 3, '\0')},
      {"vertices-huge.off", OffCube("2147483647 12 0")},
      {"vertices-past-int32.off", OffCube("4294967296 12 0")},
      {"faces-huge.off", OffCube("8 9223372036854775807 0")},
      {"counts-negative.off", OffCube("-8 -12 0")},
      {"vertices-huge.ply", PlyCube(PlyEncoding::Little, "4294967295")},
      {"faces-huge.ply", PlyCube(PlyEncoding::Big, "8", "18446744073709551615")},
      {"faces-past-u64.ply", PlyCube(PlyEncoding::Ascii, "8", "99999999999999999999999")},
      {"list-count-255.ply", Replace(ply, "3 0 2 1", "255 0 2 1")},
      // Binary garbage, with and without a format's first word.
      {"garbage.stl", Garbage(1, 4096)},
      {"garbage.obj", Garbage(2, 333)},
      {"garbage-after-solid.stl", "solid x\n" + Garbage(3, 1000)},
      {"garbage-after-off.off", "OFF\n" + Garbage(4, 1000)},
      {"garbage-after-header.ply", ply.substr(0, ply.find("end_header") + 11) + Garbage(5, 7)},
      {"nul-bytes.obj", std::string(1000, '\0')},
      {"png.stl", std::string("\x89PNG\r\n\x1a\n", 8) + Garbage(6, 100)},
      // Long runs of nothing: structure without a single triangle.
      {"solids-only.stl", Repeated("solid a\nendsolid a\n", 100000)},
      {"loops-only.stl",
       "solid a\n" + Repeated("facet normal 0 0 0\nouter loop\nendloop\nendfacet\n", 20000) +
           "endsolid a\n"},
      {"blank-lines.obj", std::string(1000000, '\n')},
      {"groups-only.obj", Repeated("g a\no b\ns 1\n", 100000)},
      {"vertices-only.obj", Repeated("v 0 0 0\n", 100000)},
      {"comments-only.off", Repeated("# nothing\n", 100000)},
      {"elements-empty.ply",
       "ply\nformat ascii 1.0\n" + Repeated("element e 0\nproperty float x\n", 20000) +
           "end_header\n"},
      {"comments-only.ply", "ply\nformat ascii 1.0\n" + Repeated("comment nothing\n", 100000) +
                                "end_header\n"},
  };
}

// PLY files with an element of 10^16 records without properties (which
// take no bytes) before the cube, in every encoding.
inline std::vector<MeshFile> EmptyRecordFiles() {
  std::vector<MeshFile> files;
  const char* names[] = {"empty-records-ascii.ply", "empty-records-le.ply", "empty-records-be.ply"};
  const PlyEncoding formats[] = {PlyEncoding::Ascii, PlyEncoding::Little, PlyEncoding::Big};
  for (int i = 0; i < 3; ++i) {
    files.push_back({names[i], Replace(PlyCube(formats[i]), "element vertex",
                                        "element nothing 9999999999999999\nelement vertex")});
  }
  return files;
}

// The formats of several objects: a file of two objects (one named, one
// not) in each format and layout, and files of them that no reader may take.
inline std::vector<NamedMesh> TwoParts() {
  return {{"cube", Cube()}, {"", LooseTriangle()}};
}

inline std::vector<MeshFile> GoodObjectFiles() {
  return {{"parts.3mf", ThreeMf(TwoParts())},
          {"parts.amf", AmfXml(TwoParts())},
          {"parts-zip.amf", Zip({{"parts.amf", AmfXml(TwoParts())}})},
          {"parts.gltf", Gltf(TwoParts())},
          {"parts.glb", Glb(TwoParts())}};
}

inline void SetLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
}

// The inflated size the zip's local header and directory declare for every
// entry named `entry`.
inline std::string Declaring(std::string zip, const std::string& entry, std::uint32_t size) {
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    if (zip.compare(at + 30, entry.size(), entry) == 0) SetLittle32(zip, at + 22, size);
  }
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 46, entry.size(), entry) == 0) SetLittle32(zip, at + 24, size);
  }
  return zip;
}

// Floats as their little-endian bytes.
inline std::string Floats(const std::vector<float>& values) {
  std::string bytes;
  for (const float value : values) {
    char b[4];
    std::memcpy(b, &value, 4);  // little-endian machines
    bytes.append(b, 4);
  }
  return bytes;
}

// The glTF of one triangle (Gltf() of a single object), its accessor
// `accessor` (0 positions, 1 indices) given a sparse part: the element
// numbers `targets` as unsigned shorts and the elements' new bytes
// `values`, in views 2 and 3 of a buffer of their own; `indicesExtra` goes
// into the indices' object.
inline std::string WithSparse(const std::string& gltf, int accessor, const std::vector<std::uint16_t>& targets,
                              const std::string& values, const std::string& indicesExtra = "") {
  std::string bytes;
  for (const std::uint16_t target : targets) bytes += {static_cast<char>(target & 0xff), static_cast<char>(target >> 8)};
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  const std::size_t valuesAt = bytes.size();
  bytes += values;
  std::string out = Replace(gltf, "\"byteLength\":12}]",
                            "\"byteLength\":12},{\"buffer\":1,\"byteLength\":" + std::to_string(2 * targets.size()) +
                                "},{\"buffer\":1,\"byteOffset\":" + std::to_string(valuesAt) +
                                ",\"byteLength\":" + std::to_string(values.size()) + "}]");
  const std::string type = accessor == 0 ? "\"count\":3,\"type\":\"VEC3\"" : "\"count\":3,\"type\":\"SCALAR\"";
  out = Replace(out, type,
                type + ",\"sparse\":{\"count\":" + std::to_string(targets.size()) +
                    ",\"indices\":{\"bufferView\":2,\"componentType\":5123" + indicesExtra +
                    "},\"values\":{\"bufferView\":3}}");
  return Replace(out, "\"}]}\n", "\"},{\"byteLength\":" + std::to_string(bytes.size()) + ",\"uri\":\"" +
                                     DataUri(bytes) + "\"}]}\n");
}

inline std::vector<MeshFile> BadObjectFiles() {
  const std::string model = ThreeMfModel(TwoParts());
  const std::string threeMf = ThreeMf(TwoParts());
  const std::string gltf = Gltf(TwoParts());
  const std::string glb = Glb(TwoParts());
  const auto package = [](const std::string& part) { return Zip({{"3D/3dmodel.model", part}}); };
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE model [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>\n"
      "<model>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</model>\n";
  const std::size_t head = model.find("<resources>");
  std::string threeParts =
      Zip({{"3D/3dmodel.model", model}, {"3D/Objects/a.model", model}, {"3D/Objects/b.model", model}});
  for (const char* part : {"3D/3dmodel.model", "3D/Objects/a.model", "3D/Objects/b.model"}) {
    threeParts = Declaring(threeParts, part, 0x30000000u);
  }
  const std::string triangle = Gltf({{"t", LooseTriangle()}});
  return {
      {"bomb-parts.3mf", threeParts},
      {"ids-twice.3mf", package(Replace(model, "<object id=\"2\"", "<object id=\"1\""))},
      {"ids-twice.amf", Replace(AmfXml(TwoParts()), "<object id=\"1\"", "<object id=\"0\"")},
      {"offset-negative.gltf", Replace(gltf, "\"bufferView\":0,", "\"bufferView\":0,\"byteOffset\":-4,")},
      {"stride-fraction.gltf", Replace(gltf, "\"byteOffset\":96", "\"byteStride\":4.5,\"byteOffset\":96")},
      {"sparse-range.gltf", WithSparse(triangle, 0, {3}, Floats({7, 8, 9}))},
      {"sparse-values.gltf", WithSparse(triangle, 1, {0, 1}, std::string(4, '\0'))},
      {"zeros-expanded.gltf",
       Replace(triangle, "{\"bufferView\":0,\"componentType\":5126,\"count\":3", "{\"componentType\":5126,\"count\":5000000")},
      {"cut-directory.3mf", threeMf.substr(0, threeMf.size() - 30)},
      {"cut-half.3mf", threeMf.substr(0, threeMf.size() / 2)},
      {"bomb-declared.3mf", Declaring(threeMf, "3D/3dmodel.model", 0xFFFFFFF0u)},
      {"bomb-ratio.3mf", Declaring(threeMf, "3D/3dmodel.model", 1u << 30)},
      {"bomb-lie.3mf", Declaring(threeMf, "3D/3dmodel.model", 64)},
      // 40 MB of blanks inflated honestly: within the limit, read in time,
      // and no object in them.
      {"bomb-blanks.3mf", package(model.substr(0, head) + std::string(40u << 20, ' ') + "<resources/></model>\n")},
      {"no-model.3mf", Zip({{"readme.txt", "nothing"}})},
      {"entities.3mf", package(laughs)},
      {"entities.amf", Replace(laughs, "model", "amf")},
      {"index-past-end.3mf", package(Replace(model, "v3=\"1\"", "v3=\"8\""))},
      {"index-past-end.amf", Replace(AmfXml(TwoParts()), "<v3>1</v3>", "<v3>8</v3>")},
      {"index-past-end.gltf", Replace(gltf, "\"count\":8", "\"count\":2")},
      {"view-past-buffer.gltf", Replace(gltf, "\"byteLength\":144}", "\"byteLength\":1440}")},
      {"accessor-type.gltf", Replace(gltf, "\"VEC3\"", "\"MAT4\"")},
      {"accessor-count.gltf", Replace(gltf, "\"count\":36", "\"count\":3600000")},
      {"parent-uri.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "../../etc/passwd\"}]}")},
      {"cut.glb", glb.substr(0, glb.size() - 7)},
      {"deep.gltf", std::string(100000, '[')},
      {"garbage.3mf", "PK\x03\x04" + Garbage(7, 3000)},
      {"garbage.glb", "glTF" + Garbage(8, 3000)},
  };
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_MESHFILES_H
