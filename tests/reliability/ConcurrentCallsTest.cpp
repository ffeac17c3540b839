// All three entry points at once from many threads, each thread on meshes of
// its own, with the debug channel listened to. Calls share only the heap and
// the channel, so every answer and every report file must be what the same
// call gives alone, and the channel must carry exactly one timing message per
// call and one report message per debug call. Run under ThreadSanitizer by
// scripts/test-reliability.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DebugChannel.h"
#include "Files.h"
#include "QuelvarSTLGeoutils.h"
#include "Shapes.h"

namespace {

using qstlgeo_test::Indexed;
using qstlgeo_test::Soup;

constexpr int kThreads = 8;
constexpr int kRounds = 30;

// One thread's work: a soup, an indexed mesh and a soup with a report path.
struct Work {
  Soup soup;
  bool soupAnswer = false;
  Indexed indexed;
  bool indexedAnswer = false;
  Soup debugSoup;
  bool debugAnswer = false;
  std::int32_t freeTri3s = 0;
  std::string path;
  std::string report;  // the file that the call writes when it runs alone
};

std::vector<Work> MakeWork(const qstlgeo_test::ScratchDir& dir) {
  std::vector<Work> work(kThreads);
  for (std::size_t w = 0; w < work.size(); ++w) {
    std::mt19937 rng(static_cast<std::uint32_t>(1000 + w));
    const auto soup = qstlgeo_test::MakeRandomBodies(rng, 1500);
    const auto indexed = qstlgeo_test::MakeRandomBodies(rng, 1500);
    const auto debug = qstlgeo_test::MakeRandomBodies(rng, 600);
    work[w].soup = qstlgeo_test::ToSoup(soup.mesh);
    work[w].soupAnswer = soup.singleBody;
    work[w].indexed = indexed.mesh;
    work[w].indexedAnswer = indexed.singleBody;
    work[w].debugSoup = qstlgeo_test::ToSoup(debug.mesh);
    work[w].debugAnswer = debug.singleBody;
    work[w].freeTri3s = debug.freeTri3s;
    work[w].path = dir / ("report-" + std::to_string(w) + ".stl");
  }
  return work;
}

// Holds every thread until all of them are ready, so that they really run
// at once.
class StartGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++waiting_ == kThreads) open_.notify_all();
    open_.wait(lock, [&] { return waiting_ >= kThreads; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int waiting_ = 0;
};

class ConcurrentCallsTest : public qstlgeo_test::DebugChannelTest {};

TEST_F(ConcurrentCallsTest, ThreadsOnDifferentMeshesGetTheAnswersAndMessagesOfLoneCalls) {
  qstlgeo_test::ScratchDir dir;
  std::vector<Work> work = MakeWork(dir);

  // Alone first: each debug call's report file is the one to expect later.
  for (Work& w : work) {
    ASSERT_EQ(QuelvarSTLGeoUtils::IsSingleBodyDebug(qstlgeo_test::Doubles(w.debugSoup),
                                                    w.debugSoup.data(), &w.path[0]),
              w.debugAnswer);
    w.report = qstlgeo_test::ReadFile(w.path).value_or("");
    ASSERT_FALSE(w.report.empty());
  }
  TakeMessages();

  std::map<std::string, int> expected;
  for (const Work& w : work) {
    expected[qstlgeo_test::TimingKey("IsSingleBody", w.soup.size() / 9, w.soupAnswer)] += kRounds;
    expected[qstlgeo_test::TimingKey("IsSingleBodyQuick", w.indexed.size() / 3, w.indexedAnswer)] += kRounds;
    expected[qstlgeo_test::TimingKey("IsSingleBody", w.debugSoup.size() / 9, w.debugAnswer)] += kRounds;
    expected[qstlgeo_test::ReportMessage(w.freeTri3s, w.path)] += kRounds;
  }

  std::atomic<int> wrongAnswers{0};
  StartGate gate;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Work& w = work[static_cast<std::size_t>(t)];
      gate.Wait();
      for (int round = 0; round < kRounds; ++round) {
        // Rotate the order so that different entry points overlap.
        for (int k = 0; k < 3; ++k) {
          bool right = true;
          switch ((round + t + k) % 3) {
            case 0:
              right = QuelvarSTLGeoUtils::IsSingleBody(qstlgeo_test::Doubles(w.soup),
                                                       w.soup.data()) == w.soupAnswer;
              break;
            case 1:
              right = QuelvarSTLGeoUtils::IsSingleBodyQuick(qstlgeo_test::Tri3s(w.indexed),
                                                            w.indexed.data()) == w.indexedAnswer;
              break;
            default:
              right = QuelvarSTLGeoUtils::IsSingleBodyDebug(qstlgeo_test::Doubles(w.debugSoup),
                                                            w.debugSoup.data(),
                                                            &w.path[0]) == w.debugAnswer;
              break;
          }
          if (!right) ++wrongAnswers;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrongAnswers.load(), 0);
  for (const Work& w : work) EXPECT_EQ(qstlgeo_test::ReadFile(w.path).value_or(""), w.report);

  std::map<std::string, int> received;
  for (const std::string& message : TakeMessages()) {
    const std::string key = qstlgeo_test::MessageKey(message);
    if (key != message) {
      EXPECT_GE(qstlgeo_test::TimingSeconds(message), 0.0) << message;
    }
    ++received[key];
  }
  EXPECT_EQ(received, expected);
}

}  // namespace
