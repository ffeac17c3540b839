/*
 * Holds the helpers that mesh readers share: printed names for formats and error classes, the
 * throwing of ReadError, the quoting of tokens for messages, and the expansion of an indexed mesh
 * into a soup. The three Fail functions differ only in the detail, class and errno they hand to
 * ReadError, whose constructor joins file name and detail. Nothing here keeps state between calls.
 */
#include "readers/MeshData.h"

#include <cstdio>
#include <cstring>

namespace stlgeo {

const char* FormatName(MeshFormat format) noexcept {
  switch (format) {
    case MeshFormat::StlBinary: return "stl-binary";
    case MeshFormat::StlAscii: return "stl-ascii";
    case MeshFormat::Obj: return "obj";
    case MeshFormat::Off: return "off";
    case MeshFormat::PlyAscii: return "ply-ascii";
    case MeshFormat::PlyBinaryLittle: return "ply-binary-le";
    case MeshFormat::PlyBinaryBig: return "ply-binary-be";
    case MeshFormat::ThreeMf: return "3mf";
    case MeshFormat::Amf: return "amf";
    case MeshFormat::AmfZip: return "amf-zip";
    case MeshFormat::Gltf: return "gltf";
    case MeshFormat::Glb: return "glb";
  }
  return "unknown";
}

const char* ErrorClassName(ErrorClass kind) noexcept {
  switch (kind) {
    case ErrorClass::Io: return "io";
    case ErrorClass::Format: return "format";
    case ErrorClass::Limit: return "limit";
    case ErrorClass::Memory: return "memory";
    case ErrorClass::Timeout: return "timeout";
    case ErrorClass::Crashed: return "crashed";
  }
  // A value outside the enum falls back to the class that Fail also takes by default.
  return "format";
}

void Fail(std::string_view name, const std::string& what, ErrorClass kind) {
  throw ReadError(name, what, kind);
}

void FailErrno(std::string_view name, int systemError) {
  throw ReadError(name, std::strerror(systemError), ErrorClass::Io, systemError);
}

void FailAt(std::string_view name, std::uint64_t line, const std::string& what, ErrorClass kind) {
  throw ReadError(name, "line " + std::to_string(line) + ": " + what, kind);
}

std::string Quoted(std::string_view token) {
  constexpr std::size_t kShown = 32;
  std::string out = "'";
  for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
    // Unsigned, so that a byte such as 0xE9 prints as \xE9 and isn't sign-extended.
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  // The limit counts bytes of the token, not of the output: 32 escaped bytes take 128 characters.
  if (token.size() > kShown) out += "...";
  return out + "'";
}

std::vector<double> SoupFromIndexed(const MeshData& mesh, std::string_view name) {
  const std::uint64_t tri3s = mesh.indices.size() / 3;
  // Checked before the reserve, so a mesh past the limit is refused without allocating its soup.
  if (tri3s > kMaxSoupTri3s) {
    Fail(name, std::to_string(tri3s) + " triangles are more than a soup call can carry (" +
                   std::to_string(kMaxSoupTri3s) + ")",
         ErrorClass::Limit);
  }
  std::vector<double> soup;
  // Three doubles per index: 2 triangles have 6 indices and give 18 doubles.
  soup.reserve(mesh.indices.size() * 3);
  for (const std::int32_t index : mesh.indices) {
    // Indices must already lie within positions; index 2 copies doubles 6 to 8.
    const double* p = mesh.positions.data() + 3 * static_cast<std::size_t>(index);
    soup.insert(soup.end(), p, p + 3);
  }
  return soup;
}

}  // namespace stlgeo
