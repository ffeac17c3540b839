// glTF 2.0, as JSON (.gltf, buffers in data: URIs or in side-car files next
// to it) or binary (.glb). Each mesh is one object: the triangles of all its
// primitives together, strips and fans expanded, points and lines passed
// over. Node transforms change no mesh's connectivity and are not applied.
// Every accessor the mesh takes is checked against its buffer view and the
// view against its buffer before a byte is read.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "readers/ByteOrder.h"
#include "readers/Readers.h"
#include "readers/TinyGltf.h"

namespace stlgeo {

namespace {

// Deeper JSON than any glTF writer makes would only feed the parser's
// recursion.
constexpr int kMaxJsonDepth = 64;

int JsonDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > deepest) deepest = depth;
      if (deepest > kMaxJsonDepth) return deepest;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

// Geometry stored by these extensions is not where the accessors say.
bool ChangesGeometry(const std::string& extension) {
  return extension == "KHR_draco_mesh_compression" || extension == "EXT_meshopt_compression" ||
         extension == "KHR_mesh_quantization";
}

// A side-car URI, decoded, that names a file in the glTF file's own
// directory or below it: relative, no "..", no scheme.
bool SafeRelativePath(const std::string& uri) {
  if (uri.empty() || uri.front() == '/' || uri.front() == '\\') return false;
  if (uri.find('\0') != std::string::npos || uri.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = uri.find_first_of("/\\", start);
    if (uri.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

struct Callbacks {
  const SidecarLoader* loader;
  std::string error;  // a refusal of ours, said instead of the parser's
};

bool AnyFile(const std::string&, void*) { return true; }
std::string SamePath(const std::string& path, void*) { return path; }
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }
bool NoImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

bool ReadSidecar(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* data) {
  auto& callbacks = *static_cast<Callbacks*>(data);
  if (!callbacks.error.empty()) return false;
  if (!SafeRelativePath(path)) {
    callbacks.error = "buffer URI " + Quoted(path) +
                      " is not a relative path below the file (nor a data: URI), and is not read";
  } else if (callbacks.loader == nullptr || !*callbacks.loader) {
    callbacks.error = "buffer " + Quoted(path) + " is a side-car file, not read here";
  } else {
    try {
      *out = (*callbacks.loader)(path);
      return true;
    } catch (const ReadError& e) {
      callbacks.error = "buffer " + Quoted(path) + ": " + e.Detail();
    }
  }
  *err = callbacks.error;
  return false;
}

void RefuseUnread(std::string_view name, const nlohmann::json& document) {
  const auto asset = document.find("asset");
  if (asset != document.end() && asset->is_object()) {
    const auto version = asset->find("version");
    if (version != asset->end() && version->is_string() && version->get<std::string>().substr(0, 2) != "2.") {
      Fail(name, "glTF version " + Quoted(version->get<std::string>()) + ": only glTF 2.0 is read");
    }
  }
  const auto required = document.find("extensionsRequired");
  if (required == document.end() || !required->is_array()) return;
  for (const nlohmann::json& extension : *required) {
    if (extension.is_string() && ChangesGeometry(extension.get<std::string>())) {
      Fail(name, "needs the glTF extension " + Quoted(extension.get<std::string>()) + ", not read here");
    }
  }
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line.empty() ? "not a valid glTF file" : line;
}

class MeshBuilder {
 public:
  MeshBuilder(std::string_view name, const tinygltf::Model& model, MeshFormat format)
      : name_(name), model_(model), format_(format) {}

  void Build(std::vector<MeshObject>& objects) {
    for (const std::string& extension : model_.extensionsRequired) {
      if (ChangesGeometry(extension)) Fail(name_, "needs the glTF extension " + Quoted(extension) + ", not read here");
    }
    for (std::size_t m = 0; m < model_.meshes.size(); ++m) {
      const tinygltf::Mesh& mesh = model_.meshes[m];
      MeshObject object;
      object.name = mesh.name;
      object.id = std::to_string(m);
      object.mesh.format = format_;
      where_ = "mesh " + Quoted(object.Label());
      bool triangles = false;
      for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        triangles = Primitive(mesh.primitives[p], p, object.mesh) || triangles;
      }
      if (triangles && !object.mesh.indices.empty()) objects.push_back(std::move(object));
    }
  }

 private:
  // Adds a triangle primitive's positions and corners; false for points and
  // lines.
  bool Primitive(const tinygltf::Primitive& primitive, std::size_t p, MeshData& mesh) {
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    if (mode <= TINYGLTF_MODE_LINE_STRIP) return false;
    const std::string at = where_ + ", primitive " + std::to_string(p);
    if (mode > TINYGLTF_MODE_TRIANGLE_FAN) Fail(name_, at + ": unknown mode " + std::to_string(mode));
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) Fail(name_, at + ": no POSITION attribute");
    const std::size_t base = mesh.positions.size() / 3;
    const View positions = Check(position->second, at + ": POSITION", TINYGLTF_TYPE_VEC3);
    const tinygltf::Accessor& accessor = model_.accessors[static_cast<std::size_t>(position->second)];
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
      Fail(name_, at + ": POSITION accessor " + std::to_string(position->second) + " is not of floats");
    }
    if (base + accessor.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      Fail(name_, at + ": too many vertices");
    }
    mesh.positions.reserve(mesh.positions.size() + 3 * accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
      const unsigned char* v = positions.data + i * positions.stride;
      for (std::size_t k = 0; k < 3; ++k) {
        mesh.positions.push_back(static_cast<double>(LoadLittle<float>(reinterpret_cast<const char*>(v) + 4 * k)));
      }
    }
    corners_.clear();
    if (primitive.indices >= 0) {
      const View indices = Check(primitive.indices, at + ": indices", TINYGLTF_TYPE_SCALAR);
      const tinygltf::Accessor& ia = model_.accessors[static_cast<std::size_t>(primitive.indices)];
      const int type = ia.componentType;
      if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
          type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        Fail(name_, at + ": indices accessor " + std::to_string(primitive.indices) + " is not of unsigned integers");
      }
      corners_.reserve(ia.count);
      for (std::size_t i = 0; i < ia.count; ++i) {
        const char* q = reinterpret_cast<const char*>(indices.data + i * indices.stride);
        const std::uint64_t index = type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? LoadLittle<std::uint8_t>(q)
                                    : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? LoadLittle<std::uint16_t>(q)
                                                                                     : LoadLittle<std::uint32_t>(q);
        if (index >= accessor.count) {
          Fail(name_, at + ": index " + std::to_string(index) + " is out of range (" + std::to_string(accessor.count) +
                          " vertices)");
        }
        corners_.push_back(static_cast<std::int32_t>(base + index));
      }
    } else {
      for (std::size_t i = 0; i < accessor.count; ++i) corners_.push_back(static_cast<std::int32_t>(base + i));
    }
    const std::size_t n = corners_.size();
    const std::size_t triangles = mode == TINYGLTF_MODE_TRIANGLES ? n / 3 : n >= 3 ? n - 2 : 0;
    if (mesh.indices.size() / 3 + triangles > kMaxIndexedTri3s) {
      Fail(name_, where_ + ": more triangles than the library can take (" + std::to_string(kMaxIndexedTri3s) + ")");
    }
    mesh.indices.reserve(mesh.indices.size() + 3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
      if (mode == TINYGLTF_MODE_TRIANGLES) {
        mesh.indices.insert(mesh.indices.end(), &corners_[3 * t], &corners_[3 * t] + 3);
      } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Every other triangle of a strip turns the other way round.
        mesh.indices.insert(mesh.indices.end(), {corners_[t], corners_[t + 1 + t % 2], corners_[t + 2 - t % 2]});
      } else {
        mesh.indices.insert(mesh.indices.end(), {corners_[t + 1], corners_[t + 2], corners_[0]});
      }
    }
    return true;
  }

  struct View {
    const unsigned char* data;
    std::size_t stride;
  };

  // The accessor's elements, every one of them within its view and buffer.
  View Check(int index, const std::string& what, int type) {
    const std::string at = what + " accessor " + std::to_string(index);
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size()) {
      Fail(name_, what + ": accessor " + std::to_string(index) + " does not exist");
    }
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
    if (a.type != type) {
      Fail(name_, at + " is not a " + (type == TINYGLTF_TYPE_VEC3 ? "VEC3" : "SCALAR"));
    }
    if (a.sparse.isSparse) Fail(name_, at + " is sparse, not read here");
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= model_.bufferViews.size()) {
      Fail(name_, at + " has no buffer view");
    }
    const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    const std::string viewAt = "buffer view " + std::to_string(a.bufferView);
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size()) {
      Fail(name_, viewAt + " has no buffer");
    }
    const std::vector<unsigned char>& buffer = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
      Fail(name_, viewAt + " (bytes " + std::to_string(view.byteOffset) + " to " +
                      std::to_string(MulAdd(1, view.byteOffset, view.byteLength)) + ") ends past its buffer of " +
                      std::to_string(buffer.size()) + " bytes");
    }
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    if (componentSize <= 0 || components <= 0) Fail(name_, at + " has an unknown component type");
    const auto element = static_cast<std::size_t>(componentSize * components);
    const std::size_t stride = view.byteStride == 0 ? element : view.byteStride;
    if (stride < element) Fail(name_, viewAt + ": stride " + std::to_string(stride) + " is shorter than an element");
    if (a.count != 0) {
      const std::uint64_t end = MulAdd(a.count - 1, stride, MulAdd(1, a.byteOffset, element));
      if (end > view.byteLength) {
        Fail(name_, at + ": " + std::to_string(a.count) + " elements end past " + viewAt + " (" +
                        std::to_string(end) + " of " + std::to_string(view.byteLength) + " bytes)");
      }
    }
    return {buffer.data() + view.byteOffset + a.byteOffset, stride};
  }

  std::string_view name_;
  const tinygltf::Model& model_;
  MeshFormat format_;
  std::string where_;
  std::vector<std::int32_t> corners_;
};

}  // namespace

bool LooksLikeGlb(std::string_view bytes) noexcept { return bytes.substr(0, 4) == "glTF"; }

void ReadGltf(const ReaderInput& in, const SidecarLoader* sidecars, std::vector<MeshObject>& objects) {
  const bool binary = LooksLikeGlb(std::string_view(in.data, in.size));
  if (in.size > std::numeric_limits<std::uint32_t>::max()) Fail(in.name, "too large for glTF");
  std::string_view json(in.data, in.size);
  if (binary && in.size >= 20) {
    const std::uint32_t length = LoadLittle<std::uint32_t>(in.data + 12);
    json = std::string_view(in.data + 20, std::min<std::size_t>(length, in.size - 20));
  }
  if (JsonDepth(json) > kMaxJsonDepth) Fail(in.name, "JSON nested more than " + std::to_string(kMaxJsonDepth) + " deep");
  Callbacks callbacks{sidecars, {}};
  tinygltf::TinyGLTF parser;
  tinygltf::FsCallbacks fs{AnyFile, SamePath, ReadSidecar, NoWrite, &callbacks};
  parser.SetFsCallbacks(fs);
  parser.SetImageLoader(NoImage, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  bool loaded = false;
  try {
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data);
    const auto size = static_cast<unsigned int>(in.size);
    loaded = binary ? parser.LoadBinaryFromMemory(&model, &err, &warn, bytes, size, "")
                    : parser.LoadASCIIFromString(&model, &err, &warn, in.data, size, "");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The parser's own checks end in an exception for some damage.
    err = "not a valid glTF file";
  }
  if (!callbacks.error.empty()) Fail(in.name, callbacks.error);
  if (!loaded) {
    // The parser stumbles over what it does not know before saying what
    // that is: a glTF 1.0 file, or geometry compressed by an extension.
    const nlohmann::json document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_object()) RefuseUnread(in.name, document);
    Fail(in.name, "glTF: " + FirstLine(err));
  }
  if (model.asset.version.substr(0, 2) != "2.") {
    Fail(in.name, "glTF version " + Quoted(model.asset.version) + ": only glTF 2.0 is read");
  }
  MeshBuilder(in.name, model, binary ? MeshFormat::Glb : MeshFormat::Gltf).Build(objects);
}

}  // namespace stlgeo
