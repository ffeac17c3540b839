// gmDebugListener: reads the debug channel of a process (by default this
// one), for tests and for the tool's verbose mode. Not part of the library:
// it starts a thread, so it is a target of its own that the tool and the
// tests link.
#ifndef QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
#define QSTLGEO_PLATFORM_GMDEBUGLISTENER_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // Listens on this process's channel and keeps the messages for Take.
  gmDebugListener();
  gmDebugListener(const gmDebugListener&) = delete;
  gmDebugListener& operator=(const gmDebugListener&) = delete;
  ~gmDebugListener();

  bool Bound() const noexcept { return socket_ >= 0; }

  // Hands over every message already queued, then unbinds. Idempotent.
  void Stop();

  // Of a listener that keeps the messages: every message sent to the
  // channel so far, in order, into `messages`. Delivery is synchronous, so
  // whatever a returned call sent is queued; a mark sent down the channel
  // after it, and awaited for at most `wait`, tells when the reader has
  // handed it all over. False when the mark did not come back (not bound, or
  // lost); the messages that came are given all the same.
  bool Take(std::vector<std::string>& messages, std::chrono::milliseconds wait);

 private:
  bool Bind(pid_t pid);
  void Read();
  void Close() noexcept;

  void Keep(const std::string& message);

  Handler onMessage_;
  // What Take reads.
  std::mutex mutex_;
  std::condition_variable marked_;
  std::vector<std::string> kept_;
  std::uint64_t marksSent_ = 0;
  std::uint64_t marksSeen_ = 0;
  pid_t watched_ = 0;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;  // the bound socket, unlinked by Stop
  ino_t inode_ = 0;   // ... if it is still ours
  std::thread reader_;
};

#endif  // QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
