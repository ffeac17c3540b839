// Listens on this process's debug channel so that tests can assert the exact
// messages of their calls, their number and their order.
#ifndef QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H
#define QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gmDebugListener.h"

namespace qstlgeo_test {

// "/tmp/STLGeoUtils-<uid>/DebugOutput.<pid>" and its directory, written out
// here rather than taken from the library, so that a wrong channel address
// cannot pass unnoticed.
std::string DebugChannelDirectory(unsigned long uid);
std::string DebugChannelPath(unsigned long uid, long pid);

class DebugChannel {
 public:
  DebugChannel();
  DebugChannel(const DebugChannel&) = delete;
  DebugChannel& operator=(const DebugChannel&) = delete;

  bool Bound() const { return listener_->Bound(); }

  // Every message that reached the channel since the last Take, in order.
  // Delivery is synchronous, so whatever a returned call sent is queued; a
  // marker datagram sent after it tells when the reader has handed it all
  // over.
  std::vector<std::string> Take();

 private:
  void OnMessage(const std::string& message);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
  std::uint64_t markersSent_ = 0;
  std::uint64_t markersSeen_ = 0;
  std::unique_ptr<gmDebugListener> listener_;  // last: stops before the rest goes
};

// A test that owns the channel for its whole run.
class DebugChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(channel_.Bound()) << "debug channel already bound"; }
  std::vector<std::string> TakeMessages() { return channel_.Take(); }

  DebugChannel channel_;
};

// A POSIX extended regular expression for a whole timing message, its
// seconds written by "%lf" with the given decimal point.
std::string TimingPattern(const std::string& function, std::uint32_t tri3s, bool answer,
                          char decimalPoint = '.');

// The seconds of a timing message, or -1 when it has none.
double TimingSeconds(const std::string& message);

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H
