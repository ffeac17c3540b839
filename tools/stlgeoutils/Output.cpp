/*
 * Turns the outcome of checking a mesh, or the error that stopped it, into text for a person or
 * one JSON object for a program. Both forms rest on SequenceLength, which tells well-formed UTF-8
 * from stray bytes: the text form uses it to find and escape control characters in names, the JSON
 * form to encode bytes that are not valid text. JSON fields are appended in the order of the
 * calls, so moving a call moves the field. No state is kept between calls.
 */
#include "stlgeoutils/Output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace stlgeo {

namespace {

std::string Duration(double seconds) {
  char text[32];
  // Below one second the value is shown in milliseconds: 0.00001 gives "0.01 ms", 1.5 gives "1.50
  // s".
  if (seconds < 1.0) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

std::string Triangles(const CheckResult& r) {
  std::string text = std::to_string(r.triangles) + (r.triangles == 1 ? " triangle" : " triangles");
  // The second count appears only when it differs, as in "24 triangles (12 distinct)". The cast
  // makes both sides unsigned 64-bit for the comparison.
  if (static_cast<std::uint64_t>(r.distinctTriangles) != r.triangles) {
    text += " (" + std::to_string(r.distinctTriangles) + " distinct)";
  }
  return text;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  // Bytes are read as unsigned, since a plain char may be negative and would fail the range tests
  // below. The caller must pass i < text.size().
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII. They, a stray
  // continuation byte and F5 to FF end in the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte carries the limits: E0 80-9F would be overlong, and ED A0-BF would be a
    // surrogate (ED A0 80 is U+D800). F0 and F4 are narrowed likewise, against overlong forms and
    // values past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test must come first, as it keeps at(1) and the loop below inside the text when a
  // sequence is cut off at its end.
  if (text.size() - i < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(at(k))) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0, n; i < text.size(); i += n) {
    if ((n = SequenceLength(text, i)) == 0) return false;
  }
  return true;
}

void AppendHex(std::string& out, const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// One flat object, written field by field: strings through JsonString,
// everything else as the JSON library writes it.
class JsonObject {
 public:
  JsonObject& String(const char* key, std::string_view value) {
    Key(key);
    // The library's dump() throws on a string that is not valid UTF-8, so strings go through
    // JsonString, which takes any bytes.
    text_ += JsonString(value);
    return *this;
  }
  template <class T>
  JsonObject& Value(const char* key, const T& value) {
    Key(key);
    text_ += nlohmann::json(value).dump();
    return *this;
  }
  // Numbers and arrays only, whose keys keep their order.
  JsonObject& Ordered(const char* key, const nlohmann::ordered_json& value) {
    Key(key);
    text_ += value.dump();
    return *this;
  }
  // The closing brace goes on a copy, so the object itself stays open for more fields.
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(const char* key) {
    // A length of 1 means that only the opening brace is there, so the first key gets no comma.
    // Keys are not escaped and must need no escaping.
    text_ += text_.size() == 1 ? "\"" : ",\"";
    text_ += key;
    text_ += "\":";
  }
  std::string text_ = "{";
};

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Number(double value) {
  char text[32];
  // %g keeps six significant digits: 1234567 comes out as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Point(const std::array<double, 3>& p) {
  return "(" + Number(p[0]) + ", " + Number(p[1]) + ", " + Number(p[2]) + ")";
}

}  // namespace

nlohmann::ordered_json BodyJson(const BodyRow& row) {
  nlohmann::ordered_json body;
  body["triangles"] = row.triangles;
  body["first_triangle"] = row.firstTriangle;
  // Becomes an array of two arrays, [[x, y, z], [x, y, z]]. The library would read a braced list
  // as an object only if its items were pairs starting with a string.
  body["bbox"] = {row.min, row.max};
  body["area"] = row.area;
  body["volume"] = row.closed ? nlohmann::ordered_json(row.volume) : nlohmann::ordered_json(nullptr);
  body["open_edges"] = row.edges.open;
  body["nonmanifold_edges"] = row.edges.nonmanifold;
  return body;
}

std::size_t CharacterLength(std::string_view text, std::size_t i) {
  // A stray byte counts as one character, so a loop stepping by this result always moves on.
  return std::max<std::size_t>(SequenceLength(text, i), 1);
}

std::size_t ControlLength(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte < 0x80) return 0;
  const std::size_t n = SequenceLength(text, i);
  // C1 (U+0080-U+009F): a terminal takes U+009B, or the lone byte 0x9B in an
  // 8-bit locale, as the start of a command, as it takes ESC [.
  if (n == 0) return byte <= 0x9F ? 1 : 0;
  // C2 9B (U+009B) gives 2, while C2 A0 (U+00A0) is printable and gives 0. Longer sequences cannot
  // encode a C1 character.
  return n == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F ? 2 : 0;
}

namespace {

bool HoldsControl(std::string_view text) {
  // Whole characters are stepped over because C3 9B is the letter U+00DB, whose second byte taken
  // alone would look like a control character.
  for (std::size_t i = 0; i < text.size(); i += CharacterLength(text, i)) {
    if (ControlLength(text, i) != 0) return true;
  }
  return false;
}

// In single quotes with C escapes, as TextPath shows a path that needs them.
std::string SingleQuoted(std::string_view path) {
  std::string out = "'";
  for (std::size_t i = 0, n = 1; i < path.size(); i += n) {
    n = CharacterLength(path, i);
    const char c = path[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // The escape character is itself escaped, so a path holding a backslash and an "n" stays
      // distinct from one holding a newline.
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      default:
        if (ControlLength(path, i) != 0) {
          // Every byte of the character is escaped, so U+009B becomes \xC2\x9B.
          for (std::size_t k = 0; k < n; ++k) AppendHex(out, "\\x%02X", static_cast<unsigned char>(path[i + k]));
        } else {
          out.append(path.substr(i, n));
        }
    }
  }
  return out + "'";
}

bool AllDigits(std::string_view text) {
  // Eighteen digits always fit a signed 64-bit number, so std::stoll in ResultJson cannot
  // overflow. An empty text is not a number.
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string TextPath(std::string_view path) {
  // A path with a leading quote is quoted too; shown as it is, it could be taken for the quoted
  // form of another path.
  const bool plain = (path.empty() || path.front() != '\'') && !HoldsControl(path);
  return plain ? std::string(path) : SingleQuoted(path);
}

std::string ResultName(const CheckResult& r) {
  if (!r.inObjects) return TextPath(r.path);
  // A name is quoted even when it is all digits, so the name '12' and the id 12 differ.
  const std::string label = !r.objectName.empty() ? SingleQuoted(r.objectName)
                            : AllDigits(r.objectId) ? r.objectId
                                                    : SingleQuoted(r.objectId);
  return TextPath(r.path) + " [object " + label + "]";
}

std::string JsonString(std::string_view bytes) {
  // The common case exactly as the JSON library writes it.
  if (IsUtf8(bytes)) return nlohmann::json(std::string(bytes)).dump();
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = SequenceLength(bytes, i);
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (n == 0) {
      AppendHex(out, "\\udc%02x", byte);
      ++i;
      continue;
    }
    if (n == 1) {
      // These escapes repeat the ones the library writes, so valid characters look the same in
      // both branches of this function.
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (byte < 0x20) {
            AppendHex(out, "\\u%04x", byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

std::string ResultLine(const CheckResult& r) {
  std::string line = ResultName(r) + ": ";
  if (r.singleBody) {
    line += "single body, " + Triangles(r);
  } else {
    line += "not a single body: " + std::to_string(r.bodies) + " bodies, " + Triangles(r) + ", " +
            std::to_string(r.unreached) + " not reached from the first, largest body " +
            std::to_string(r.largestBody);
  }
  line += " (" + Duration(r.seconds) + ")";
  if (!r.reportPath.empty()) line += "; report " + TextPath(r.reportPath);
  // A negative count means there is nothing to say about merging; 0 and up is printed.
  if (r.mergedBodies >= 0) {
    line += "; vertices repeat positions: --merge-positions would give " +
            Count(r.mergedBodies, "body", "bodies");
  }
  if (r.edges.nonmanifold > 0) {
    // The verb is part of the noun passed in, so that it agrees with the count: "1 non-manifold
    // edge joins", "3 non-manifold edges join".
    line += "; " + Count(r.edges.nonmanifold, "non-manifold edge joins", "non-manifold edges join") +
            " all their triangles, where edge pairing would not";
  }
  return line;
}

std::string BodyLines(const CheckResult& r) {
  std::string text;
  for (std::size_t i = 0; i < r.bodyList.size(); ++i) {
    const BodyRow& b = r.bodyList[i];
    // Bodies are numbered from 1 in the order of the list, which is not sorted here.
    text += "  body " + std::to_string(i + 1) + ": " + Count(b.triangles, "triangle", "triangles") +
            " from triangle " + std::to_string(b.firstTriangle) + ", box " + Point(b.min) + " to " +
            Point(b.max) + ", area " + Number(b.area) + ", " +
            (b.closed ? "volume " + Number(b.volume) : std::string("open")) + ", " +
            Count(b.edges.open, "open edge", "open edges") + ", " +
            Count(b.edges.nonmanifold, "non-manifold edge", "non-manifold edges") + "\n";
  }
  return text;
}

std::string ResultJson(const CheckResult& r) {
  JsonObject object;
  object.String("path", r.path);
  if (r.inObjects) {
    // Only an id without a name turns into a JSON number; a name such as "12" stays a string, so
    // the two remain distinct.
    if (r.objectName.empty() && AllDigits(r.objectId)) {
      object.Value("object", std::stoll(r.objectId));
    } else {
      object.String("object", r.objectName.empty() ? r.objectId : r.objectName);
    }
  }
  object.String("format", FormatName(r.format))
      .Value("triangles", r.triangles)
      .Value("distinct_triangles", r.distinctTriangles)
      .Value("single_body", r.singleBody)
      .Value("bodies", r.bodies)
      .Value("largest_body", r.largestBody)
      .Value("unreached", r.unreached)
      .Value("open_edges", r.edges.open)
      .Value("nonmanifold_edges", r.edges.nonmanifold)
      .Value("seconds", r.seconds)
      .String("call", r.call);
  if (!r.reportPath.empty()) object.String("report", r.reportPath);
  if (r.reportError) object.String("report_error", r.reportError->what());
  if (!r.bodyList.empty()) {
    // The ordered type keeps the fields as BodyJson sets them; the plain json type would sort the
    // keys by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BodyRow& row : r.bodyList) list.push_back(BodyJson(row));
    object.Ordered("body_list", list);
  }
  return object.Text();
}

std::string ErrorLine(const ReadError& error) { return TextPath(error.Name()) + ": " + error.Detail(); }

std::string ErrorJson(const std::string& path, const ReadError& error) {
  return JsonObject()
      .String("path", path)
      .String("error", error.Name() == path ? error.Detail() : std::string(error.what()))
      .String("class", ErrorClassName(error.Class()))
      .Text();
}

}  // namespace stlgeo
