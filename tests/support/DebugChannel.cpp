/*
 * Collects the messages on the debug channel through a listener, and builds the texts, patterns
 * and keys that tests compare them with. The expected side is spelled out here by hand, and the
 * received side is cut at its last " :".
 */
#include "DebugChannel.h"


#include <chrono>
#include <cstdlib>

namespace qstlgeo_test {

std::string DebugChannelDirectory(unsigned long uid) {
  return "/tmp/STLGeoUtils-" + std::to_string(uid);
}

std::string DebugChannelPath(unsigned long uid, long pid) {
  return DebugChannelDirectory(uid) + "/DebugOutput." + std::to_string(pid);
}

DebugChannel::DebugChannel() : listener_(std::make_unique<gmDebugListener>()) {}

std::vector<std::string> DebugChannel::Take() {
  std::vector<std::string> taken;
  if (!listener_->Take(taken, std::chrono::seconds(10))) {
    // Not fatal: the messages gathered so far are still returned.
    ADD_FAILURE() << "the debug listener did not hand over its mark";
  }
  return taken;
}

std::string TimingPattern(const std::string& function, std::uint32_t tri3s, bool answer,
                          char decimalPoint) {
  // The decimal point sits in brackets so that '.' matches only itself.
  return "^STLGeoUtils " + function + "\\(tri3s: " + std::to_string(tri3s) +
         "\\)=" + (answer ? "1" : "0") + " :[0-9]+[" + decimalPoint + "][0-9]{6} s$";
}

std::string TimingKey(const std::string& function, std::size_t tri3s, bool answer) {
  return "STLGeoUtils " + function + "(tri3s: " + std::to_string(tri3s) + ")=" + (answer ? "1" : "0");
}

std::string MessageKey(const std::string& message) {
  // "tri3s: 12" has no space before its colon, so "STLGeoUtils F(tri3s: 12)=1 :0.000123 s" is cut
  // after "=1".
  const std::size_t colon = message.rfind(" :");
  return colon == std::string::npos ? message : message.substr(0, colon);
}

std::string ReportMessage(std::int64_t freeTri3s, const std::string& path) {
  return "STLGeoUtils FreeTri3s:" + std::to_string(freeTri3s) + ", Output: " + path;
}

double TimingSeconds(const std::string& message) {
  const std::size_t colon = message.rfind(" :");
  if (colon == std::string::npos) return -1;
  // Skips the two characters of " :"; strtod then stops at the blank before "s".
  return std::strtod(message.c_str() + colon + 2, nullptr);
}

}  // namespace qstlgeo_test
