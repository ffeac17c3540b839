// OFF: a header keyword ([ST][C][N]OFF), the counts "V F [E]", V vertex lines
// and F face lines "n i0 ... in-1", 0-based. Values past the ones used on a
// line (normals, colours, texture coordinates) are skipped; '#' starts a
// comment.
#include <algorithm>
#include <limits>
#include <string>

#include "readers/Readers.h"
#include "readers/TextCursor.h"

namespace stlgeo {

namespace {

class OffParser {
 public:
  OffParser(const ReaderInput& in, MeshData& out)
      : in_(in), out_(out), cursor_(in.data, in.data + in.size) {}

  void Parse() {
    out_.format = MeshFormat::Off;
    std::string_view rest = Keyword();
    const std::int64_t vertices = HeaderCount(rest);
    const std::int64_t faces = HeaderCount(rest);
    // The edge count is unused and many writers leave it out: it is read
    // only when it shares the face count's line, so that a first vertex line
    // is never taken for it.
    if (const std::string_view edges = NextWord(rest); !edges.empty()) {
      std::int64_t count = 0;
      if (!ParseInt(edges, count) || count < 0) Error("bad count " + Quoted(edges) + " in the header");
    }
    if (vertices > std::numeric_limits<std::int32_t>::max()) Error("too many vertices", ErrorClass::Limit);
    // The shortest vertex line is "0 0 0\n", the shortest face line "0\n"
    // (refused once read, by what is wrong with it).
    const auto left = static_cast<std::uint64_t>(in_.data + in_.size - cursor_.Position());
    const std::uint64_t needed =
        MulAdd(static_cast<std::uint64_t>(faces), 2, MulAdd(static_cast<std::uint64_t>(vertices), 6, 0));
    if (needed > left + 1) {
      Error("the header declares " + std::to_string(vertices) + " vertices and " +
            std::to_string(faces) + " faces, more than the remaining " + std::to_string(left) +
            " bytes can hold");
    }
    out_.positions.reserve(3 * static_cast<std::size_t>(vertices));
    // As many triangles as the rest can hold ("3 0 0 0\n" each), and no more
    // up front, however many faces the header declares.
    out_.indices.reserve(3 * static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(faces), left / 8 + 1)));
    for (std::int64_t v = 0; v < vertices; ++v) Vertex(v, vertices);
    for (std::int64_t f = 0; f < faces; ++f) Face(f, faces, vertices);
  }

 private:
  // The header keyword; returns what follows it on its line.
  std::string_view Keyword() {
    std::string_view line;
    if (!DataLine(line)) Error("no OFF header");
    std::string_view word = NextWord(line);
    const std::string_view keyword = word;
    if (word.substr(0, 2) == "ST") word.remove_prefix(2);
    if (word.substr(0, 1) == "C") word.remove_prefix(1);
    if (word.substr(0, 1) == "N") word.remove_prefix(1);
    if (word.substr(0, 1) == "4" || word.substr(0, 1) == "n") {
      Error(Quoted(keyword) + ": only 3-dimensional OFF files are supported");
    }
    if (word != "OFF") Error("expected an OFF header, found " + Quoted(keyword));
    return line;
  }

  // The next of "V F", on the header line or on the lines after it.
  std::int64_t HeaderCount(std::string_view& rest) {
    std::string_view word = NextWord(rest);
    while (word.empty()) {
      if (!DataLine(rest)) Error("file ends in the header: expected the vertex, face and edge counts");
      word = NextWord(rest);
    }
    std::int64_t count = 0;
    if (!ParseInt(word, count) || count < 0) Error("bad count " + Quoted(word) + " in the header");
    return count;
  }

  void Vertex(std::int64_t v, std::int64_t vertices) {
    std::string_view line;
    if (!DataLine(line)) {
      Error("file ends early: " + std::to_string(v) + " of " + std::to_string(vertices) +
            " vertices read");
    }
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view word = NextWord(line);
      double value = 0;
      if (word.empty()) Error("vertex has fewer than 3 coordinates");
      if (!ParseDouble(word, value)) Error("bad number " + Quoted(word));
      out_.positions.push_back(value);
    }
  }

  void Face(std::int64_t f, std::int64_t faces, std::int64_t vertices) {
    std::string_view line;
    if (!DataLine(line)) {
      Error("file ends early: " + std::to_string(f) + " of " + std::to_string(faces) +
            " faces read");
    }
    const std::string_view first = NextWord(line);
    std::int64_t n = 0;
    if (!ParseInt(first, n)) Error("bad vertex count " + Quoted(first));
    if (n < 3) Error("face has " + std::to_string(n) + " vertices, at least 3 are needed");
    corners_.clear();
    for (std::int64_t k = 0; k < n; ++k) {
      const std::string_view word = NextWord(line);
      std::int64_t index = 0;
      if (word.empty()) Error("face has fewer than the " + std::to_string(n) + " indices it declares");
      if (!ParseInt(word, index)) Error("bad index " + Quoted(word));
      if (index < 0 || index >= vertices) {
        Error("vertex index " + std::to_string(index) + " is out of range (" +
              std::to_string(vertices) + " vertices)");
      }
      corners_.push_back(static_cast<std::int32_t>(index));
    }
    AddFan(out_.indices, corners_.data(), corners_.size(), in_.name, cursor_.Line());
  }

  // The next line that holds more than blanks and a comment.
  bool DataLine(std::string_view& line) {
    while (cursor_.NextLine(line)) {
      line = StripComment(line, '#');
      std::string_view probe = line;
      if (!NextWord(probe).empty()) return true;
    }
    return false;
  }

  [[noreturn]] void Error(const std::string& what, ErrorClass kind = ErrorClass::Format) const {
    FailAt(in_.name, cursor_.Line(), what, kind);
  }

  const ReaderInput& in_;
  MeshData& out_;
  TextCursor cursor_;
  std::vector<std::int32_t> corners_;
};

}  // namespace

void ReadOff(const ReaderInput& in, MeshData& out) { OffParser(in, out).Parse(); }

}  // namespace stlgeo
