// The Linux debug channel itself: one datagram per message in a socket of
// the user's private directory, what the sender refuses to send to, and
// what the listener refuses to hand over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Child.h"
#include "DebugChannel.h"
#include "GuardedCalls.h"
#include "QuelvarSTLGeoutils.h"
#include "Sanitized.h"
#include "TestMeshes.h"
#include "platform/gmDebugListener.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using namespace qstlgeo_test;

sockaddr_un AddressOf(const std::string& path, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return addr;
}

// A plain socket bound at a path, read without a thread: delivery is
// synchronous, so what a returned call sent is queued.
class RawChannel {
 public:
  // By default the documented channel of this process, its directory made
  // as a listener makes it.
  RawChannel() : RawChannel(DebugChannelPath(geteuid(), static_cast<long>(getpid())), true) {}
  RawChannel(const std::string& path, bool makeDirectory) : path_(path) {
    if (makeDirectory) mkdir(DebugChannelDirectory(geteuid()).c_str(), 0700);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    addr_ = AddressOf(path_, length_);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&addr_), length_) == 0;
  }
  RawChannel(const RawChannel&) = delete;
  RawChannel& operator=(const RawChannel&) = delete;
  ~RawChannel() {
    if (bound_) unlink(path_.c_str());
    if (fd_ >= 0) close(fd_);
  }
  bool Bound() const { return bound_; }
  // The next queued datagram, without waiting; nothing when none is queued.
  bool Receive(std::string& message) {
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return false;
    message.assign(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Fills the queue from a socket of the test's own until the kernel refuses.
  int Fill() {
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int sent = 0;
    while (sendto(sender, "x", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&addr_),
                  length_) == 1 &&
           sent < 100000) {
      ++sent;
    }
    close(sender);
    return sent;
  }

 private:
  std::string path_;
  int fd_ = -1;
  sockaddr_un addr_{};
  socklen_t length_ = 0;
  bool bound_ = false;
};

// Sends one datagram to `path` from a socket of this process.
bool SendTo(const std::string& path, const std::string& text) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  const sockaddr_un addr = AddressOf(path, length);
  const ssize_t sent =
      sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr), length);
  close(fd);
  return sent == static_cast<ssize_t>(text.size());
}

// ---------------------------------------------------------------------------
// Delivery.

TEST(DebugChannelAddress, MessageIsQueuedWholeWhenTheCallReturns) {
  RawChannel channel;
  ASSERT_TRUE(channel.Bound());
  EXPECT_TRUE(Single(CubeSoup()));
  std::string message;
  // Synchronous delivery: no waiting is needed.
  ASSERT_TRUE(channel.Receive(message));
  EXPECT_THAT(message, MatchesRegex(TimingPattern("IsSingleBody", 12, true)));
  EXPECT_EQ(message.find('\0'), std::string::npos);  // no NUL, no newline: the text only
  EXPECT_FALSE(channel.Receive(message));             // one datagram per message
}

TEST(DebugChannelAddress, DirectoryIsPrivateToTheUser) {
  const gmDebugListener listener([](const std::string&) {});
  ASSERT_TRUE(listener.Bound());
  struct stat st{};
  ASSERT_EQ(lstat(DebugChannelDirectory(geteuid()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(DebugChannelPath(geteuid(), static_cast<long>(getpid())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// With the listener's queue full the call waits a bounded time, then drops
// the message and still answers.
TEST(DebugChannelAddress, FullQueueDoesNotHangTheCall) {
  RawChannel channel;
  ASSERT_TRUE(channel.Bound());
  const int queued = channel.Fill();
  ASSERT_GT(queued, 0);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(Single(CubeSoup()));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  int received = 0;
  std::string message;
  while (channel.Receive(message)) {
    EXPECT_EQ(message, "x");
    ++received;
  }
  EXPECT_EQ(received, queued);
}

// ---------------------------------------------------------------------------
// The listener hands over the watched process's messages only.

TEST_F(DebugChannelTest, DatagramsOfAnotherProcessAreDropped) {
  const std::string path = DebugChannelPath(geteuid(), static_cast<long>(getpid()));
  const ChildEnd end = RunInChild([&] { return SendTo(path, "STLGeoUtils forged") ? 0 : 1; });
  ASSERT_TRUE(end.exited && end.code == 0) << end << " (the datagram was not even queued)";
  EXPECT_TRUE(SendTo(path, "STLGeoUtils own"));
  EXPECT_TRUE(Single(CubeSoup()));
  EXPECT_THAT(TakeMessages(), ElementsAre("STLGeoUtils own",
                                          MatchesRegex(TimingPattern("IsSingleBody", 12, true))));
}

TEST_F(DebugChannelTest, ManyMessagesArriveWholeAndInOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    const Soup soup = StripSoup(1 + i % 7);
    EXPECT_TRUE(Single(soup));
    expected.push_back(TimingPattern("IsSingleBody", static_cast<std::uint32_t>(soup.size() / 9), true));
  }
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), expected.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_THAT(messages[i], MatchesRegex(expected[i])) << "message " << i;
  }
}

TEST(DebugListener, SecondListenerOfAProcessIsNotBound) {
  const gmDebugListener first([](const std::string&) {});
  ASSERT_TRUE(first.Bound());
  const gmDebugListener second([](const std::string&) {});
  EXPECT_FALSE(second.Bound());
}

TEST(DebugListener, StaleSocketOfAGoneListenerIsReplaced) {
  const std::string path = DebugChannelPath(geteuid(), static_cast<long>(getpid()));
  {
    // A listener that died without unlinking leaves its socket file behind.
    RawChannel gone;
    ASSERT_TRUE(gone.Bound());
    ASSERT_EQ(link(path.c_str(), (path + ".kept").c_str()), 0);
  }
  ASSERT_EQ(rename((path + ".kept").c_str(), path.c_str()), 0);
  std::vector<std::string> got;
  {
    gmDebugListener listener([&](const std::string& m) { got.push_back(m); });
    EXPECT_TRUE(listener.Bound());
    EXPECT_TRUE(Single(CubeSoup()));
  }
  EXPECT_EQ(got.size(), 1u);
  struct stat st{};
  EXPECT_NE(lstat(path.c_str(), &st), 0) << "the listener left its socket behind";
}

// A thread that cannot be created (here: no address space left for its
// stack) leaves the listener unbound instead of ending the process.
TEST(DebugListener, ReaderThreadThatCannotStartIsNotBound) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs the address space";
  const ChildEnd end = RunInChild([] {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{used + (1u << 20), used + (1u << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return kChildCannot;
    // Stacks of threads that ended earlier in this binary are kept for
    // reuse; take them all, with threads that wait until the child exits.
    std::vector<std::thread> holders;
    int never[2];
    if (pipe(never) != 0) return kChildCannot;
    try {
      while (holders.size() < 1000) {
        holders.emplace_back([fd = never[0]] {
          char byte;
          while (read(fd, &byte, 1) < 0) {
          }
        });
      }
    } catch (const std::system_error&) {
    }
    if (holders.size() == 1000) return kChildCannot;
    const gmDebugListener listener([](const std::string&) {});
    const int code = listener.Bound() ? 1 : 0;
    for (std::thread& t : holders) t.detach();
    return code;
  });
  if (end.exited && end.code == kChildCannot) GTEST_SKIP() << "cannot limit the address space";
  EXPECT_TRUE(end.exited && end.code == 0) << end;
}

// ---------------------------------------------------------------------------
// The sender's gate: a socket counts only in a real directory of the user's
// own, closed to everyone else, and only as a socket at the channel path
// itself. Each case runs in a child with a /tmp of its own and binds a plain
// socket where the channel would be after `tamper`.

struct GateCase {
  const char* name;
  bool delivered;
  // Changes the freshly made private directory; false when it cannot.
  std::function<bool(const std::string& dir)> tamper;
  // Where the socket is bound instead of the channel path: a name in the
  // directory.
  const char* boundAs = nullptr;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

// Only root can give a directory away; the others skip.
bool GiveAway(const std::string& dir, mode_t mode) {
  return geteuid() == 0 && chown(dir.c_str(), 65534, 65534) == 0 && chmod(dir.c_str(), mode) == 0;
}

// The channel path of the process that calls it (a child has its own).
std::string OwnChannelPath() { return DebugChannelPath(geteuid(), static_cast<long>(getpid())); }

class SenderGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(SenderGateTest, SendsOnlyIntoAPrivateDirectory) {
  const GateCase& c = GetParam();
  const ChildEnd end = RunInChild([&] {
    if (!EnterPrivateTmp()) return kChildCannot;
    const std::string dir = DebugChannelDirectory(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0) return 10;
    if (!c.tamper(dir)) return kChildCannot;
    // Bound through the directory as it now is, wherever that leads.
    RawChannel channel(c.boundAs != nullptr ? dir + "/" + c.boundAs : OwnChannelPath(), false);
    if (!channel.Bound()) return 11;
    if (!Single(CubeSoup())) return 12;
    std::string message;
    return channel.Receive(message) ? 0 : 1;
  });
  if (end.exited && end.code == kChildCannot) GTEST_SKIP() << "no private /tmp here, or not root";
  ASSERT_TRUE(end.exited && (end.code == 0 || end.code == 1)) << end;
  EXPECT_EQ(end.code == 0, c.delivered) << (c.delivered ? "not sent" : "sent");
}

INSTANTIATE_TEST_SUITE_P(
    DebugChannel, SenderGateTest,
    ::testing::Values(
        GateCase{"Private", true, [](const std::string&) { return true; }},
        GateCase{"OpenToGroup", false,
                 [](const std::string& dir) { return chmod(dir.c_str(), 0750) == 0; }},
        GateCase{"OpenToOthers", false,
                 [](const std::string& dir) { return chmod(dir.c_str(), 0703) == 0; }},
        // The owner alone: closed to everyone else, as a private one is.
        GateCase{"OwnedByAnotherUser", false,
                 [](const std::string& dir) { return GiveAway(dir, 0700); }},
        GateCase{"OwnedByAnotherUserAndOpen", false,
                 [](const std::string& dir) { return GiveAway(dir, 0777); }},
        GateCase{"LinkToAPrivateDirectory", false,
                 [](const std::string& dir) {
                   const std::string real = dir + ".real";
                   return rename(dir.c_str(), real.c_str()) == 0 &&
                          symlink(real.c_str(), dir.c_str()) == 0;
                 }},
        // A link at the channel path leads to a socket that a send through it
        // would reach: only a socket there counts.
        GateCase{"LinkAtTheChannelPath", false,
                 [](const std::string& dir) {
                   return symlink((dir + "/elsewhere").c_str(), OwnChannelPath().c_str()) == 0;
                 },
                 "elsewhere"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Nobody listening: unless a socket is at the channel path, a call makes no
// socket of its own and sends nothing. Each case runs in a child with a /tmp
// of its own, under a seccomp filter that ends it (SIGSYS) at its first
// socket(2).

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no filter written for this machine: skip
#endif

#if defined(SECCOMP_RET_KILL_PROCESS)
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;
#else
constexpr std::uint32_t kKill = SECCOMP_RET_KILL;
#endif

// From here on, socket(2) ends this process; false when it cannot be set.
bool KillAtTheFirstSocket() {
  if (kAuditArch == 0) return false;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kKill),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

struct ListenerCase {
  const char* name;
  bool makesSocket;
  // Puts what the case is about at the channel path, in a private
  // directory or none; false when it cannot.
  std::function<bool(const std::string& dir, const std::string& channel)> place;
};

void PrintTo(const ListenerCase& c, std::ostream* os) { *os << c.name; }

class NobodyListeningTest : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(NobodyListeningTest, MakesNoSocket) {
  const ListenerCase& c = GetParam();
  const ChildEnd end = RunInChild([&] {
    if (!EnterPrivateTmp()) return kChildCannot;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::unique_ptr<RawChannel> bound;
    const std::string dir = DebugChannelDirectory(geteuid());
    const std::string channel = OwnChannelPath();
    if (!c.place(dir, channel)) return 10;
    if (c.makesSocket) {
      bound = std::make_unique<RawChannel>(channel, false);
      if (!bound->Bound()) return 11;
    }
    const Soup cube = CubeSoup();
    if (!KillAtTheFirstSocket()) return kChildCannot;
    return Single(cube) ? 0 : 12;
  });
  if (end.exited && end.code == kChildCannot) GTEST_SKIP() << "no private /tmp or seccomp here";
  if (c.makesSocket) {
    // The filter sees the library's socket: a quiet call proves something.
    EXPECT_TRUE(!end.exited && end.signal == SIGSYS) << end;
  } else {
    EXPECT_TRUE(end.exited && end.code == 0) << end << " (a socket was made)";
  }
}

bool MakePrivateDirectory(const std::string& dir) { return mkdir(dir.c_str(), 0700) == 0; }

INSTANTIATE_TEST_SUITE_P(
    DebugChannel, NobodyListeningTest,
    ::testing::Values(
        ListenerCase{"NoDirectory", false,
                     [](const std::string&, const std::string&) { return true; }},
        ListenerCase{"EmptyDirectory", false,
                     [](const std::string& dir, const std::string&) {
                       return MakePrivateDirectory(dir);
                     }},
        ListenerCase{"RegularFile", false,
                     [](const std::string& dir, const std::string& channel) {
                       if (!MakePrivateDirectory(dir)) return false;
                       std::ofstream(channel) << "not a socket";
                       struct stat st{};
                       return lstat(channel.c_str(), &st) == 0 && S_ISREG(st.st_mode);
                     }},
        ListenerCase{"Fifo", false,
                     [](const std::string& dir, const std::string& channel) {
                       return MakePrivateDirectory(dir) && mkfifo(channel.c_str(), 0600) == 0;
                     }},
        ListenerCase{"DirectoryOpenToOthers", false,
                     [](const std::string& dir, const std::string&) {
                       return MakePrivateDirectory(dir) && chmod(dir.c_str(), 0755) == 0;
                     }},
        // The filter's own check: the one case that does make a socket.
        ListenerCase{"Socket", true,
                     [](const std::string& dir, const std::string&) {
                       return MakePrivateDirectory(dir);
                     }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The listener does not settle in a directory that the sender would refuse,
// nor repair it.

struct RefusedDirectory {
  const char* name;
  mode_t mode;
  bool givenAway;  // to another user, which only root can do
};

void PrintTo(const RefusedDirectory& c, std::ostream* os) { *os << c.name; }

class ListenerDirectoryTest : public ::testing::TestWithParam<RefusedDirectory> {};

TEST_P(ListenerDirectoryTest, RefusedAndLeftAsItIs) {
  const RefusedDirectory& c = GetParam();
  const ChildEnd end = RunInChild([&] {
    if (!EnterPrivateTmp()) return kChildCannot;
    const std::string dir = DebugChannelDirectory(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0) return 10;
    if (c.givenAway ? !GiveAway(dir, c.mode) : chmod(dir.c_str(), c.mode) != 0) {
      return kChildCannot;
    }
    struct stat before{};
    if (lstat(dir.c_str(), &before) != 0) return 10;
    const gmDebugListener listener([](const std::string&) {});
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0 || (st.st_mode & 0777) != c.mode || st.st_uid != before.st_uid) {
      return 2;
    }
    return listener.Bound() ? 1 : 0;
  });
  if (end.exited && end.code == kChildCannot) GTEST_SKIP() << "no private /tmp here, or not root";
  EXPECT_TRUE(end.exited && end.code == 0) << end;
}

INSTANTIATE_TEST_SUITE_P(DebugListener, ListenerDirectoryTest,
                         ::testing::Values(RefusedDirectory{"OpenToOthers", 0755, false},
                                           RefusedDirectory{"OwnedByAnotherUser", 0700, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
