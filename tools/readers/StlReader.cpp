// STL, binary and ASCII. Both become a soup: binary float32 values are
// widened to double exactly, ASCII numbers are parsed as doubles.
#include <string>

#include "readers/ByteOrder.h"
#include "readers/Readers.h"
#include "readers/TextCursor.h"

namespace stlgeo {

namespace {

constexpr std::size_t kHeaderSize = 84;  // 80-byte header, 32-bit count
constexpr std::size_t kRecordSize = 50;  // normal, 3 corners, 16-bit attribute

std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

// Returns normally for a count up to and including kMaxSoupTri3s.
void RefuseStlCount(std::string_view name, std::uint64_t count) {
  if (count > kMaxSoupTri3s) {
    Fail(name, std::to_string(count) + " triangles are more than the library can take (" +
                   std::to_string(kMaxSoupTri3s) + ")",
         ErrorClass::Limit);
  }
}

void ReadStlBinary(const ReaderInput& in, MeshData& out) {
  if (in.size < kHeaderSize) {
    Fail(in.name, "too short for a binary STL: " + Bytes(in.size) +
                      ", the header and triangle count take 84");
  }
  const auto count = LoadLittle<std::uint32_t>(in.data + 80);
  // Two triangles make 2 * 50 + 84 = 184 bytes. The size must match exactly, and this is settled
  // before the soup is sized, so a header with a false count allocates nothing.
  const std::uint64_t expected = MulAdd(count, kRecordSize, kHeaderSize);
  if (expected != in.size) {
    Fail(in.name, std::string(expected > in.size ? "truncated binary STL: " : "binary STL: ") +
                      "the header says " + std::to_string(count) + " triangles (" +
                      Bytes(expected) + "), the file has " + Bytes(in.size));
  }
  RefuseStlCount(in.name, count);
  out.format = MeshFormat::StlBinary;
  // Nine doubles a triangle, multiplied as size_t because the product can pass 32 bits.
  out.soup.resize(std::size_t{9} * count);
  double* xyz = out.soup.data();
  const char* record = in.data + kHeaderSize;
  for (std::uint32_t t = 0; t < count; ++t, record += kRecordSize, xyz += 9) {
    const char* corners = record + 12;  // after the normal
    for (std::size_t k = 0; k < 9; ++k) {
      xyz[k] = static_cast<double>(LoadLittle<float>(corners + 4 * k));
    }
  }
}

namespace {

// A recursive-descent parser over whitespace-separated words: Parse handles the solids and Facet
// one triangle, appending to out_.soup. Keywords match in any case, and line breaks matter only
// after "solid" and "endsolid", where the rest of the line is dropped. Every error is thrown with
// the cursor's line.
class AsciiStlParser {
 public:
  AsciiStlParser(const ReaderInput& in, MeshData& out)
      : in_(in), out_(out), cursor_(in.data, in.data + in.size) {}

  void Parse() {
    out_.format = MeshFormat::StlAscii;
    Expect("solid");
    // Skipped as a line, not a word: a name may hold spaces, or even "facet", which would
    // otherwise be taken for a keyword.
    cursor_.RestOfLine();  // the solid's name
    for (;;) {
      const std::string_view word = cursor_.Next();
      if (word.empty()) FailAt(in_.name, cursor_.Line(), "file ends before 'endsolid'");
      if (SameWord(word, "facet")) {
        Facet();
      } else if (SameWord(word, "endsolid")) {
        cursor_.RestOfLine();
        // Some writers put several solids in one file.
        const std::string_view next = cursor_.Next();
        // The only way out without an error: the data ends after a complete solid.
        if (next.empty()) return;
        if (!SameWord(next, "solid")) Unexpected("'solid' or the end of the file", next);
        cursor_.RestOfLine();
      } else {
        Unexpected("'facet' or 'endsolid'", word);
      }
    }
  }

 private:
  void Facet() {
    // Checked before the facet is read, so the soup never passes the limit. Facets are appended
    // whole, which makes size / 9 the exact triangle count.
    if (out_.soup.size() / 9 >= kMaxSoupTri3s) {
      FailAt(in_.name, cursor_.Line(),
             "more triangles than the library can take (" + std::to_string(kMaxSoupTri3s) + ")", ErrorClass::Limit);
    }
    Expect("normal");
    // Normals are never used: whatever a writer put there ("-1.#IND00" from
    // old runtimes printing a NaN) is passed over, three words of it.
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view word = cursor_.Next();
      if (word.empty()) FailAt(in_.name, cursor_.Line(), "file ends early: expected a number");
      // With only two words after "normal", the third would be "outer"; stopping here reports the
      // missing number instead of a puzzling error at "loop".
      if (SameWord(word, "outer")) Unexpected("a number", word);
    }
    Expect("outer");
    Expect("loop");
    // Held apart until "endfacet" is seen, so a facet that fails leaves no part of itself in the
    // soup.
    double corners[9];
    for (std::size_t k = 0; k < 3; ++k) {
      Expect("vertex");
      Numbers(corners + 3 * k);
    }
    Expect("endloop");
    Expect("endfacet");
    out_.soup.insert(out_.soup.end(), corners, corners + 9);
  }

  void Expect(std::string_view keyword) {
    const std::string_view word = cursor_.Next();
    if (!SameWord(word, keyword)) Unexpected("'" + std::string(keyword) + "'", word);
  }

  void Numbers(double* xyz) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view word = cursor_.Next();
      if (word.empty()) FailAt(in_.name, cursor_.Line(), "file ends early: expected a number");
      // The whole word must parse: "1.5x" fails, while "+1.5" and "nan" pass.
      if (!ParseDouble(word, xyz[k])) FailAt(in_.name, cursor_.Line(), "bad number " + Quoted(word));
    }
  }

  [[noreturn]] void Unexpected(const std::string& expected, std::string_view found) {
    // Next gives an empty word only at the end of the data, so empty means the file was cut short.
    if (found.empty()) FailAt(in_.name, cursor_.Line(), "file ends early: expected " + expected);
    FailAt(in_.name, cursor_.Line(), "expected " + expected + ", found " + Quoted(found));
  }

  // Both are references, so the reader's input and output must outlive the parser.
  const ReaderInput& in_;
  MeshData& out_;
  TextCursor cursor_;
};

}  // namespace

void ReadStlAscii(const ReaderInput& in, MeshData& out) { AsciiStlParser(in, out).Parse(); }

}  // namespace stlgeo
