#include "stlgeoutils/Output.h"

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
  return line;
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
  object["seconds"] = r.seconds;
  object["call"] = r.call;
  if (!r.reportPath.empty()) object["report"] = r.reportPath;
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
