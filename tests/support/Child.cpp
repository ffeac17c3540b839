/*
 * Runs a test body in a forked process and reports how it ended, so that what the body does to its
 * own process leaves the parent as it was. The parent polls until the child ends or its deadline
 * passes, then decodes the wait status. A body may first swap its /tmp for an empty one.
 */
#include "Child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace qstlgeo_test {

std::ostream& operator<<(std::ostream& os, const ChildEnd& end) {
  if (end.timedOut) return os << "child killed after its deadline";
  if (end.exited) return os << "child exited with " << end.code;
  return os << "child killed by signal " << end.signal;
}

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline) {
  ChildEnd end;
  const pid_t pid = fork();
  if (pid < 0) return end;
  if (pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  const auto stop = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child still runs, which lets the loop watch the deadline between
    // naps.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return end;
    if (std::chrono::steady_clock::now() > stop) {
      end.timedOut = true;
      kill(pid, SIGKILL);
      // This wait may block: SIGKILL cannot be caught, and reaping the child leaves no zombie
      // behind.
      waitpid(pid, &status, 0);
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

}  // namespace

bool EnterPrivateTmp() {
  // Both ids are read before unshare: in a new user namespace with no map yet, they would come
  // back as the overflow id.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    // The same uid and gid inside, so that files keep their owner.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // An unprivileged process may write gid_map only once setgroups is denied, so the order
    // matters. Uid 1000 gives the map "1000 1000 1", a range of one id.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  // Private first: a mount made here must not show up in the parent's /tmp.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("qstlgeo-test", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

}  // namespace qstlgeo_test
