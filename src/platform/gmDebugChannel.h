// Where the Linux debug channel lives: a datagram socket
// /tmp/STLGeoUtils-<uid>/DebugOutput.<pid> per watched process, in a
// directory of the process's effective user that nobody else may enter.
//
// The directory is the gate. The sender verifies it (a real directory, owned
// by its own effective uid, no access for group or others) before it sends,
// so only that user, or root, can have bound the socket in it: a listener of
// another user can neither read the messages nor slow the calls. The
// listener accepts only datagrams whose sender credentials are the watched
// process. The place is fixed, not configured: the library reads no
// environment.
#ifndef QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H
#define QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace gmPlatform {

// Fills `dir` with "/tmp/STLGeoUtils-<uid>", NUL-terminated; its length.
template <std::size_t N>
std::size_t DebugChannelDirectory(uid_t uid, char (&dir)[N]) noexcept {
  static_assert(N >= 32, "room for the longest uid");
  const int n = std::snprintf(dir, N, "/tmp/STLGeoUtils-%lu", static_cast<unsigned long>(uid));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Fills addr with "/tmp/STLGeoUtils-<uid>/DebugOutput.<pid>" and returns
// its length; the directory part ends at the last '/'.
inline socklen_t DebugChannelAddress(uid_t uid, pid_t pid, sockaddr_un& addr) noexcept {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  const int n = std::snprintf(addr.sun_path, sizeof addr.sun_path,
                              "/tmp/STLGeoUtils-%lu/DebugOutput.%ld",
                              static_cast<unsigned long>(uid), static_cast<long>(pid));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(n) + 1);
}

// A channel directory that only `uid` (and root) can put a socket in.
inline bool IsPrivateDirectory(const struct stat& st, uid_t uid) noexcept {
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace gmPlatform

#endif  // QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H
