#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gmDebugChannel.h"
#include "platform/gmPlatform.h"

namespace gmPlatform {

std::int64_t ReadCounter() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

std::int64_t CounterFrequency() noexcept { return 1000000000; }

// One datagram per message, sent to the listener of this process if one is
// bound. Delivery is synchronous like a debugger's: with the listener's queue
// full the send waits for room, at most one second, then the message is
// dropped. With nobody listening the send fails at once.
void DebugOutput(const char* message) noexcept {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_un addr;
  const socklen_t length = DebugChannelAddress(getpid(), addr);
  const std::size_t size = std::strlen(message);
  while (sendto(fd, message, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                length) < 0 &&
         errno == EINTR) {
  }
  close(fd);
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace gmPlatform
