// Reads this process's debug channel without a thread: a send on a Unix
// datagram socket has queued the message by the time it returns, so what a
// call sent is there to take as soon as the call is back. For the fuzz
// targets, where a listener thread and its hand-over on every input would
// cost more than the call.
#ifndef QSTLGEO_TESTS_FUZZ_CHANNELPROBE_H
#define QSTLGEO_TESTS_FUZZ_CHANNELPROBE_H

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace qstlgeo_fuzz {

class ChannelProbe {
 public:
  ChannelProbe() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    // Written out here, not taken from the library, so that a wrong address
    // shows up as missing messages. The directory is made as a listener
    // makes it: the library sends only into a private one.
    char dir[64];
    std::snprintf(dir, sizeof dir, "/tmp/STLGeoUtils-%lu", static_cast<unsigned long>(geteuid()));
    mkdir(dir, 0700);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int n = std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/DebugOutput.%ld", dir,
                                static_cast<long>(getpid()));
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(n) + 1);
    // A probe left behind by an earlier process of the same pid is stale.
    unlink(addr.sun_path);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    path_ = addr.sun_path;
  }
  ChannelProbe(const ChannelProbe&) = delete;
  ChannelProbe& operator=(const ChannelProbe&) = delete;
  ~ChannelProbe() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
  }

  bool Bound() const { return fd_ >= 0; }

  // Every message queued since the last Take, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> messages;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) break;
      messages.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return messages;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qstlgeo_fuzz

#endif  // QSTLGEO_TESTS_FUZZ_CHANNELPROBE_H
