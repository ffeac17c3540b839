#include "platform/gmDebugListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/time.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/gmDebugChannel.h"

namespace {

void CloseFd(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The user whose directory the channel of `pid` lies in: the sender looks in
// its own effective user's directory only. A user can watch its own
// processes; root can watch anyone's, by binding in their directory.
uid_t ChannelOwner(pid_t pid) {
  const uid_t self = geteuid();
  if (self != 0 || pid == getpid()) return self;
  struct stat st;
  const std::string proc = "/proc/" + std::to_string(pid);
  return stat(proc.c_str(), &st) == 0 ? st.st_uid : self;
}

// Makes the channel directory of `uid` or accepts an existing one that only
// `uid` can enter; anything else (a file, a link, a directory of another
// owner or open to others) is refused, never repaired.
bool PrepareDirectory(uid_t uid) {
  char dir[64];
  gmPlatform::DebugChannelDirectory(uid, dir);
  const bool made = mkdir(dir, 0700) == 0;
  if (!made && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir, &st) != 0) return false;
  if (made && st.st_uid != uid) {
    // Root making another user's directory: hand it over before use.
    if (lchown(dir, uid, static_cast<gid_t>(-1)) != 0 || lstat(dir, &st) != 0) return false;
  }
  return gmPlatform::IsPrivateDirectory(st, uid);
}

// A socket file whose listener is gone refuses a connection.
bool IsStale(const sockaddr_un& addr, socklen_t length) {
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool stale = connect(probe, reinterpret_cast<const sockaddr*>(&addr), length) != 0 &&
                     errno == ECONNREFUSED;
  close(probe);
  return stale;
}

}  // namespace

gmDebugListener::gmDebugListener(Handler onMessage, pid_t pid)
    : onMessage_(std::move(onMessage)), watched_(pid != 0 ? pid : getpid()) {
  if (!Bind(watched_)) {
    Close();
    return;
  }
  try {
    reader_ = std::thread([this] { Read(); });
  } catch (...) {
    // No thread to read with (a process or memory limit: system_error, or
    // bad_alloc for the thread's state): not listening, and the socket is
    // not left behind.
    Close();
  }
}

gmDebugListener::gmDebugListener() : gmDebugListener([this](const std::string& m) { Keep(m); }) {}

gmDebugListener::~gmDebugListener() { Stop(); }

namespace {

// Starts with a control character: no library message does.
constexpr char kMark[] = "\x01gmDebugListener mark ";

}  // namespace

void gmDebugListener::Keep(const std::string& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (message.compare(0, sizeof kMark - 1, kMark) == 0) {
    marksSeen_ = std::strtoull(message.c_str() + sizeof kMark - 1, nullptr, 10);
    marked_.notify_all();
  } else {
    kept_.push_back(message);
  }
}

// The mark goes from a socket of its own, not through the library's
// sender, so that it cannot hide a fault there.
bool gmDebugListener::Take(std::vector<std::string>& messages, std::chrono::milliseconds wait) {
  bool sent = false;
  std::uint64_t mark = 0;
  if (Bound()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      mark = ++marksSent_;
    }
    const std::string text = kMark + std::to_string(mark);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      const timeval timeout{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path_.c_str(), std::min(path_.size() + 1, sizeof addr.sun_path));
      sent = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                    static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size() + 1)) ==
             static_cast<ssize_t>(text.size());
      close(fd);
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const bool arrived = sent && marked_.wait_for(lock, wait, [&] { return marksSeen_ >= mark; });
  messages.clear();
  messages.swap(kept_);
  return arrived;
}

bool gmDebugListener::Bind(pid_t pid) {
  const uid_t uid = ChannelOwner(pid);
  if (!PrepareDirectory(uid)) return false;
  socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return false;
  // Every datagram then carries its sender's pid, which Read checks.
  const int on = 1;
  if (setsockopt(socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return false;
  sockaddr_un addr;
  const socklen_t length = gmPlatform::DebugChannelAddress(uid, pid, addr);
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    if (errno != EADDRINUSE || !IsStale(addr, length) || unlink(addr.sun_path) != 0 ||
        bind(socket_, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
      return false;
    }
  }
  path_ = addr.sun_path;
  struct stat st;
  if (lstat(addr.sun_path, &st) != 0) return false;
  inode_ = st.st_ino;
  // Root binding in another user's directory: that user's processes must
  // be able to send to it.
  if (st.st_uid != uid && lchown(addr.sun_path, uid, static_cast<gid_t>(-1)) != 0) return false;
  return pipe2(wake_, O_CLOEXEC) == 0;
}

void gmDebugListener::Close() noexcept {
  if (!path_.empty()) {
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
    path_.clear();
  }
  CloseFd(socket_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

void gmDebugListener::Stop() {
  if (reader_.joinable()) {
    const char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
  }
  Close();
}

void gmDebugListener::Read() {
  // A message is at most 1,023 bytes; anything longer is cut, not split.
  char buffer[4096];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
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
      iovec io{buffer, sizeof buffer};
      msghdr msg{};
      msg.msg_iov = &io;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(socket_, &msg, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      bool fromWatched = false;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
          ucred cred;
          std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
          fromWatched = cred.pid == watched_;
        }
      }
      // An exception would end the process from this thread; a message
      // that cannot be handed over (no memory for it) is dropped, as a full
      // queue drops one.
      if (fromWatched) {
        try {
          onMessage_(std::string(buffer, static_cast<std::size_t>(n)));
        } catch (...) {
        }
      }
    }
    if (stopping) return;
  }
}
