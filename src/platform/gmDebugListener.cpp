#include "platform/gmDebugListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/gmDebugChannel.h"

namespace {

void CloseFd(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

gmDebugListener::gmDebugListener(Handler onMessage, pid_t pid)
    : onMessage_(std::move(onMessage)) {
  socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  sockaddr_un addr;
  const socklen_t length = gmPlatform::DebugChannelAddress(pid != 0 ? pid : getpid(), addr);
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    CloseFd(socket_);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
    return;
  }
  reader_ = std::thread([this] { Read(); });
}

gmDebugListener::~gmDebugListener() { Stop(); }

void gmDebugListener::Stop() {
  if (reader_.joinable()) {
    const char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
  }
  CloseFd(socket_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

void gmDebugListener::Read() {
  // A message is at most 1,023 bytes; anything longer is cut, not split.
  char buffer[4096];
  bool stopping = false;
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (!stopping && poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) stopping = true;
    // Drain what is queued; once stopping, return when the queue is empty.
    for (;;) {
      const ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      onMessage_(std::string(buffer, static_cast<std::size_t>(n)));
    }
    if (stopping) return;
  }
}
