// 3MF: a zip package whose model part (named by the package's relationships,
// 3D/3dmodel.model by convention) lists objects. Each object of type "model"
// with a <mesh> is one object here, its <vertex> positions and <triangle>
// corners as they stand; objects built of components, support objects and
// the build items' transforms change no object's connectivity and are
// passed over. Slicers that use the production extension keep the meshes
// in model parts of their own (3D/Objects/*.model): their objects follow,
// part by part, with ids made unique by the part's name ("PART#ID").
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "readers/Readers.h"
#include "readers/TextCursor.h"
#include "readers/XmlStream.h"
#include "readers/ZipArchive.h"

namespace stlgeo {

namespace {

constexpr std::string_view kCoreNamespace = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr std::string_view kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";

// The target of the package's 3D model relationship.
class RelationshipsHandler : public XmlHandler {
 public:
  void Start(std::string_view, std::string_view local, const char** attributes) override {
    if (local != "Relationship" || !target.empty()) return;
    const char* type = Attribute(attributes, "Type");
    const char* to = Attribute(attributes, "Target");
    if (type != nullptr && to != nullptr && type == kModelRelationship) target = to;
  }
  void End(std::string_view, std::string_view) override {}

  std::string target;
};

class ModelHandler : public XmlHandler {
 public:
  ModelHandler(std::vector<MeshObject>& objects, std::string idPrefix)
      : objects_(objects), idPrefix_(std::move(idPrefix)) {}

  void Start(std::string_view ns, std::string_view local, const char** attributes) override {
    // Extensions put their own elements in their own namespaces.
    if (!ns.empty() && ns != kCoreNamespace) return;
    if (local == "object") {
      inObject_ = true;
      hasMesh_ = false;
      const char* type = Attribute(attributes, "type");
      isModel_ = type == nullptr || std::string_view(type) == "model";
      current_ = MeshObject();
      current_.mesh.format = MeshFormat::ThreeMf;
      const char* id = Attribute(attributes, "id");
      const char* name = Attribute(attributes, "name");
      // Build items and components name objects by id: two of one id make
      // the part mean two things, and the objects' lines and files one name.
      if (id != nullptr && !ids_.insert(id).second) {
        throw XmlStream::Error{"two objects have the id " + Quoted(id)};
      }
      if (id != nullptr) current_.id = idPrefix_ + id;
      if (name != nullptr) current_.name = name;
    } else if (!inObject_) {
      return;
    } else if (local == "mesh") {
      hasMesh_ = true;
    } else if (local == "vertex" && hasMesh_) {
      Vertex(attributes);
    } else if (local == "triangle" && hasMesh_) {
      Triangle(attributes);
    }
  }

  void End(std::string_view ns, std::string_view local) override {
    if ((!ns.empty() && ns != kCoreNamespace) || local != "object" || !inObject_) return;
    inObject_ = false;
    if (!isModel_ || !hasMesh_) return;
    const std::size_t vertices = current_.mesh.positions.size() / 3;
    const std::vector<std::int32_t>& indices = current_.mesh.indices;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (static_cast<std::size_t>(indices[i]) >= vertices) {
        throw XmlStream::Error{"object " + ObjectLabel() + ": triangle " + std::to_string(i / 3) +
                               ": vertex index " + std::to_string(indices[i]) + " is out of range (" +
                               std::to_string(vertices) + " vertices)"};
      }
    }
    if (!indices.empty()) objects_.push_back(std::move(current_));
  }

 private:
  void Vertex(const char** attributes) {
    if (current_.mesh.positions.size() / 3 >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw XmlStream::Error{"object " + ObjectLabel() + ": too many vertices", ErrorClass::Limit};
    }
    for (const char* axis : {"x", "y", "z"}) {
      const char* text = Attribute(attributes, axis);
      double value = 0;
      if (text == nullptr) throw XmlStream::Error{"object " + ObjectLabel() + ": vertex without " + axis};
      if (!ParseDouble(Trimmed(text), value)) {
        throw XmlStream::Error{"object " + ObjectLabel() + ": bad number " + Quoted(text)};
      }
      current_.mesh.positions.push_back(value);
    }
  }

  void Triangle(const char** attributes) {
    if (current_.mesh.indices.size() / 3 >= kMaxIndexedTri3s) {
      throw XmlStream::Error{"object " + ObjectLabel() + ": more triangles than the library can take (" +
                             std::to_string(kMaxIndexedTri3s) + ")",
                             ErrorClass::Limit};
    }
    for (const char* corner : {"v1", "v2", "v3"}) {
      const char* text = Attribute(attributes, corner);
      std::int64_t index = 0;
      if (text == nullptr) throw XmlStream::Error{"object " + ObjectLabel() + ": triangle without " + corner};
      if (!ParseInt(Trimmed(text), index) || index < 0 || index > std::numeric_limits<std::int32_t>::max()) {
        throw XmlStream::Error{"object " + ObjectLabel() + ": bad vertex index " + Quoted(text)};
      }
      current_.mesh.indices.push_back(static_cast<std::int32_t>(index));
    }
  }

  static std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
  }

  std::string ObjectLabel() const { return Quoted(current_.Label()); }

  std::vector<MeshObject>& objects_;
  std::string idPrefix_;
  std::set<std::string> ids_;  // of the part's objects so far
  MeshObject current_;
  bool inObject_ = false;
  bool isModel_ = false;
  bool hasMesh_ = false;
};

void ParseEntry(const ZipArchive& zip, std::string_view name, std::int64_t entry, XmlHandler& handler) {
  XmlStream xml(std::string(name) + ": " + zip.EntryName(entry), handler);
  zip.Stream(entry, [&](const char* data, std::size_t size) { xml.Feed(data, size); });
  xml.Finish();
}

}  // namespace

void ReadThreeMf(const ReaderInput& in, std::vector<MeshObject>& objects) {
  const ZipArchive zip(in.name, in.data, in.size);
  std::int64_t model = -1;
  if (const std::int64_t rels = zip.Find("_rels/.rels"); rels >= 0) {
    RelationshipsHandler relationships;
    ParseEntry(zip, in.name, rels, relationships);
    std::string_view target = relationships.target;
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    if (!target.empty()) model = zip.Find(target);
  }
  if (model < 0) model = zip.Find("3D/3dmodel.model");
  if (model < 0) Fail(in.name, "a zip archive without a 3D model part (3D/3dmodel.model)");
  std::vector<std::int64_t> parts = {model};
  for (std::int64_t entry = 0; entry < zip.Entries(); ++entry) {
    const std::string part = zip.EntryName(entry);
    if (entry != model && part.size() >= 6 && SameWord(part.substr(part.size() - 6), ".model")) parts.push_back(entry);
  }
  zip.CheckTotal(parts, "the model parts");
  for (const std::int64_t part : parts) {
    ModelHandler handler(objects, part == model ? std::string() : zip.EntryName(part) + "#");
    ParseEntry(zip, in.name, part, handler);
  }
}

}  // namespace stlgeo
