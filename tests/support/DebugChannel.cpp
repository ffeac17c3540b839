#include "DebugChannel.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qstlgeo_test {

namespace {

constexpr char kMarker[] = "qstlgeo-test-marker ";

bool IsMarker(const std::string& message) {
  return message.compare(0, sizeof kMarker - 1, kMarker) == 0;
}

// Sends one datagram to this process's channel with a socket of its own.
bool SendToChannel(const std::string& text) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = DebugChannelPath(geteuid(), static_cast<long>(getpid()));
  std::memcpy(addr.sun_path, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  const ssize_t sent =
      sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr), length);
  close(fd);
  return sent == static_cast<ssize_t>(text.size());
}

}  // namespace

std::string DebugChannelDirectory(unsigned long uid) {
  return "/tmp/STLGeoUtils-" + std::to_string(uid);
}

std::string DebugChannelPath(unsigned long uid, long pid) {
  return DebugChannelDirectory(uid) + "/DebugOutput." + std::to_string(pid);
}

DebugChannel::DebugChannel()
    : listener_(std::make_unique<gmDebugListener>(
          [this](const std::string& message) { OnMessage(message); })) {}

void DebugChannel::OnMessage(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (IsMarker(message)) {
    markersSeen_ = std::strtoull(message.c_str() + sizeof kMarker - 1, nullptr, 10);
    arrived_.notify_all();
  } else {
    messages_.push_back(message);
  }
}

std::vector<std::string> DebugChannel::Take() {
  std::uint64_t marker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    marker = ++markersSent_;
  }
  if (!SendToChannel(kMarker + std::to_string(marker))) {
    ADD_FAILURE() << "cannot send a marker to the debug channel";
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!arrived_.wait_for(lock, std::chrono::seconds(10),
                         [&] { return markersSeen_ >= marker; })) {
    ADD_FAILURE() << "the debug listener did not hand over a marker";
  }
  std::vector<std::string> taken;
  taken.swap(messages_);
  return taken;
}

std::string TimingPattern(const std::string& function, std::uint32_t tri3s, bool answer,
                          char decimalPoint) {
  return "^STLGeoUtils " + function + "\\(tri3s: " + std::to_string(tri3s) +
         "\\)=" + (answer ? "1" : "0") + " :[0-9]+[" + decimalPoint + "][0-9]{6} s$";
}

double TimingSeconds(const std::string& message) {
  const std::size_t colon = message.rfind(" :");
  if (colon == std::string::npos) return -1;
  return std::strtod(message.c_str() + colon + 2, nullptr);
}

}  // namespace qstlgeo_test
