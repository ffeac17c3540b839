// gmDebugListener: reads the debug channel of a process (by default this
// one), for tests and for the tool's verbose mode. Not part of the library:
// it starts a thread, so it is a target of its own that the tool and the
// tests link.
#ifndef QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
#define QSTLGEO_PLATFORM_GMDEBUGLISTENER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

class gmDebugListener {
 public:
  using Handler = std::function<void(const std::string&)>;

  // Binds the channel of `pid` in the private channel directory of the
  // user the process runs as (made here, 0700, when missing) and hands every
  // message of that process, whole and in order, to onMessage on a reader
  // thread. Datagrams of any other process are dropped unread. Bound() tells
  // whether it listens: not when the directory is not private to that user,
  // another listener holds the channel, or the reader thread cannot start.
  // Only root may watch a process of another user.
  explicit gmDebugListener(Handler onMessage, pid_t pid = 0);
  gmDebugListener(const gmDebugListener&) = delete;
  gmDebugListener& operator=(const gmDebugListener&) = delete;
  ~gmDebugListener();

  bool Bound() const noexcept { return socket_ >= 0; }

  // Hands over every message already queued, then unbinds. Idempotent.
  void Stop();

 private:
  bool Bind(pid_t pid);
  void Read();
  void Close() noexcept;

  Handler onMessage_;
  pid_t watched_ = 0;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;  // the bound socket, unlinked by Stop
  ino_t inode_ = 0;   // ... if it is still ours
  std::thread reader_;
};

#endif  // QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
