#include "readers/MeshReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "readers/ByteOrder.h"
#include "readers/FileBytes.h"
#include "readers/Readers.h"
#include "readers/TextCursor.h"
#include "readers/ZipArchive.h"

namespace stlgeo {

namespace {

std::string_view Lowered(std::string_view text, std::string& buffer) {
  buffer.assign(text);
  for (char& c : buffer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return buffer;
}

std::string_view Extension(std::string_view name, std::string& buffer) {
  const std::size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : Lowered(base.substr(dot), buffer);
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && SameWord(text.substr(0, word.size()), word) &&
         (text.size() == word.size() || IsSpace(text[word.size()]));
}

// The first word of the first line that is not blank or a '#' comment.
std::string_view FirstWord(std::string_view text) {
  TextCursor cursor(text.data(), text.data() + text.size());
  std::string_view line;
  while (cursor.NextLine(line)) {
    line = StripComment(line, '#');
    const std::string_view word = NextWord(line);
    if (!word.empty()) return word;
  }
  return {};
}

bool IsOffKeyword(std::string_view word) {
  return word.size() >= 3 && word.size() <= 8 && word.substr(word.size() - 3) == "OFF" &&
         word.find_first_not_of("STCN4nOF") == std::string_view::npos;
}

bool IsObjKeyword(std::string_view word) {
  static constexpr const char* kKeywords[] = {"v", "vt", "vn", "vp", "f", "o", "g", "s",
                                              "l", "p", "usemtl", "mtllib"};
  return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                     [&](const char* k) { return word == k; });
}

bool IsBinaryStlSize(const char* data, std::size_t size) {
  return size >= 84 && MulAdd(LoadLittle<std::uint32_t>(data + 80), 50, 84) == size;
}

// A binary STL whose header starts with "solid" but whose size is off still
// has NUL bytes early on (in its count, floats or attributes); text has none,
// except for the NUL padding some tools leave after it.
bool LooksBinary(const char* data, std::size_t size) {
  return std::memchr(data, 0, std::min<std::size_t>(size, 512)) != nullptr;
}

std::size_t WithoutTrailingNuls(const char* data, std::size_t size) {
  while (size != 0 && data[size - 1] == '\0') --size;
  return size;
}

bool IsPlyMagic(std::string_view text) {
  return text.substr(0, 4) == "ply\n" || text.substr(0, 4) == "ply\r";
}

// Text in UTF-16 or UTF-32, by its byte order mark or, without one, by ASCII
// characters each followed or preceded by NUL bytes: "" when it is neither.
const char* WideEncoding(std::string_view text) {
  if (text.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return "UTF-32 (little-endian)";
  if (text.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return "UTF-32 (big-endian)";
  if (text.substr(0, 2) == "\xFF\xFE") return "UTF-16 (little-endian)";
  if (text.substr(0, 2) == "\xFE\xFF") return "UTF-16 (big-endian)";
  const std::size_t n = std::min<std::size_t>(text.size(), 64) & ~std::size_t{3};
  if (n < 8) return "";
  const auto pattern = [&](std::size_t width, std::size_t at) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool wanted = i % width == at;
      if (wanted ? (c == 0 || c >= 0x80) : c != 0) return false;
    }
    return true;
  };
  if (pattern(4, 0)) return "UTF-32 (little-endian)";
  if (pattern(4, 3)) return "UTF-32 (big-endian)";
  if (pattern(2, 0)) return "UTF-16 (little-endian)";
  if (pattern(2, 1)) return "UTF-16 (big-endian)";
  return "";
}

}  // namespace

std::uint64_t MulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c) noexcept {
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  if (b != 0 && a > kMax / b) return kMax;
  const std::uint64_t product = a * b;
  return product > kMax - c ? kMax : product + c;
}

void AddFan(std::vector<std::int32_t>& indices, const std::int32_t* corners, std::size_t n,
            std::string_view name, std::uint64_t line) {
  if (indices.size() / 3 + (n - 2) > kMaxIndexedTri3s) {
    const std::string what = "more triangles than the library can take (" +
                             std::to_string(kMaxIndexedTri3s) + ")";
    if (line != 0) FailAt(name, line, what, ErrorClass::Limit);
    Fail(name, what, ErrorClass::Limit);
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    indices.push_back(corners[0]);
    indices.push_back(corners[k]);
    indices.push_back(corners[k + 1]);
  }
}

bool NamesObjectFormat(std::string_view name) {
  std::string buffer;
  const std::string_view extension = Extension(name, buffer);
  return extension == ".3mf" || extension == ".amf" || extension == ".gltf" || extension == ".glb";
}

bool IsBinaryStlHead(std::string_view head, std::uint64_t size) {
  if (head.size() < 84) return false;
  std::string_view text = head;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return !IsPlyMagic(text) && IsBinaryStlSize(head.data(), static_cast<std::size_t>(size));
}

MeshFormat DetectFormat(std::string_view name, const char* data, std::size_t size) {
  std::string_view text(data, size);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  if (IsPlyMagic(text)) return MeshFormat::PlyAscii;
  if (IsBinaryStlSize(data, size)) return MeshFormat::StlBinary;
  if (LooksLikeZip(text)) {
    const ZipArchive zip(name, data, size);
    if (zip.Find("3D/3dmodel.model") >= 0 || zip.Find("_rels/.rels") >= 0) return MeshFormat::ThreeMf;
    if (zip.FindSuffix(".amf") >= 0) return MeshFormat::AmfZip;
    Fail(name, "a zip archive with neither a 3MF model (3D/3dmodel.model) nor an .amf file in it");
  }
  if (LooksLikeGlb(text)) return MeshFormat::Glb;
  if (const char* wide = WideEncoding(text); *wide != '\0') {
    Fail(name, std::string("text in ") + wide + ": this tool reads ASCII or UTF-8 text");
  }
  const std::string_view first = FirstWord(text.substr(0, 4096));
  if (IsOffKeyword(first)) return MeshFormat::Off;
  std::string_view start = text;
  while (!start.empty() && IsSpace(start.front())) start.remove_prefix(1);
  const bool binary = LooksBinary(data, WithoutTrailingNuls(data, size));
  if (StartsWithWord(start, "solid")) return binary ? MeshFormat::StlBinary : MeshFormat::StlAscii;
  if (!binary && IsObjKeyword(first)) return MeshFormat::Obj;
  // XML is AMF when its root says so; JSON can only be glTF.
  if (!binary && start.substr(0, 1) == "<" && start.substr(0, 4096).find("<amf") != std::string_view::npos) {
    return MeshFormat::Amf;
  }
  if (!binary && start.substr(0, 1) == "{") return MeshFormat::Gltf;
  std::string buffer;
  const std::string_view extension = Extension(name, buffer);
  if (extension == ".stl") return MeshFormat::StlBinary;
  if (extension == ".obj") return MeshFormat::Obj;
  if (extension == ".off") return MeshFormat::Off;
  if (extension == ".ply") return MeshFormat::PlyAscii;
  if (extension == ".3mf") return MeshFormat::ThreeMf;
  if (extension == ".amf") return MeshFormat::Amf;
  if (extension == ".gltf") return MeshFormat::Gltf;
  if (extension == ".glb") return MeshFormat::Glb;
  Fail(name, "not a mesh file this tool reads (STL, OBJ, OFF, PLY, 3MF, AMF or glTF)");
}

namespace {

std::vector<MeshObject> ReadObjectsOf(MeshFormat format, std::string_view name, const char* data, std::size_t size,
                                      const SidecarLoader* sidecars) {
  const ReaderInput in{name, data, size};
  std::vector<MeshObject> objects;
  switch (format) {
    case MeshFormat::ThreeMf: ReadThreeMf(in, objects); break;
    case MeshFormat::Amf:
    case MeshFormat::AmfZip: ReadAmf(in, objects); break;
    default: ReadGltf(in, sidecars, objects); break;
  }
  if (objects.empty()) Fail(name, "no triangles");
  return objects;
}

// All objects as one mesh, for callers that want a single one.
MeshData Merged(std::vector<MeshObject>& objects, std::string_view name) {
  if (objects.size() == 1) return std::move(objects.front().mesh);
  MeshData all;
  all.format = objects.front().mesh.format;
  for (const MeshObject& object : objects) {
    const std::size_t base = all.positions.size() / 3;
    if (base + object.mesh.positions.size() / 3 > static_cast<std::size_t>(0x7FFFFFFF)) Fail(name, "too many vertices", ErrorClass::Limit);
    if (all.indices.size() / 3 + object.mesh.indices.size() / 3 > kMaxIndexedTri3s) {
      Fail(name, "more triangles than the library can take (" + std::to_string(kMaxIndexedTri3s) + ")",
           ErrorClass::Limit);
    }
    all.positions.insert(all.positions.end(), object.mesh.positions.begin(), object.mesh.positions.end());
    for (const std::int32_t index : object.mesh.indices) {
      all.indices.push_back(static_cast<std::int32_t>(base + static_cast<std::size_t>(index)));
    }
  }
  return all;
}

MeshData ReadSingleMesh(MeshFormat format, std::string_view name, const char* data, std::size_t size);

}  // namespace

std::vector<MeshObject> ReadMeshObjectsBytes(std::string_view name, const char* data, std::size_t size,
                                             const SidecarLoader* sidecars) {
  if (size == 0) Fail(name, "empty file");
  const MeshFormat format = DetectFormat(name, data, size);
  if (HoldsObjects(format)) return ReadObjectsOf(format, name, data, size, sidecars);
  std::vector<MeshObject> one(1);
  one.front().mesh = ReadSingleMesh(format, name, data, size);
  return one;
}

MeshData ReadMeshBytes(std::string_view name, const char* data, std::size_t size) {
  if (size == 0) Fail(name, "empty file");
  const MeshFormat format = DetectFormat(name, data, size);
  if (HoldsObjects(format)) {
    std::vector<MeshObject> objects = ReadObjectsOf(format, name, data, size, nullptr);
    return Merged(objects, name);
  }
  return ReadSingleMesh(format, name, data, size);
}

namespace {

MeshData ReadSingleMesh(MeshFormat format, std::string_view name, const char* data, std::size_t size) {
  // Text formats may start with a UTF-8 byte order mark; binary STL headers
  // are free-form and keep every byte.
  const std::size_t skip =
      format != MeshFormat::StlBinary && std::string_view(data, size).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Text readers stop at the text: NUL padding after it is no part of it.
  const bool text = format == MeshFormat::StlAscii || format == MeshFormat::Obj || format == MeshFormat::Off;
  const ReaderInput in{name, data + skip, (text ? WithoutTrailingNuls(data, size) : size) - skip};
  MeshData mesh;
  switch (format) {
    case MeshFormat::StlBinary: ReadStlBinary(in, mesh); break;
    case MeshFormat::StlAscii: ReadStlAscii(in, mesh); break;
    case MeshFormat::Obj: ReadObj(in, mesh); break;
    case MeshFormat::Off: ReadOff(in, mesh); break;
    case MeshFormat::PlyAscii:
    case MeshFormat::PlyBinaryLittle:
    case MeshFormat::PlyBinaryBig: ReadPly(in, mesh); break;
    default: break;  // the formats of objects are read by ReadObjectsOf
  }
  if (mesh.Tri3Count() == 0) Fail(name, "no triangles");
  return mesh;
}

}  // namespace

namespace {

// A binary STL's size and count tell before a byte more is read that the
// library cannot take it: refuse it from there rather than read 24 GB.
FileBytes::HeadCheck RefuseHugeStl(const std::string& path) {
  return [&path](std::string_view head, std::uint64_t size) {
    if (head.size() == FileBytes::kHeadSize && !IsPlyMagic(head) && IsBinaryStlSize(head.data(), size) &&
        LoadLittle<std::uint32_t>(head.data() + 80) > kMaxSoupTri3s) {
      RefuseStlCount(path, LoadLittle<std::uint32_t>(head.data() + 80));
    }
  };
}

// The path with every link and "." resolved, or a ReadError naming it.
std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
  if (real == nullptr) FailErrno(path, errno);
  return real.get();
}

// Side-car buffers are read from the glTF file's own directory or below it.
// The reader has already refused absolute paths, ".." and schemes; a
// symbolic link on the way may still lead out, so the buffer's real path
// must lie below the real directory of the file (links that stay below it
// are fine). Paths are resolved at the first buffer, not for every file.
SidecarLoader SidecarsNextTo(const std::string& path) {
  if (path == "-") return {};
  return [path](const std::string& relative) {
    const std::string file = RealPath(path);
    const std::string dir = file.substr(0, file.find_last_of('/') + 1);
    const std::string real = RealPath(dir + relative);
    if (real.compare(0, dir.size(), dir) != 0) {
      Fail(dir + relative, "leads out of the file's directory through a symbolic link, and is not read");
    }
    const FileBytes bytes(real);
    return std::vector<unsigned char>(bytes.Data(), bytes.Data() + bytes.Size());
  };
}

}  // namespace

std::vector<MeshObject> ReadMeshObjects(const std::string& path) {
  const FileBytes bytes(path, RefuseHugeStl(path));
  const SidecarLoader sidecars = SidecarsNextTo(path);
  return ReadMeshObjectsBytes(path, bytes.Data(), bytes.Size(), &sidecars);
}

MeshData ReadMeshFile(const std::string& path) {
  std::vector<MeshObject> objects = ReadMeshObjects(path);
  return Merged(objects, path);
}

}  // namespace stlgeo
