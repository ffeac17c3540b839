// OBJ: `v` positions and `f` faces in every corner form (v, v/vt, v//vn,
// v/vt/vn, and v/ with an empty texture index, as some exporters write),
// 1-based or negative (relative to the last vertex so far).
// Other statements carry nothing this tool needs and are skipped.
#include <limits>
#include <string>

#include "readers/Readers.h"
#include "readers/TextCursor.h"

namespace stlgeo {

namespace {

class ObjParser {
 public:
  ObjParser(const ReaderInput& in, MeshData& out) : in_(in), out_(out) {}

  void Parse() {
    out_.format = MeshFormat::Obj;
    TextCursor cursor(in_.data, in_.data + in_.size);
    std::string_view line;
    while (cursor.NextLine(line)) {
      line_ = cursor.Line();
      line = StripComment(line, '#');
      const std::string_view keyword = NextWord(line);
      if (keyword == "v") {
        Vertex(line);
      } else if (keyword == "vt") {
        ++texCoords_;
      } else if (keyword == "vn") {
        ++normals_;
      } else if (keyword == "f") {
        Face(line);
      }
    }
  }

 private:
  void Vertex(std::string_view rest) {
    if (vertices_ == std::numeric_limits<std::int32_t>::max()) Error("too many vertices", ErrorClass::Limit);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view word = NextWord(rest);
      double value = 0;
      if (word.empty()) Error("vertex has fewer than 3 coordinates");
      if (!ParseDouble(word, value)) Error("bad number " + Quoted(word));
      out_.positions.push_back(value);
    }
    ++vertices_;
  }

  void Face(std::string_view rest) {
    corners_.clear();
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
      corners_.push_back(Corner(word));
    }
    if (corners_.size() < 3) {
      Error("face has " + std::to_string(corners_.size()) + " vertices, at least 3 are needed");
    }
    AddFan(out_.indices, corners_.data(), corners_.size(), in_.name, line_);
  }

  // "v", "v/", "v/vt", "v//vn" or "v/vt/vn": the 0-based position index.
  std::int32_t Corner(std::string_view word) {
    std::string_view parts[3];
    std::size_t count = 0;
    std::string_view rest = word;
    for (;;) {
      if (count == 3) Error("bad face corner " + Quoted(word));
      const std::size_t slash = rest.find('/');
      parts[count++] = rest.substr(0, slash);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // Only the texture part may be empty: "v/" says no more than "v".
    if (parts[0].empty() || (count == 3 && parts[2].empty())) {
      Error("bad face corner " + Quoted(word));
    }
    const std::int32_t position = Resolve(parts[0], vertices_, "vertex", word);
    if (count > 1 && !parts[1].empty()) Resolve(parts[1], texCoords_, "texture coordinate", word);
    if (count > 2) Resolve(parts[2], normals_, "normal", word);
    return position;
  }

  // A 1-based or negative reference to one of the `defined` items so far.
  std::int32_t Resolve(std::string_view token, std::int64_t defined, const char* what,
                       std::string_view word) {
    std::int64_t index = 0;
    if (!ParseInt(token, index)) Error("bad face corner " + Quoted(word));
    const std::int64_t resolved = index > 0 ? index - 1 : defined + index;
    if (index == 0 || resolved < 0 || resolved >= defined) {
      Error(std::string(what) + " index " + std::to_string(index) + " in " + Quoted(word) +
            " is out of range (" + std::to_string(defined) + " defined so far)");
    }
    return static_cast<std::int32_t>(resolved);
  }

  [[noreturn]] void Error(const std::string& what, ErrorClass kind = ErrorClass::Format) const {
    FailAt(in_.name, line_, what, kind);
  }

  const ReaderInput& in_;
  MeshData& out_;
  std::uint64_t line_ = 0;
  std::int64_t vertices_ = 0;
  std::int64_t texCoords_ = 0;
  std::int64_t normals_ = 0;
  std::vector<std::int32_t> corners_;
};

}  // namespace

void ReadObj(const ReaderInput& in, MeshData& out) { ObjParser(in, out).Parse(); }

}  // namespace stlgeo
