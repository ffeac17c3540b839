// Forked children for the tests that change what a whole process sees:
// resource limits, signal masks, a private /tmp.
#ifndef QSTLGEO_TESTS_SUPPORT_CHILD_H
#define QSTLGEO_TESTS_SUPPORT_CHILD_H

#include <chrono>
#include <functional>
#include <ostream>

namespace qstlgeo_test {

// How a child ended. A child that outlives its deadline is killed.
struct ChildEnd {
  bool exited = false;  // else killed by `signal`
  int code = -1;
  int signal = 0;
  bool timedOut = false;
};

std::ostream& operator<<(std::ostream& os, const ChildEnd& end);

// Runs `body` in a forked child, which exits with its result (an escaping
// exception is 125) without running the parent's exit handlers.
ChildEnd RunInChild(const std::function<int()>& body,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The child's exit code for "this system cannot give me what the test
// needs"; the test skips.
constexpr int kChildCannot = 77;

// In a child: gives this process a /tmp of its own (a fresh tmpfs in a new
// mount namespace, entered as a user namespace when not root), so that it
// can change the per-user debug channel directory without disturbing other
// tests. False when the system does not allow it.
bool EnterPrivateTmp();

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_CHILD_H
