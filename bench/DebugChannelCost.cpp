// What a message costs its call on Linux: gmPlatform::DebugOutput with
// nobody listening, with a listener, and the same for the whole of a warm
// one-triangle IsSingleBody. Also the send as first built (a socket, its
// timeout, a sendto to an abstract name, a close per message), for
// comparison. Prints the median of several rounds, in ns per message.
//
//   qstlgeo_channel_cost [rounds] [messages per round]
//
// Run it pinned (taskset -c N) on a loaded machine.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QuelvarSTLGeoutils.h"
#include "platform/gmDebugListener.h"
#include "platform/gmPlatform.h"

namespace {

double MedianNsPerCall(int rounds, int calls, const std::function<void()>& call) {
  std::vector<double> ns;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    ns.push_back(spent.count() / calls);
  }
  std::sort(ns.begin(), ns.end());
  return ns[ns.size() / 2];
}

// The send of the first build, to an abstract name nobody binds.
void AbstractSend(const char* message) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1,
                              "STLGeoUtils.DebugOutput.bench.%ld", static_cast<long>(getpid()));
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
  sendto(fd, message, std::strlen(message), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
         length);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 20000;
  const char* message = "STLGeoUtils IsSingleBody(tri3s: 1)=1 :0.000001 s";
  double triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const auto oneTriangle = [&] { QuelvarSTLGeoUtils::IsSingleBody(9, triangle); };

  std::printf("| case | ns per message |\n|---|---:|\n");
  std::printf("| DebugOutput, nobody listening | %.0f |\n",
              MedianNsPerCall(rounds, calls, [&] { gmPlatform::DebugOutput(message); }));
  std::printf("| first build's send, nobody listening | %.0f |\n",
              MedianNsPerCall(rounds, calls, [&] { AbstractSend(message); }));
  std::printf("| IsSingleBody of one triangle, nobody listening | %.0f |\n",
              MedianNsPerCall(rounds, calls, oneTriangle));
  {
    std::size_t received = 0;
    gmDebugListener listener([&](const std::string&) { ++received; });
    if (!listener.Bound()) {
      std::fprintf(stderr, "qstlgeo_channel_cost: cannot listen\n");
      return 1;
    }
    std::printf("| DebugOutput, listener reading | %.0f |\n",
                MedianNsPerCall(rounds, calls, [&] { gmPlatform::DebugOutput(message); }));
    std::printf("| IsSingleBody of one triangle, listener reading | %.0f |\n",
                MedianNsPerCall(rounds, calls, oneTriangle));
    listener.Stop();
    std::fprintf(stderr, "%zu messages received\n", received);
  }
  return 0;
}
