// AMF: XML, plain or as the one .amf file of a zip archive. Each <object>
// is one object here: its <vertex> coordinates and the <triangle> corners of
// all its <volume>s, which share the object's vertices. A name comes from
// the object's <metadata type="name">.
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

// A state machine over the XML events: Start notes which element is open and whether its text is
// wanted, Text gathers it, and End parses it and adds the finished vertex or triangle to current_.
// The object's end tag hands current_ to Finish.
class AmfHandler : public XmlHandler {
 public:
  explicit AmfHandler(std::vector<MeshObject>& objects) : objects_(objects) {}

  void Start(std::string_view, std::string_view local, const char** attributes) override {
    // Counted for elements outside objects too, so that End sees the same depth for an element as
    // Start did.
    ++depth_;
    text_.clear();
    // A child element ends its parent's collecting for good: in an x element, a number broken up
    // by another tag is not taken, and the vertex then counts as lacking x.
    collect_ = false;
    if (local == "object") {
      inObject_ = true;
      objectDepth_ = depth_;
      // Finish may have moved the last object out of current_, so each object starts from a new
      // one.
      current_ = MeshObject();
      current_.mesh.format = format_;
      if (const char* id = Attribute(attributes, "id")) {
        // Constellations name objects by id, and the tool names its lines
        // and files by it: an id given twice would mean two objects.
        if (!ids_.insert(id).second) throw XmlStream::Error{"two objects have the id " + Quoted(id)};
        current_.id = id;
      }
    } else if (!inObject_) {
      // Only a direct child of the object names it; metadata deeper down, as in a volume, is
      // passed over.
      return;
    } else if (local == "metadata" && depth_ == objectDepth_ + 1) {
      const char* type = Attribute(attributes, "type");
      collect_ = type != nullptr && std::string_view(type) == "name";
    } else if (local == "vertex") {
      inVertex_ = true;
      // Vertices and triangles share have_, so it is cleared at the start of each.
      have_[0] = have_[1] = have_[2] = false;
    } else if (local == "triangle") {
      inTriangle_ = true;
      have_[0] = have_[1] = have_[2] = false;
    } else if ((inVertex_ && (local == "x" || local == "y" || local == "z")) ||
               (inTriangle_ && (local == "v1" || local == "v2" || local == "v3"))) {
      collect_ = true;
    }
  }

  void Text(std::string_view text) override {
    if (!collect_) return;
    // A number is short; a name is shown in a line: neither needs more.
    if (text_.size() + text.size() > 4096) throw XmlStream::Error{"element text too long"};
    // Appended, since the text of one element may arrive in several pieces.
    text_ += text;
  }

  void End(std::string_view, std::string_view local) override {
    // The depth before the decrement is the one Start gave this element.
    const int depth = depth_--;
    const bool collected = collect_;
    collect_ = false;
    if (!inObject_) return;
    if (local == "object" && depth == objectDepth_) {
      inObject_ = false;
      Finish();
    } else if (collected && local == "metadata") {
      current_.name = text_;
    } else if (collected && inVertex_ && local.size() == 1) {
      // Start collects only x, y and z as one-letter names here, so the axis is 0, 1 or 2; a
      // repeated coordinate overwrites the earlier one.
      const std::size_t axis = static_cast<std::size_t>(local[0] - 'x');
      if (!ParseDouble(Trimmed(text_), xyz_[axis])) Error("bad number " + Quoted(text_));
      have_[axis] = true;
    } else if (collected && inTriangle_ && local.size() == 2) {
      const std::size_t corner = static_cast<std::size_t>(local[1] - '1');
      std::int64_t index = 0;
      // Only the range of int32 is checked here, before the narrowing cast; the vertex count is
      // final only at the object's end, where Finish compares against it.
      if (!ParseInt(Trimmed(text_), index) || index < 0 || index > std::numeric_limits<std::int32_t>::max()) {
        Error("bad vertex index " + Quoted(text_));
      }
      corners_[corner] = static_cast<std::int32_t>(index);
      have_[corner] = true;
    } else if (local == "vertex" && inVertex_) {
      inVertex_ = false;
      if (!have_[0] || !have_[1] || !have_[2]) Error("vertex without x, y or z");
      // Checked before the insert, so a vertex number fits in the int32 of a corner.
      if (current_.mesh.positions.size() / 3 >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        Error("too many vertices", ErrorClass::Limit);
      }
      current_.mesh.positions.insert(current_.mesh.positions.end(), xyz_, xyz_ + 3);
    } else if (local == "triangle" && inTriangle_) {
      inTriangle_ = false;
      if (!have_[0] || !have_[1] || !have_[2]) Error("triangle without v1, v2 or v3");
      if (current_.mesh.indices.size() / 3 >= kMaxIndexedTri3s) {
        Error("more triangles than the library can take (" + std::to_string(kMaxIndexedTri3s) + ")",
              ErrorClass::Limit);
      }
      current_.mesh.indices.insert(current_.mesh.indices.end(), corners_, corners_ + 3);
    }
  }

  // Copied into each object at its start tag, so it must be set before any XML is fed.
  MeshFormat format_ = MeshFormat::Amf;

 private:
  // Checks each corner against the object's full vertex count, so triangles may come before the
  // vertices they use. Entry 7 of the indices belongs to triangle 7 / 3 = 2, counted from 0.
  void Finish() {
    const std::size_t vertices = current_.mesh.positions.size() / 3;
    const std::vector<std::int32_t>& indices = current_.mesh.indices;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (static_cast<std::size_t>(indices[i]) >= vertices) {
        Error("triangle " + std::to_string(i / 3) + ": vertex index " + std::to_string(indices[i]) +
              " is out of range (" + std::to_string(vertices) + " vertices)");
      }
    }
    // An object without triangles is dropped without an error, but its id stays taken.
    if (!indices.empty()) objects_.push_back(std::move(current_));
  }

  [[noreturn]] void Error(const std::string& what, ErrorClass kind = ErrorClass::Format) const {
    throw XmlStream::Error{"object " + Quoted(current_.Label()) + ": " + what, kind};
  }

  // Returns a view into the caller's text, valid only while that text is unchanged.
  static std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
  }

  std::vector<MeshObject>& objects_;
  std::set<std::string> ids_;  // of the objects so far
  MeshObject current_;
  int depth_ = 0;
  int objectDepth_ = 0;
  bool inObject_ = false;
  bool inVertex_ = false;
  bool inTriangle_ = false;
  bool collect_ = false;
  bool have_[3] = {false, false, false};
  double xyz_[3] = {0, 0, 0};
  std::int32_t corners_[3] = {0, 0, 0};
  std::string text_;
};

}  // namespace

// Objects are appended as their end tags are met, so those completed before an error are already
// in the list when it is thrown.
void ReadAmf(const ReaderInput& in, std::vector<MeshObject>& objects) {
  AmfHandler handler(objects);
  if (!LooksLikeZip(std::string_view(in.data, in.size))) {
    XmlStream xml(std::string(in.name), handler);
    xml.Feed(in.data, in.size);
    xml.Finish();
    return;
  }
  handler.format_ = MeshFormat::AmfZip;
  const ZipArchive zip(in.name, in.data, in.size);
  const std::int64_t entry = zip.FindSuffix(".amf");
  if (entry < 0) Fail(in.name, "a zip archive without an .amf file");
  XmlStream xml(std::string(in.name) + ": " + zip.EntryName(entry), handler);
  // The entry is parsed piece by piece as it is unpacked, so the whole XML text need not be held
  // here.
  zip.Stream(entry, [&](const char* data, std::size_t size) { xml.Feed(data, size); });
  xml.Finish();
}

}  // namespace stlgeo
