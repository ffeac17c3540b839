// Where the Linux debug channel lives: a datagram socket in the abstract
// namespace, one name per watched process.
#ifndef QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H
#define QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdio>

namespace gmPlatform {

// Fills addr with "\0STLGeoUtils.DebugOutput.<pid>" and returns its length.
inline socklen_t DebugChannelAddress(pid_t pid, sockaddr_un& addr) noexcept {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1,
                              "STLGeoUtils.DebugOutput.%ld", static_cast<long>(pid));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                static_cast<std::size_t>(n));
}

}  // namespace gmPlatform

#endif  // QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H
