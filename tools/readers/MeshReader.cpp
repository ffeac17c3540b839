#include "readers/MeshReader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "readers/ByteOrder.h"
#include "readers/FileBytes.h"
#include "readers/Readers.h"
#include "readers/TextCursor.h"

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
// has NUL bytes early on (in its count, floats or attributes); text has none.
bool LooksBinary(const char* data, std::size_t size) {
  return std::memchr(data, 0, std::min<std::size_t>(size, 512)) != nullptr;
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
    if (line != 0) FailAt(name, line, what);
    Fail(name, what);
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    indices.push_back(corners[0]);
    indices.push_back(corners[k]);
    indices.push_back(corners[k + 1]);
  }
}

MeshFormat DetectFormat(std::string_view name, const char* data, std::size_t size) {
  std::string_view text(data, size);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  if (text.substr(0, 4) == "ply\n" || text.substr(0, 5) == "ply\r\n") return MeshFormat::PlyAscii;
  if (IsBinaryStlSize(data, size)) return MeshFormat::StlBinary;
  const std::string_view first = FirstWord(text.substr(0, 4096));
  if (IsOffKeyword(first)) return MeshFormat::Off;
  std::string_view start = text;
  while (!start.empty() && IsSpace(start.front())) start.remove_prefix(1);
  const bool binary = LooksBinary(data, size);
  if (StartsWithWord(start, "solid")) return binary ? MeshFormat::StlBinary : MeshFormat::StlAscii;
  if (!binary && IsObjKeyword(first)) return MeshFormat::Obj;
  std::string buffer;
  const std::string_view extension = Extension(name, buffer);
  if (extension == ".stl") return MeshFormat::StlBinary;
  if (extension == ".obj") return MeshFormat::Obj;
  if (extension == ".off") return MeshFormat::Off;
  if (extension == ".ply") return MeshFormat::PlyAscii;
  Fail(name, "not a mesh file this tool reads (STL, OBJ, OFF or PLY)");
}

MeshData ReadMeshBytes(std::string_view name, const char* data, std::size_t size) {
  if (size == 0) Fail(name, "empty file");
  const MeshFormat format = DetectFormat(name, data, size);
  // Text formats may start with a UTF-8 byte order mark; binary STL headers
  // are free-form and keep every byte.
  const std::size_t skip =
      format != MeshFormat::StlBinary && std::string_view(data, size).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  const ReaderInput in{name, data + skip, size - skip};
  MeshData mesh;
  switch (format) {
    case MeshFormat::StlBinary: ReadStlBinary(in, mesh); break;
    case MeshFormat::StlAscii: ReadStlAscii(in, mesh); break;
    case MeshFormat::Obj: ReadObj(in, mesh); break;
    case MeshFormat::Off: ReadOff(in, mesh); break;
    case MeshFormat::PlyAscii:
    case MeshFormat::PlyBinaryLittle:
    case MeshFormat::PlyBinaryBig: ReadPly(in, mesh); break;
  }
  if (mesh.Tri3Count() == 0) Fail(name, "no triangles");
  return mesh;
}

MeshData ReadMeshFile(const std::string& path) {
  // A binary STL's size and count tell before a byte more is read that the
  // library cannot take it: refuse it from there rather than read 24 GB.
  const auto refuseHugeStl = [&](std::string_view head, std::uint64_t size) {
    if (head.size() == FileBytes::kHeadSize && head.substr(0, 4) != "ply\n" && head.substr(0, 5) != "ply\r\n" &&
        IsBinaryStlSize(head.data(), size) && LoadLittle<std::uint32_t>(head.data() + 80) > kMaxSoupTri3s) {
      RefuseStlCount(path, LoadLittle<std::uint32_t>(head.data() + 80));
    }
  };
  const FileBytes bytes(path, refuseHugeStl);
  return ReadMeshBytes(path, bytes.Data(), bytes.Size());
}

}  // namespace stlgeo
