// PLY: ASCII and binary in either byte order. The `vertex` element gives
// x, y, z (any scalar type); the `face` element's list `vertex_indices` (or
// `vertex_index`) gives 0-based polygons of any integer types. Every other
// element and property is read past.
#include <algorithm>
#include <limits>
#include <string>

#include "readers/ByteOrder.h"
#include "readers/Readers.h"
#include "readers/TextCursor.h"

namespace stlgeo {

namespace {

// IsInteger counts whatever is not one of the two float types as an integer, so a new enumerator
// has to be added there as well as to the size, name and load functions.
enum class Scalar : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Width of a value in a binary file. BinaryElement steps by it and divides by it, so the 0 after
// the switch must stay out of reach of real enumerators.
std::size_t SizeOf(Scalar type) noexcept {
  switch (type) {
    case Scalar::Int8:
    case Scalar::UInt8: return 1;
    case Scalar::Int16:
    case Scalar::UInt16: return 2;
    case Scalar::Int32:
    case Scalar::UInt32:
    case Scalar::Float32: return 4;
    case Scalar::Float64: return 8;
  }
  return 0;
}

bool IsInteger(Scalar type) noexcept { return type != Scalar::Float32 && type != Scalar::Float64; }

// Maps both spellings of a type, such as "uchar" and "uint8", to the same Scalar. The match is
// case-sensitive, and on failure `type` keeps its old value.
bool ScalarFromName(std::string_view name, Scalar& type) noexcept {
  struct Entry {
    const char* name;
    Scalar type;
  };
  static constexpr Entry kNames[] = {
      {"char", Scalar::Int8},      {"int8", Scalar::Int8},       {"uchar", Scalar::UInt8},
      {"uint8", Scalar::UInt8},    {"short", Scalar::Int16},     {"int16", Scalar::Int16},
      {"ushort", Scalar::UInt16},  {"uint16", Scalar::UInt16},   {"int", Scalar::Int32},
      {"int32", Scalar::Int32},    {"uint", Scalar::UInt32},     {"uint32", Scalar::UInt32},
      {"float", Scalar::Float32},  {"float32", Scalar::Float32}, {"double", Scalar::Float64},
      {"float64", Scalar::Float64}};
  for (const Entry& e : kNames) {
    if (name == e.name) {
      type = e.type;
      return true;
    }
  }
  return false;
}

// Binary values; the caller has checked that SizeOf(type) bytes are there.
double LoadAsDouble(Scalar type, const char* p, bool big) noexcept {
  switch (type) {
    case Scalar::Int8: return LoadBytes<std::int8_t>(p, big);
    case Scalar::UInt8: return LoadBytes<std::uint8_t>(p, big);
    case Scalar::Int16: return LoadBytes<std::int16_t>(p, big);
    case Scalar::UInt16: return LoadBytes<std::uint16_t>(p, big);
    case Scalar::Int32: return LoadBytes<std::int32_t>(p, big);
    case Scalar::UInt32: return LoadBytes<std::uint32_t>(p, big);
    case Scalar::Float32: return static_cast<double>(LoadBytes<float>(p, big));
    case Scalar::Float64: return LoadBytes<double>(p, big);
  }
  return 0;
}

// Widening to 64 bits keeps unsigned values positive: a uint32 index of 4294967295 stays that
// large and fails the range check in Corner instead of turning into -1.
std::int64_t LoadAsInt(Scalar type, const char* p, bool big) noexcept {
  switch (type) {
    case Scalar::Int8: return LoadBytes<std::int8_t>(p, big);
    case Scalar::UInt8: return LoadBytes<std::uint8_t>(p, big);
    case Scalar::Int16: return LoadBytes<std::int16_t>(p, big);
    case Scalar::UInt16: return LoadBytes<std::uint16_t>(p, big);
    case Scalar::Int32: return LoadBytes<std::int32_t>(p, big);
    case Scalar::UInt32: return LoadBytes<std::uint32_t>(p, big);
    default: return 0;  // the header refuses float counts and indices
  }
}

// What the mesh takes from a property.
enum class Role : std::uint8_t { None, X, Y, Z, Corners };

// One property line of the header. The order of properties within an element is the order of the
// values in each record, so those with Role::None must be kept too: their type tells how far to
// step.
struct Property {
  std::string name;
  bool list = false;
  Scalar countType = Scalar::UInt8;  // lists only
  Scalar type = Scalar::Float32;     // the value, or a list's items
  Role role = Role::None;
};

struct Element {
  std::string name;
  std::uint64_t count = 0;
  std::vector<Property> properties;
};

// Works in two stages: the header becomes a list of elements with typed properties, then that list
// drives the reading of the records. Counts come from the header alone, so faces may precede
// vertices in the file and still have their indices checked.
class PlyParser {
 public:
  PlyParser(const ReaderInput& in, MeshData& out)
      : in_(in), out_(out), cursor_(in.data, in.data + in.size) {}

  // The order matters: AssignRoles sets the counts and caps them, CheckSize holds them against the
  // file's length, and only then is memory reserved from them.
  void Parse() {
    Header();
    AssignRoles();
    CheckSize();
    out_.positions.reserve(3 * static_cast<std::size_t>(vertices_));
    // No more room up front than the file's bytes could fill with triangles
    // (a count and three corners of at least a byte each, or "3 0 0 0").
    const auto left = static_cast<std::uint64_t>(in_.data + in_.size - data_);
    // With 1000 bytes left and 900 faces declared this reserves min(900, 251) triangles, or 753
    // indices. It is a starting capacity, not a limit: polygons with more corners can make the
    // vector grow.
    out_.indices.reserve(3 * static_cast<std::size_t>(std::min<std::uint64_t>(faces_, left / 4 + 1)));
    // One cursor over all ASCII records keeps the line count right.
    TextCursor text(data_, in_.data + in_.size, dataLine_);
    // Elements are read in header order, since their records follow one another without markers.
    // Unused ones must be read as well, to reach the start of the next.
    for (const Element& element : elements_) {
      if (out_.format == MeshFormat::PlyAscii) {
        AsciiElement(element, text);
      } else {
        BinaryElement(element);
      }
    }
  }

 private:
  // ---- header ------------------------------------------------------------

  void Header() {
    std::string_view line;
    if (!cursor_.NextLine(line) || line != "ply") HeaderError("expected 'ply' on the first line");
    bool haveFormat = false;
    for (;;) {
      if (!cursor_.NextLine(line)) HeaderError("file ends in the header (no 'end_header')");
      const std::string_view keyword = NextWord(line);
      if (keyword == "end_header") break;
      if (keyword == "comment" || keyword == "obj_info" || keyword.empty()) continue;
      if (keyword == "format") {
        Format(line);
        haveFormat = true;
      } else if (keyword == "element") {
        NewElement(line);
      } else if (keyword == "property") {
        NewProperty(line);
      }
      // Other lines ("Created by ..." from some old exporters) carry no
      // data: the element and property lines alone define the records.
    }
    if (!haveFormat) HeaderError("the header has no 'format' line");
    // The cursor has just taken the 'end_header' line, so its position is the first byte of the
    // first record. Binary data must start exactly here, with nothing skipped.
    data_ = cursor_.Position();
    dataLine_ = cursor_.Line() + 1;
  }

  // Sets the format that CheckSize, Parse and RecordError later branch on. If the header has
  // several format lines, the last one counts.
  void Format(std::string_view rest) {
    const std::string_view kind = NextWord(rest);
    const std::string_view version = NextWord(rest);
    if (kind == "ascii") {
      out_.format = MeshFormat::PlyAscii;
    } else if (kind == "binary_little_endian") {
      out_.format = MeshFormat::PlyBinaryLittle;
    } else if (kind == "binary_big_endian") {
      out_.format = MeshFormat::PlyBinaryBig;
    } else {
      HeaderError("unknown format " + Quoted(kind));
    }
    if (version != "1.0") HeaderError("unsupported version " + Quoted(version));
    big_ = out_.format == MeshFormat::PlyBinaryBig;
  }

  void NewElement(std::string_view rest) {
    Element element;
    element.name = std::string(NextWord(rest));
    const std::string_view count = NextWord(rest);
    std::int64_t value = 0;
    // Negative counts are refused before the cast to unsigned, which would turn them into huge
    // ones. Zero is accepted and gives an element with no records.
    if (element.name.empty() || !ParseInt(count, value) || value < 0) {
      HeaderError("bad element line: expected 'element NAME COUNT'");
    }
    element.count = static_cast<std::uint64_t>(value);
    elements_.push_back(std::move(element));
  }

  void NewProperty(std::string_view rest) {
    // A property line names no element; it belongs to the latest element line, hence the use of
    // back() below.
    if (elements_.empty()) HeaderError("'property' before any 'element'");
    Property property;
    std::string_view type = NextWord(rest);
    if (type == "list") {
      property.list = true;
      const std::string_view countType = NextWord(rest);
      if (!ScalarFromName(countType, property.countType)) HeaderError("unknown type " + Quoted(countType));
      if (!IsInteger(property.countType)) HeaderError("a list count must have an integer type");
      // After the count type comes the item type, so the check below serves both forms: "list
      // uchar int vertex_indices" gives countType UInt8 and type Int32, while "float x" gives only
      // type Float32.
      type = NextWord(rest);
    }
    if (!ScalarFromName(type, property.type)) HeaderError("unknown type " + Quoted(type));
    property.name = std::string(NextWord(rest));
    if (property.name.empty()) HeaderError("property without a name");
    elements_.back().properties.push_back(std::move(property));
  }

  // Finds x, y, z and the corner list, and the counts of their elements.
  void AssignRoles() {
    for (Element& element : elements_) {
      // Only the first element of each name is used. A second 'vertex' element gets no roles, and
      // its records are read past. The pointers taken here stay valid because elements_ no longer
      // grows.
      if (element.name == "vertex" && vertex_ == nullptr) {
        vertex_ = &element;
        for (Property& p : element.properties) {
          // A list named x is no coordinate. Skipping it also ensures that a scalar property with
          // a role is X, Y or Z, which RoleAxis relies on.
          if (p.list) continue;
          if (p.name == "x") p.role = Role::X;
          if (p.name == "y") p.role = Role::Y;
          if (p.name == "z") p.role = Role::Z;
        }
      } else if (element.name == "face" && face_ == nullptr) {
        face_ = &element;
        for (Property& p : element.properties) {
          if (p.list && (p.name == "vertex_indices" || p.name == "vertex_index")) {
            if (!IsInteger(p.type)) HeaderError("face indices must have an integer type");
            p.role = Role::Corners;
            // Stops at the first matching list. If a face had both 'vertex_indices' and
            // 'vertex_index' and both took the role, their items would be joined into one polygon
            // in corners_.
            break;
          }
        }
      }
    }
    if (vertex_ == nullptr) HeaderError("no 'vertex' element");
    if (face_ == nullptr) HeaderError("no 'face' element");
    if (!HasRoles(*vertex_, {Role::X, Role::Y, Role::Z})) {
      HeaderError("the 'vertex' element lacks one of the properties x, y, z");
    }
    if (!HasRoles(*face_, {Role::Corners})) {
      HeaderError("the 'face' element has no list 'vertex_indices'");
    }
    // This cap makes the narrowing to int32 in Corner lossless, as an accepted index is below the
    // vertex count.
    if (vertex_->count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      HeaderError("too many vertices (" + std::to_string(vertex_->count) + ")", ErrorClass::Limit);
    }
    if (face_->count > kMaxIndexedTri3s) {
      HeaderError(std::to_string(face_->count) + " faces are more than the library can take (" +
                  std::to_string(kMaxIndexedTri3s) + ")",
                  ErrorClass::Limit);
    }
    vertices_ = vertex_->count;
    faces_ = face_->count;
  }

  static bool HasRoles(const Element& element, std::initializer_list<Role> roles) {
    for (const Role role : roles) {
      bool found = false;
      for (const Property& p : element.properties) found = found || p.role == role;
      if (!found) return false;
    }
    return true;
  }

  // Every count against the data before anything is allocated: the least
  // each record can take (ASCII: a digit and a separator per value; a list
  // may be empty, so that a face of too few corners is named once read).
  void CheckSize() const {
    // Example in binary: 8 vertices of three floats need 96 bytes, and 12 faces with a uchar list
    // count need at least 12 more, so 108 in all. List items are not counted here; BinaryElement
    // and AsciiElement check those as they read.
    const bool ascii = out_.format == MeshFormat::PlyAscii;
    std::uint64_t needed = 0;
    for (const Element& element : elements_) {
      std::uint64_t record = 0;
      for (const Property& p : element.properties) {
        if (ascii) {
          record += 2;
        } else {
          record += p.list ? SizeOf(p.countType) : SizeOf(p.type);
        }
      }
      needed = MulAdd(element.count, record, needed);
    }
    const auto left = static_cast<std::uint64_t>(in_.data + in_.size - data_);
    // The last ASCII value needs no separator after it: a single vertex "0 0 0" takes 5 bytes
    // where the sum says 6.
    if (needed > left + (ascii ? 1 : 0)) {
      Fail(in_.name, "the header declares more data than the file holds (at least " +
                         std::to_string(needed) + " bytes, " + std::to_string(left) +
                         " after the header)");
    }
  }

  // ---- records -------------------------------------------------------------

  // An element without properties has records of no bytes and no words:
  // there is nothing to read, however large its count.

  void BinaryElement(const Element& element) {
    if (element.properties.empty()) return;
    // Works on a local pointer and stores it in data_ after the last record, which is where the
    // next element begins.
    const char* p = data_;
    const char* end = in_.data + in_.size;
    for (std::uint64_t r = 0; r < element.count; ++r) {
      double xyz[3] = {0, 0, 0};
      corners_.clear();
      for (const Property& prop : element.properties) {
        if (!prop.list) {
          const std::size_t size = SizeOf(prop.type);
          if (static_cast<std::size_t>(end - p) < size) EndsEarly(element, r);
          if (prop.role != Role::None) xyz[RoleAxis(prop.role)] = LoadAsDouble(prop.type, p, big_);
          p += size;
          continue;
        }
        const std::size_t countSize = SizeOf(prop.countType);
        if (static_cast<std::size_t>(end - p) < countSize) EndsEarly(element, r);
        const std::int64_t n = LoadAsInt(prop.countType, p, big_);
        p += countSize;
        if (n < 0) RecordError(element, r, "negative list length " + std::to_string(n));
        const std::size_t size = SizeOf(prop.type);
        // Dividing the bytes left avoids a product that could overflow. With 10 bytes left and
        // 4-byte items two fit, so a length of 3 ends early. This check also covers the loop and
        // the step past the items below.
        if (static_cast<std::uint64_t>(end - p) / size < static_cast<std::uint64_t>(n)) {
          EndsEarly(element, r);
        }
        const auto items = static_cast<std::size_t>(n);
        // Items of other lists are not decoded; the single step below passes them all.
        if (prop.role == Role::Corners) {
          for (std::size_t k = 0; k < items; ++k) {
            Corner(element, r, LoadAsInt(prop.type, p + k * size, big_));
          }
        }
        p += items * size;
      }
      Finish(element, r, xyz);
    }
    data_ = p;
  }

  void AsciiElement(const Element& element, TextCursor& cursor) {
    if (element.properties.empty()) return;
    for (std::uint64_t r = 0; r < element.count; ++r) {
      double xyz[3] = {0, 0, 0};
      corners_.clear();
      for (const Property& prop : element.properties) {
        if (!prop.list) {
          const std::string_view word = AsciiWord(cursor, element, r);
          // A word of an unused property is taken but not parsed, so it need not be a number.
          if (prop.role != Role::None && !ParseDouble(word, xyz[RoleAxis(prop.role)])) {
            AsciiError(cursor, "bad number " + Quoted(word));
          }
          continue;
        }
        const std::string_view lengthWord = AsciiWord(cursor, element, r);
        std::int64_t n = 0;
        if (!ParseInt(lengthWord, n) || n < 0) AsciiError(cursor, "bad list length " + Quoted(lengthWord));
        // Nothing is allocated from n: a length far beyond the data just runs until AsciiWord
        // finds no more words and reports the early end.
        for (std::int64_t k = 0; k < n; ++k) {
          const std::string_view word = AsciiWord(cursor, element, r);
          // The word has to be taken before this test, or the items of an unused list would be
          // read as the next property's values.
          if (prop.role != Role::Corners) continue;
          std::int64_t index = 0;
          if (!ParseInt(word, index)) AsciiError(cursor, "bad index " + Quoted(word));
          Corner(element, r, index);
        }
      }
      Finish(element, r, xyz);
    }
  }

  std::string_view AsciiWord(TextCursor& cursor, const Element& element, std::uint64_t r) {
    const std::string_view word = cursor.Next();
    // Kept for RecordError, which has no cursor at hand: the errors from Corner and Finish then
    // name the line of the last word read.
    line_ = cursor.Line();
    if (word.empty()) EndsEarly(element, r);
    return word;
  }

  // Every role but X and Y gives 2, so callers must rule out None first.
  static std::size_t RoleAxis(Role role) noexcept {
    return role == Role::X ? 0 : role == Role::Y ? 1 : 2;
  }

  // Checks against the header's vertex count, not the vertices read so far. With 8 vertices, 7 is
  // kept and 8 is refused. The negative test comes first so that the unsigned cast is exact.
  void Corner(const Element& element, std::uint64_t r, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= vertices_) {
      RecordError(element, r, "vertex index " + std::to_string(index) + " is out of range (" +
                                  std::to_string(vertices_) + " vertices)");
    }
    corners_.push_back(static_cast<std::int32_t>(index));
  }

  // The record is whole: keep what the mesh takes from it.
  void Finish(const Element& element, std::uint64_t r, const double* xyz) {
    // Compares addresses, not names, so a later element that is also called 'vertex' or 'face'
    // adds nothing to the mesh.
    if (&element == vertex_) {
      out_.positions.insert(out_.positions.end(), xyz, xyz + 3);
    } else if (&element == face_) {
      if (corners_.size() < 3) {
        RecordError(element, r, "face has " + std::to_string(corners_.size()) +
                                    " vertices, at least 3 are needed");
      }
      AddFan(out_.indices, corners_.data(), corners_.size(), in_.name, 0);
    }
  }

  // ---- errors --------------------------------------------------------------

  [[noreturn]] void HeaderError(const std::string& what, ErrorClass kind = ErrorClass::Format) const {
    // The cursor stays on the last header line read, so errors raised by AssignRoles carry the
    // line of 'end_header'.
    FailAt(in_.name, cursor_.Line(), what, kind);
  }

  [[noreturn]] void AsciiError(const TextCursor& cursor, const std::string& what) const {
    FailAt(in_.name, cursor.Line(), what);
  }

  // Records are numbered from 0, so "face 3" is the fourth face. Binary files have no lines, and
  // their message gives the element and record alone.
  [[noreturn]] void RecordError(const Element& element, std::uint64_t r, const std::string& what) const {
    const std::string where = element.name + " " + std::to_string(r) + ": " + what;
    if (out_.format == MeshFormat::PlyAscii) FailAt(in_.name, line_, where);
    Fail(in_.name, where);
  }

  // r is also the number of whole records read before this one: "vertex 5 of 8" means five were
  // complete and the sixth was cut short.
  [[noreturn]] void EndsEarly(const Element& element, std::uint64_t r) const {
    Fail(in_.name, "file ends early: in " + element.name + " " + std::to_string(r) + " of " +
                       std::to_string(element.count));
  }

  // Held by reference, and data_ points into its bytes, so the input must outlive the parser.
  const ReaderInput& in_;
  MeshData& out_;
  TextCursor cursor_;  // the header
  const char* data_ = nullptr;  // the next element's records
  std::uint64_t dataLine_ = 1;  // the line after the header
  bool big_ = false;
  std::vector<Element> elements_;  // not resized after the header
  const Element* vertex_ = nullptr;
  const Element* face_ = nullptr;
  std::uint64_t vertices_ = 0;
  std::uint64_t faces_ = 0;
  std::uint64_t line_ = 0;  // ASCII: the line of the current record
  // Corners of the current record, cleared at the start of each one; a member so that its memory
  // is reused from face to face.
  std::vector<std::int32_t> corners_;
};

}  // namespace

// Positions and indices are appended, and indices count from this file's first vertex, so `out`
// should come in empty. An error in the records can leave it partly filled.
void ReadPly(const ReaderInput& in, MeshData& out) { PlyParser(in, out).Parse(); }

}  // namespace stlgeo
