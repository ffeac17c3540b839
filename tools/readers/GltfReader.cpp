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
  ErrorClass errorClass = ErrorClass::Format;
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
      callbacks.errorClass = e.Class();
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

// The parser takes an offset or a stride that is negative or no whole
// number as if the file had left it out, and reads from the start of the
// view: such bytes would be read as what they are not. The JSON is walked
// once more for the few places that hold one.
class OffsetCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;

  // The first fault, or "" when every offset and stride is a whole number
  // of 0 or more.
  const std::string& Fault() const noexcept { return fault_; }

  bool null() override { return Value("null"); }
  bool boolean(bool value) override { return Value(value ? "true" : "false"); }
  bool number_integer(json::number_integer_t value) override { return Value(std::to_string(value)); }
  bool number_unsigned(json::number_unsigned_t) override { return Value(""); }
  bool number_float(json::number_float_t, const json::string_t& text) override { return Value(text); }
  bool string(json::string_t& value) override { return Value(Quoted(value)); }
  bool binary(json::binary_t&) override { return Value("binary data"); }
  bool start_object(std::size_t) override {
    Value("an object");
    frames_.push_back({false, 0, {}});
    return fault_.empty();
  }
  bool key(json::string_t& key) override {
    frames_.back().key = key;
    return true;
  }
  bool end_object() override { return End(); }
  bool start_array(std::size_t) override {
    Value("an array");
    frames_.push_back({true, 0, {}});
    return fault_.empty();
  }
  bool end_array() override { return End(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    bool array;
    std::size_t index;  // of the array's element being read
    std::string key;    // of the object's member being read
  };

  bool End() {
    frames_.pop_back();
    Next();
    return true;
  }

  void Next() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }

  // A value at the current place: an unsigned integer (`shown` empty) or
  // what is shown of anything else.
  bool Value(const std::string& shown) {
    if (!shown.empty() && fault_.empty()) {
      const std::string place = Place();
      if (!place.empty()) fault_ = place + " must be a whole number, 0 or more, not " + shown;
    }
    if (shown.empty() || (shown != "an object" && shown != "an array")) Next();
    return fault_.empty();
  }

  bool Member(std::size_t at, bool array, const char* key = nullptr) const {
    return frames_[at].array == array && (key == nullptr || frames_[at].key == key);
  }

  // "accessor 3: byteOffset" when the place is one that holds an offset or a
  // stride, else "".
  std::string Place() const {
    const std::size_t depth = frames_.size();
    if (depth != 3 && depth != 5) return "";
    const bool accessor = Member(0, false, "accessors");
    if ((!accessor && !Member(0, false, "bufferViews")) || !Member(1, true) || !Member(2, false)) return "";
    const std::string owner = (accessor ? "accessor " : "buffer view ") + std::to_string(frames_[1].index) + ": ";
    const std::string& key = frames_[depth - 1].key;
    if (depth == 3) {
      return key == "byteOffset" || (!accessor && key == "byteStride") ? owner + key : "";
    }
    if (!accessor || frames_[2].key != "sparse" || !Member(3, false) || key != "byteOffset") return "";
    const std::string& part = frames_[3].key;
    return part == "indices" || part == "values" ? owner + "sparse " + part + " byteOffset" : "";
  }

  std::vector<Frame> frames_;
  std::string fault_;
};

// Whether every "byteOffset" and "byteStride" member in the text is plain
// digits: then OffsetCheck has nothing to find, and the walk, which costs
// as much as a parse on the long strings of embedded buffers, is left out.
// An escape could spell a key otherwise: text with one is walked.
bool OffsetsArePlainDigits(std::string_view json) {
  const auto space = [&](std::size_t i) {
    while (i < json.size() && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r')) ++i;
    return i;
  };
  if (json.find("\\u") != std::string_view::npos) return false;
  for (const std::string_view key : {std::string_view("\"byteOffset\""), std::string_view("\"byteStride\"")}) {
    for (std::size_t at = json.find(key); at != std::string_view::npos; at = json.find(key, at + 1)) {
      std::size_t i = space(at + key.size());
      if (i == json.size() || json[i] != ':') continue;  // a string value, not a key
      i = space(i + 1);
      const std::size_t digits = i;
      while (i < json.size() && json[i] >= '0' && json[i] <= '9') ++i;
      // Past 19 digits a number may not fit 64 bits, and is parsed as a double.
      if (i == digits || i - digits > 19) return false;
      if (i < json.size() && (json[i] == '.' || json[i] == 'e' || json[i] == 'E')) return false;
    }
  }
  return true;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line.empty() ? "not a valid glTF file" : line;
}

// A file may expand to at most this many vertices, and as many triangles,
// per byte of it, beyond a first allowance: primitives that take one
// accessor many times over, or accessors of zeros without a buffer, would
// otherwise make gigabytes of a few kilobytes. An honest file without such
// sharing spends at least 12 bytes on a vertex and 1 on a triangle.
constexpr std::uint64_t kMaxExpansion = 16;
constexpr std::uint64_t kExpansionAllowance = std::uint64_t{1} << 20;

// Room for `more` elements at the end, the capacity doubled when it grows:
// a mesh of many primitives must not be copied whole for each.
template <typename T>
void Grow(std::vector<T>& v, std::size_t more) {
  if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}

class MeshBuilder {
 public:
  MeshBuilder(std::string_view name, std::size_t fileSize, const tinygltf::Model& model, MeshFormat format)
      : name_(name),
        model_(model),
        format_(format),
        fileSize_(fileSize),
        limit_(MulAdd(fileSize, kMaxExpansion, kExpansionAllowance)) {}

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
    const std::string positionAt = at + ": POSITION";
    const tinygltf::Accessor& accessor = AccessorOf(position->second, positionAt, TINYGLTF_TYPE_VEC3);
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
      Fail(name_, at + ": POSITION accessor " + std::to_string(position->second) + " is not of floats");
    }
    if (base + accessor.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      Fail(name_, at + ": too many vertices", ErrorClass::Limit);
    }
    Expand(vertices_, accessor.count, at, "vertices");
    const Elements positions = Check(position->second, positionAt);
    Grow(mesh.positions, 3 * accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
      if (positions.data == nullptr) {
        mesh.positions.insert(mesh.positions.end(), 3, 0.0);
        continue;
      }
      const unsigned char* v = positions.data + i * positions.stride;
      for (std::size_t k = 0; k < 3; ++k) {
        mesh.positions.push_back(static_cast<double>(LoadLittle<float>(reinterpret_cast<const char*>(v) + 4 * k)));
      }
    }
    Sparse(accessor, position->second, positionAt, [&](std::size_t i, const char* v) {
      for (std::size_t k = 0; k < 3; ++k) {
        mesh.positions[3 * (base + i) + k] = static_cast<double>(LoadLittle<float>(v + 4 * k));
      }
    });
    corners_.clear();
    if (primitive.indices >= 0) {
      const std::string indicesAt = at + ": indices";
      const tinygltf::Accessor& ia = AccessorOf(primitive.indices, indicesAt, TINYGLTF_TYPE_SCALAR);
      const int type = ia.componentType;
      if (!IsIndexType(type)) {
        Fail(name_, at + ": indices accessor " + std::to_string(primitive.indices) + " is not of unsigned integers");
      }
      Expand(triangles_, Triangles(mode, ia.count), at, "triangles");
      const Elements indices = Check(primitive.indices, indicesAt);
      raw_.clear();
      raw_.reserve(ia.count);
      for (std::size_t i = 0; i < ia.count; ++i) {
        raw_.push_back(indices.data == nullptr ? 0 : LoadIndex(type, indices.data + i * indices.stride));
      }
      Sparse(ia, primitive.indices, indicesAt, [&](std::size_t i, const char* v) { raw_[i] = LoadIndex(type, v); });
      corners_.reserve(ia.count);
      for (const std::uint32_t index : raw_) {
        if (index >= accessor.count) {
          Fail(name_, at + ": index " + std::to_string(index) + " is out of range (" + std::to_string(accessor.count) +
                          " vertices)");
        }
        corners_.push_back(static_cast<std::int32_t>(base + index));
      }
    } else {
      Expand(triangles_, Triangles(mode, accessor.count), at, "triangles");
      corners_.reserve(accessor.count);
      for (std::size_t i = 0; i < accessor.count; ++i) corners_.push_back(static_cast<std::int32_t>(base + i));
    }
    const std::size_t triangles = Triangles(mode, corners_.size());
    if (mesh.indices.size() / 3 + triangles > kMaxIndexedTri3s) {
      Fail(name_, where_ + ": more triangles than the library can take (" + std::to_string(kMaxIndexedTri3s) + ")",
           ErrorClass::Limit);
    }
    Grow(mesh.indices, 3 * triangles);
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

  static std::size_t Triangles(int mode, std::size_t corners) {
    return mode == TINYGLTF_MODE_TRIANGLES ? corners / 3 : corners >= 3 ? corners - 2 : 0;
  }

  static bool IsIndexType(int type) {
    return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
           type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
  }

  static std::uint32_t LoadIndex(int type, const void* at) {
    const char* q = static_cast<const char*>(at);
    return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? LoadLittle<std::uint8_t>(q)
           : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? LoadLittle<std::uint16_t>(q)
                                                            : LoadLittle<std::uint32_t>(q);
  }

  // Counts `more` vertices or triangles against the file's allowance, before
  // any room is made for them.
  void Expand(std::uint64_t& made, std::uint64_t more, const std::string& at, const char* what) {
    made = MulAdd(1, made, more);
    if (made > limit_) {
      Fail(name_, at + ": more than " + std::to_string(limit_) + " " + what + " from a file of " +
                      std::to_string(fileSize_) + " bytes (this tool takes " + std::to_string(kMaxExpansion) +
                      " a byte beyond the first " + std::to_string(kExpansionAllowance) + ")",
           ErrorClass::Limit);
    }
  }

  // An element's bytes, `stride` apart; no data: every element is zeros
  // (an accessor without a buffer view, whose sparse values may set some).
  struct Elements {
    const unsigned char* data;
    std::size_t stride;
  };

  const tinygltf::Accessor& AccessorOf(int index, const std::string& what, int type) {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size()) {
      Fail(name_, what + ": accessor " + std::to_string(index) + " does not exist");
    }
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
    if (a.type != type) {
      Fail(name_, what + " accessor " + std::to_string(index) + " is not a " +
                      (type == TINYGLTF_TYPE_VEC3 ? "VEC3" : "SCALAR"));
    }
    return a;
  }

  struct Span {
    const unsigned char* data;
    std::size_t size;
  };

  // The bytes of a buffer view, which lie within its buffer.
  Span ViewBytes(int index, const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.bufferViews.size()) {
      Fail(name_, what + " has no buffer view");
    }
    const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(index)];
    const std::string viewAt = "buffer view " + std::to_string(index);
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size()) {
      Fail(name_, viewAt + " has no buffer");
    }
    const std::vector<unsigned char>& buffer = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
      Fail(name_, viewAt + " (bytes " + std::to_string(view.byteOffset) + " to " +
                      std::to_string(MulAdd(1, view.byteOffset, view.byteLength)) + ") ends past its buffer of " +
                      std::to_string(buffer.size()) + " bytes");
    }
    return {buffer.data() + view.byteOffset, view.byteLength};
  }

  static std::size_t ElementSize(const tinygltf::Accessor& a) {
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    return componentSize <= 0 || components <= 0 ? 0 : static_cast<std::size_t>(componentSize * components);
  }

  // The accessor's elements, every one of them within its view and buffer.
  Elements Check(int index, const std::string& what) {
    const std::string at = what + " accessor " + std::to_string(index);
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
    const std::size_t element = ElementSize(a);
    if (element == 0) Fail(name_, at + " has an unknown component type");
    if (a.bufferView < 0 && a.byteOffset == 0) return {nullptr, element};
    const Span view = ViewBytes(a.bufferView, at);
    const std::string viewAt = "buffer view " + std::to_string(a.bufferView);
    const std::size_t byteStride = model_.bufferViews[static_cast<std::size_t>(a.bufferView)].byteStride;
    const std::size_t stride = byteStride == 0 ? element : byteStride;
    if (stride < element) Fail(name_, viewAt + ": stride " + std::to_string(stride) + " is shorter than an element");
    if (a.count != 0) {
      const std::uint64_t end = MulAdd(a.count - 1, stride, MulAdd(1, a.byteOffset, element));
      if (end > view.size) {
        Fail(name_, at + ": " + std::to_string(a.count) + " elements end past " + viewAt + " (" +
                        std::to_string(end) + " of " + std::to_string(view.size) + " bytes)");
      }
    }
    return {view.data + a.byteOffset, stride};
  }

  // Hands `set` the element number and the bytes of each value a sparse
  // accessor puts over its elements, all checked first.
  template <typename Set>
  void Sparse(const tinygltf::Accessor& a, int index, const std::string& what, Set&& set) {
    if (!a.sparse.isSparse) return;
    const std::string at = what + " accessor " + std::to_string(index) + ": sparse";
    const auto& sparse = a.sparse;
    if (sparse.count < 0 || static_cast<std::size_t>(sparse.count) > a.count) {
      Fail(name_, at + " count " + std::to_string(sparse.count) + " is not between 0 and the accessor's " +
                      std::to_string(a.count));
    }
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) {
      Fail(name_, at + " byteOffset must be a whole number, 0 or more, not " +
                      std::to_string(std::min(sparse.indices.byteOffset, sparse.values.byteOffset)));
    }
    const int type = sparse.indices.componentType;
    if (!IsIndexType(type)) Fail(name_, at + " indices are not of unsigned integers");
    const auto count = static_cast<std::size_t>(sparse.count);
    const std::size_t indexSize = static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(type)));
    const unsigned char* indices = SparseBytes(sparse.indices.bufferView, sparse.indices.byteOffset, count, indexSize,
                                               at + " indices");
    const std::size_t element = ElementSize(a);
    const unsigned char* values = SparseBytes(sparse.values.bufferView, sparse.values.byteOffset, count, element,
                                              at + " values");
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t target = LoadIndex(type, indices + i * indexSize);
      if (target >= a.count) {
        Fail(name_, at + " index " + std::to_string(target) + " is out of range (" + std::to_string(a.count) +
                        " elements)");
      }
      set(target, reinterpret_cast<const char*>(values + i * element));
    }
  }

  // `count` tightly packed elements of `size` bytes at `offset` in a view.
  const unsigned char* SparseBytes(int view, int offset, std::size_t count, std::size_t size, const std::string& what) {
    const Span bytes = ViewBytes(view, what);
    const std::uint64_t end = MulAdd(count, size, static_cast<std::uint64_t>(offset));
    if (end > bytes.size) {
      Fail(name_, what + ": " + std::to_string(count) + " elements end past buffer view " + std::to_string(view) +
                      " (" + std::to_string(end) + " of " + std::to_string(bytes.size) + " bytes)");
    }
    return bytes.data + offset;
  }

  std::string_view name_;
  const tinygltf::Model& model_;
  MeshFormat format_;
  std::uint64_t fileSize_;
  std::uint64_t limit_;
  std::uint64_t vertices_ = 0;   // made so far, of every mesh
  std::uint64_t triangles_ = 0;
  std::string where_;
  std::vector<std::uint32_t> raw_;  // a primitive's indices as the file gives them
  std::vector<std::int32_t> corners_;
};

}  // namespace

bool LooksLikeGlb(std::string_view bytes) noexcept { return bytes.substr(0, 4) == "glTF"; }

void ReadGltf(const ReaderInput& in, const SidecarLoader* sidecars, std::vector<MeshObject>& objects) {
  const bool binary = LooksLikeGlb(std::string_view(in.data, in.size));
  if (in.size > std::numeric_limits<std::uint32_t>::max()) Fail(in.name, "too large for glTF", ErrorClass::Limit);
  std::string_view json(in.data, in.size);
  if (binary && in.size >= 20) {
    const std::uint32_t length = LoadLittle<std::uint32_t>(in.data + 12);
    json = std::string_view(in.data + 20, std::min<std::size_t>(length, in.size - 20));
  }
  if (JsonDepth(json) > kMaxJsonDepth) Fail(in.name, "JSON nested more than " + std::to_string(kMaxJsonDepth) + " deep", ErrorClass::Limit);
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
  if (!callbacks.error.empty()) Fail(in.name, callbacks.error, callbacks.errorClass);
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
  if (!OffsetsArePlainDigits(json)) {
    OffsetCheck offsets;
    nlohmann::json::sax_parse(json.begin(), json.end(), &offsets);
    if (!offsets.Fault().empty()) Fail(in.name, offsets.Fault());
  }
  MeshBuilder(in.name, in.size, model, binary ? MeshFormat::Glb : MeshFormat::Gltf).Build(objects);
}

}  // namespace stlgeo
