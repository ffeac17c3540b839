// gmDebugListener: reads the debug channel of a process (by default this
// one), for tests and for the tool's verbose mode. Not part of the library's
// exported interface.
#ifndef QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
#define QSTLGEO_PLATFORM_GMDEBUGLISTENER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

class gmDebugListener {
 public:
  using Handler = std::function<void(const std::string&)>;

  // Binds the channel of `pid` and hands every message, whole and in order,
  // to onMessage on a reader thread. Bound() tells whether the bind worked
  // (only one listener per process can be bound).
  explicit gmDebugListener(Handler onMessage, pid_t pid = 0);
  gmDebugListener(const gmDebugListener&) = delete;
  gmDebugListener& operator=(const gmDebugListener&) = delete;
  ~gmDebugListener();

  bool Bound() const noexcept { return socket_ >= 0; }

  // Hands over every message already queued, then unbinds. Idempotent.
  void Stop();

 private:
  void Read();

  Handler onMessage_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::thread reader_;
};

#endif  // QSTLGEO_PLATFORM_GMDEBUGLISTENER_H
