#include "stlgeoutils/View.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <nlohmann/json.hpp>

#include "readers/MeshReader.h"
#include "stlgeoutils/Output.h"
#include "stlgeoutils/OutputFile.h"

#ifdef QSTLGEO_VIEWER_PAGE
#include QSTLGEO_VIEWER_PAGE
#else
static const char* const kViewerPageParts[] = {""};
#endif

namespace stlgeo {

namespace {

void AppendBase64(std::string& out, const void* data, std::size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = static_cast<const unsigned char*>(data);
  out.reserve(out.size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    out.append(quad, 4);
  }
  if (i < size) {
    std::uint32_t v = std::uint32_t{p[i]} << 16;
    if (i + 1 < size) v |= std::uint32_t{p[i + 1]} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// JSON inside a script element. The HTML parser reads a script's text for
// "</script", and after "<!--" for "<script" too, which would keep the
// element open to the end of the page: every '<', '>' and '&' is written
// as a JSON escape, so no markup of any kind is left in it. U+2028 and
// U+2029 are escaped as well, as older JavaScript engines end a line at
// them.
std::string ScriptJson(const nlohmann::ordered_json& object) {
  const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string BaseName(const std::string& path) {
  if (path == "-") return "stdin";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Replaces the one placeholder `key` by `value`.
void Fill(std::string& page, const char* key, const std::string& value) {
  const std::size_t at = page.find(key);
  if (at != std::string::npos) page.replace(at, std::strlen(key), value);
}

}  // namespace

bool ViewerBuilt() noexcept { return kViewerPageParts[0][0] != '\0'; }

std::string ViewPage(const CheckResult& result) {
  const BodyMesh& body = *result.bodyMesh;
  // Body after body: the vertices each body uses, in the order its triangles
  // first use them, and its triangles renumbered onto them.
  std::vector<float> positions;
  std::vector<std::uint32_t> indices;
  indices.reserve(3 * static_cast<std::size_t>(result.distinctTriangles));
  const auto vertices = static_cast<std::size_t>(body.VertexCount());
  std::vector<std::uint32_t> stampOf(vertices, 0);  // rank that last numbered the vertex
  std::vector<std::uint32_t> local(vertices, 0);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::array<double, 3> lo{}, hi{};
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  for (std::size_t rank = 1; rank <= body.Bodies(); ++rank) {
    const BodyRow& row = result.bodyList[rank - 1];
    const std::size_t vertexStart = positions.size() / 3;
    const std::size_t triangleStart = indices.size() / 3;
    for (const std::uint32_t* t = body.BodyBegin(rank); t != body.BodyEnd(rank); ++t) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t v = body.VertexOf(*t, k);
        if (stampOf[v] != rank) {
          stampOf[v] = static_cast<std::uint32_t>(rank);
          local[v] = static_cast<std::uint32_t>(positions.size() / 3);
          for (const double c : body.Position(v)) positions.push_back(static_cast<float>(c));
        }
        indices.push_back(local[v]);
      }
    }
    for (std::size_t a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], row.min[a]);
      hi[a] = std::max(hi[a], row.max[a]);
    }
    // The table's own fields, then where the body lies in the page's arrays.
    nlohmann::ordered_json b = BodyJson(row);
    b["triangle_start"] = triangleStart;
    b["vertex_start"] = vertexStart;
    b["vertices"] = positions.size() / 3 - vertexStart;
    list.push_back(std::move(b));
  }
  nlohmann::ordered_json info;
  info["name"] = BaseName(result.path);
  info["triangles"] = result.triangles;
  info["distinct_triangles"] = result.distinctTriangles;
  info["first_body"] = body.FirstBodyRank();
  info["bbox"] = {lo, hi};
  info["bodies"] = std::move(list);

  // Base64 holds no '@', and each placeholder comes before the text filled
  // in ahead of it, so a file name cannot fake one.
  std::string page;
  for (const char* part : kViewerPageParts) page += part;
  std::string encoded;
  AppendBase64(encoded, positions.data(), positions.size() * sizeof(float));
  Fill(page, "@@POSITIONS@@", encoded);
  encoded.clear();
  AppendBase64(encoded, indices.data(), indices.size() * sizeof(std::uint32_t));
  Fill(page, "@@INDICES@@", encoded);
  // The name reaches the page only here: its title and heading are set
  // from it as text, by the page's script.
  Fill(page, "@@INFO@@", ScriptJson(info));
  return page;
}

int View(const ViewOptions& options) {
  if (!ViewerBuilt()) {
    std::fprintf(stderr, "stlgeoutils: this build has no viewer page (three.js was missing when it was "
                         "built: run scripts/setup.sh, then build again)\n");
    return 2;
  }
  try {
    OutputRules rules;
    rules.force = options.force;
    rules.inputs = {options.file};
    // A file of several objects writes numbered pages, checked once known.
    if (!NamesObjectFormat(options.file)) CheckOutputPath(options.out, rules);
    CheckOptions check;
    check.mergePositions = options.mergePositions;
    check.detail = BodyDetail::Mesh;
    const std::vector<CheckResult> results = CheckFile(options.file, check);
    // A page per object of a file of several: OUT numbered as reports are.
    for (std::size_t k = 0; k < results.size(); ++k) {
      const CheckResult& result = results[k];
      const std::string out = ReportPathFor(options.out, k + 1, results.size());
      CheckOutputPath(out, rules);
      const std::string page = ViewPage(result);
      WriteWholeFile(out, page, rules);
      const std::size_t bodies = result.bodyList.size();
      std::printf("%s: %s, %zu %s, %lld triangles, %.1f MB\n", TextPath(out).c_str(), ResultName(result).c_str(),
                  bodies, bodies == 1 ? "body" : "bodies", static_cast<long long>(result.distinctTriangles),
                  static_cast<double>(page.size()) / 1e6);
    }
    return 0;
  } catch (const ReadError& e) {
    std::fprintf(stderr, "stlgeoutils: %s\n", ErrorLine(e).c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "stlgeoutils: %s\n", ErrorLine(ReadError(options.file, "out of memory")).c_str());
  }
  return 2;
}

}  // namespace stlgeo
