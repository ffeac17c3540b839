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
#include <cstring>

namespace gmPlatform {

// Appends the decimal digits of `value` at `out`; past the last one.
inline char* AppendDecimal(char* out, unsigned long value) noexcept {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n != 0) *out++ = digits[--n];
  return out;
}

// Fills `dir` with "/tmp/STLGeoUtils-<uid>", NUL-terminated; its length.
// Written by hand, not by snprintf: a message must not cost its call the
// first use of the C library's formatting.
template <std::size_t N>
std::size_t DebugChannelDirectory(uid_t uid, char (&dir)[N]) noexcept {
  static constexpr char kPrefix[] = "/tmp/STLGeoUtils-";
  static_assert(N >= sizeof kPrefix + 20, "room for the longest uid");
  std::memcpy(dir, kPrefix, sizeof kPrefix - 1);
  char* end = AppendDecimal(dir + sizeof kPrefix - 1, static_cast<unsigned long>(uid));
  *end = '\0';
  return static_cast<std::size_t>(end - dir);
}

// Fills addr with "/tmp/STLGeoUtils-<uid>/DebugOutput.<pid>" and returns
// its length; the directory part ends at the last '/'.
inline socklen_t DebugChannelAddress(uid_t uid, pid_t pid, sockaddr_un& addr) noexcept {
  static constexpr char kName[] = "/DebugOutput.";
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  char* end = addr.sun_path + DebugChannelDirectory(uid, addr.sun_path);
  std::memcpy(end, kName, sizeof kName - 1);
  end = AppendDecimal(end + sizeof kName - 1, static_cast<unsigned long>(pid));
  *end = '\0';
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                static_cast<std::size_t>(end - addr.sun_path) + 1);
}

// A channel directory that only `uid` (and root) can put a socket in.
inline bool IsPrivateDirectory(const struct stat& st, uid_t uid) noexcept {
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace gmPlatform

#endif  // QSTLGEO_PLATFORM_GMDEBUGCHANNEL_H
