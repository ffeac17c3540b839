#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/gmDebugChannel.h"
#include "platform/gmPlatform.h"

namespace gmPlatform {

std::int64_t ReadCounter() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

std::int64_t CounterFrequency() noexcept { return 1000000000; }

namespace {

// The address of this process's listener, when one is bound: a socket
// counts only inside this user's private directory, where another user
// cannot have put it. The directory is looked at first: with nobody
// listening it is not there, and one lstat is all a message costs.
bool ListenerAddress(sockaddr_un& addr, socklen_t& length) noexcept {
  const uid_t uid = geteuid();
  char dir[sizeof addr.sun_path];
  DebugChannelDirectory(uid, dir);
  struct stat st;
  if (lstat(dir, &st) != 0 || !IsPrivateDirectory(st, uid)) return false;
  length = DebugChannelAddress(uid, getpid(), addr);
  return lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool DebugOutputHeard() noexcept {
  sockaddr_un addr;
  socklen_t length = 0;
  return ListenerAddress(addr, length);
}

// One datagram per message, sent to the listener of this process if one is
// bound. Delivery is synchronous like a debugger's: with the listener's
// queue full the send waits for room, at most one second, then the message
// is dropped.
void DebugOutput(const char* message) noexcept {
  sockaddr_un addr;
  socklen_t length = 0;
  if (!ListenerAddress(addr, length)) return;

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const std::size_t size = std::strlen(message);
  while (sendto(fd, message, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                length) < 0 &&
         errno == EINTR) {
  }
  close(fd);
}

namespace {

// Keeps SIGXFSZ (a write past RLIMIT_FSIZE) and SIGPIPE from the calling
// thread while it lives; whichever of them the write raised is consumed, a
// signal that was pending before stays pending for its owner.
class QuietFileSignals {
 public:
  QuietFileSignals() noexcept {
    sigemptyset(&quiet_);
    sigaddset(&quiet_, SIGXFSZ);
    sigaddset(&quiet_, SIGPIPE);
    sigemptyset(&saved_);
    sigemptyset(&before_);
    blocked_ = pthread_sigmask(SIG_BLOCK, &quiet_, &saved_) == 0;
    if (blocked_) sigpending(&before_);
  }
  QuietFileSignals(const QuietFileSignals&) = delete;
  QuietFileSignals& operator=(const QuietFileSignals&) = delete;
  ~QuietFileSignals() {
    if (!blocked_) return;
    sigset_t now;
    sigemptyset(&now);
    sigpending(&now);
    for (const int sig : {SIGXFSZ, SIGPIPE}) {
      if (sigismember(&now, sig) != 1 || sigismember(&before_, sig) == 1) continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      const timespec zero{0, 0};
      while (sigtimedwait(&one, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t quiet_;
  sigset_t saved_;
  sigset_t before_;
  bool blocked_ = false;
};

void WriteAll(int fd, const char* text, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// As an output file stream would: created with 0666 less the umask, or
// emptied. Only a regular file is written. The stat keeps the open away from
// what exists and is not one; O_NONBLOCK keeps a FIFO that appears in
// between from blocking the open, and the fstat then skips it. The file is
// emptied only once it is known to be regular (O_TRUNC would act on the
// open alone). Text mode is binary mode here.
void WriteTextFile(const char* path, const char* text, std::size_t size) noexcept {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return;
  const QuietFileSignals quiet;
  const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0) {
    WriteAll(fd, text, size);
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
