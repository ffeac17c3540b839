#include "stlgeoutils/Output.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace stlgeo {

namespace {

std::string Duration(double seconds) {
  char text[32];
  if (seconds < 1.0) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

std::string Triangles(const CheckResult& r) {
  std::string text = std::to_string(r.triangles) + (r.triangles == 1 ? " triangle" : " triangles");
  if (static_cast<std::uint64_t>(r.distinctTriangles) != r.triangles) {
    text += " (" + std::to_string(r.distinctTriangles) + " distinct)";
  }
  return text;
}

// Paths are bytes: invalid UTF-8 is replaced rather than thrown on.
std::string Dump(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Point(const std::array<double, 3>& p) {
  return "(" + Number(p[0]) + ", " + Number(p[1]) + ", " + Number(p[2]) + ")";
}

nlohmann::ordered_json BodyJson(const BodyRow& row) {
  nlohmann::ordered_json body;
  body["triangles"] = row.triangles;
  body["first_triangle"] = row.firstTriangle;
  body["bbox"] = {row.min, row.max};
  body["area"] = row.area;
  body["volume"] = row.closed ? nlohmann::ordered_json(row.volume) : nlohmann::ordered_json(nullptr);
  body["open_edges"] = row.edges.open;
  body["nonmanifold_edges"] = row.edges.nonmanifold;
  return body;
}

}  // namespace

std::string ResultLine(const CheckResult& r) {
  std::string line = r.path + ": ";
  if (r.singleBody) {
    line += "single body, " + Triangles(r);
  } else {
    line += "not a single body: " + std::to_string(r.bodies) + " bodies, " + Triangles(r) + ", " +
            std::to_string(r.unreached) + " not reached from the first, largest body " +
            std::to_string(r.largestBody);
  }
  line += " (" + Duration(r.seconds) + ")";
  if (!r.reportPath.empty()) line += "; report " + r.reportPath;
  if (r.mergedBodies >= 0) {
    line += "; vertices repeat positions: --merge-positions would give " +
            Count(r.mergedBodies, "body", "bodies");
  }
  if (r.edges.nonmanifold > 0) {
    line += "; " + Count(r.edges.nonmanifold, "non-manifold edge joins", "non-manifold edges join") +
            " all their triangles, where edge pairing would not";
  }
  return line;
}

std::string BodyLines(const CheckResult& r) {
  std::string text;
  for (std::size_t i = 0; i < r.bodyList.size(); ++i) {
    const BodyRow& b = r.bodyList[i];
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
  nlohmann::ordered_json object;
  object["path"] = r.path;
  object["format"] = FormatName(r.format);
  object["triangles"] = r.triangles;
  object["distinct_triangles"] = r.distinctTriangles;
  object["single_body"] = r.singleBody;
  object["bodies"] = r.bodies;
  object["largest_body"] = r.largestBody;
  object["unreached"] = r.unreached;
  object["open_edges"] = r.edges.open;
  object["nonmanifold_edges"] = r.edges.nonmanifold;
  object["seconds"] = r.seconds;
  object["call"] = r.call;
  if (!r.reportPath.empty()) object["report"] = r.reportPath;
  if (!r.bodyList.empty()) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BodyRow& row : r.bodyList) list.push_back(BodyJson(row));
    object["body_list"] = std::move(list);
  }
  return Dump(object);
}

std::string ErrorJson(const std::string& path, const std::string& message) {
  const std::string prefix = path + ": ";
  nlohmann::ordered_json object;
  object["path"] = path;
  object["error"] = message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
  return Dump(object);
}

}  // namespace stlgeo
