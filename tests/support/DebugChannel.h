// Listens on this process's debug channel so that tests can assert the exact
// messages of their calls, their number and their order.
#ifndef QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H
#define QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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

  // Every message that reached the channel since the last Take, in order
  // (gmDebugListener::Take); a failure of the test when the listener's mark
  // did not come back.
  std::vector<std::string> Take();

 private:
  std::unique_ptr<gmDebugListener> listener_;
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

// A timing message without its seconds, so that equal calls count together:
// TimingKey as expected, MessageKey of a message received (any other
// message is its own key).
std::string TimingKey(const std::string& function, std::size_t tri3s, bool answer);
std::string MessageKey(const std::string& message);

// The message of a debug call that wrote its report.
std::string ReportMessage(std::int64_t freeTri3s, const std::string& path);

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_DEBUGCHANNEL_H
