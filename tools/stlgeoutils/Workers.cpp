/*
 * Runs checks in forked processes, so that a crash, a hang or a lack of memory costs one file and
 * not the run. Give queues a file's index on a worker, Send writes it to the worker's task pipe,
 * WorkerMain answers with a framed report, and Read takes the report apart for Wait to return. A
 * worker's queue holds its files in the order given, and its front is the one taken to be in work.
 * When a worker ends, Ended blames that front file, puts the rest back in requeued_ and forks a
 * replacement. inFlight_ counts queued and requeued files alike.
 */
#include "stlgeoutils/Workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>

#include "stlgeoutils/OutputFile.h"

namespace stlgeo {

namespace {

// A worker that could not even report its failure (no memory for the
// report, or for an exception) ends with this status.
constexpr int kWorkerOutOfMemory = 3;

// Host byte order will do, as both ends of the pipe are the same program on the same machine.
void PutU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
// The length goes first, so a string may hold line ends or zero bytes.
void PutString(std::string& out, std::string_view s) {
  PutU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Takes values in the order they were put. at_ stays within bytes_, so the bounds checks compare
// against the bytes left and cannot overflow, even for a huge length.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t U32() {
    std::uint32_t v;
    Take(&v, sizeof v);
    return v;
  }
  std::uint8_t U8() {
    std::uint8_t v;
    Take(&v, 1);
    return v;
  }
  std::string String() {
    const std::uint32_t n = U32();
    if (n > bytes_.size() - at_) throw std::runtime_error("a worker's report is cut short");
    std::string s(bytes_.substr(at_, n));
    at_ += n;
    return s;
  }

 private:
  void Take(void* to, std::size_t n) {
    if (n > bytes_.size() - at_) throw std::runtime_error("a worker's report is cut short");
    std::memcpy(to, bytes_.data() + at_, n);
    at_ += n;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// 0 at the end of the pipe, -1 on an error, else n.
ssize_t ReadAll(int fd, char* data, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, data + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// The data the process has mapped (VmData), in bytes; 0 when unknown.
std::uint64_t DataBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 7 skips "VmData:"; strtoull passes over the blanks, and the figure is in kB.
    if (line.rfind("VmData:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

[[noreturn]] void WorkerOutOfMemory() noexcept { _exit(kWorkerOutOfMemory); }

// The worker's life: file indices in, reports out, until the tool closes
// its end. Nothing is written to stdout, and nothing is flushed on the way
// out (the tool's buffers were copied by the fork).
[[noreturn]] void WorkerMain(int task, int result, const WorkerLimits& limits, const WorkerPool::Check& check,
                             pid_t tool) {
  // Gone with the tool, even in the middle of a file.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers a tool that dies after the prctl call. One that died between the fork
  // and that call shows here as a changed parent.
  if (getppid() != tool) _exit(0);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  // When no exception can be thrown for lack of memory, the runtime calls terminate. This handler
  // turns that into the exit status Ended knows, where the default would abort and look like a
  // crash.
  std::set_terminate(WorkerOutOfMemory);
  if (limits.maxMemoryMb != 0) {
    // On top of what the worker starts with (the run's list of files among
    // it), so that the limit is the check's own.
    const rlim_t bytes = static_cast<rlim_t>(DataBytes() + (limits.maxMemoryMb << 20));
    const struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_DATA, &limit);
  }
  try {
    for (;;) {
      std::uint64_t index = 0;
      // The tool closing the task pipe is the normal end of a worker, so it leaves with status 0.
      if (ReadAll(task, reinterpret_cast<char*>(&index), sizeof index) <= 0) _exit(0);
      const std::string bytes = Serialize(check(static_cast<std::size_t>(index)));
      std::string frame;
      // The length counts the 8 bytes of the index and the report, but not itself: a 100-byte
      // report has length 108 and a frame of 112 bytes.
      PutU32(frame, static_cast<std::uint32_t>(bytes.size() + sizeof index));
      frame.append(reinterpret_cast<const char*>(&index), sizeof index);
      frame += bytes;
      if (!WriteAll(result, frame)) _exit(0);
    }
  } catch (const std::bad_alloc&) {
    WorkerOutOfMemory();
  } catch (...) {
    _exit(kWorkerOutOfMemory);
  }
}

}  // namespace

// Three single bytes come first (all single, error present, error class), then strings with their
// lengths and lists with their counts. Deserialize reads by position alone, so a field added here
// must be added there at the same place.
std::string Serialize(const FileReport& r) {
  std::string out;
  out += static_cast<char>(r.allSingle ? 1 : 0);
  out += static_cast<char>(r.rows.error ? 1 : 0);
  out += static_cast<char>(r.rows.error ? static_cast<std::uint8_t>(*r.rows.error) : 0);
  PutString(out, r.rows.message);
  PutString(out, r.errorLine);
  PutU32(out, static_cast<std::uint32_t>(r.text.size()));
  for (const std::string& text : r.text) PutString(out, text);
  PutU32(out, static_cast<std::uint32_t>(r.rows.rows.size()));
  for (const std::string& row : r.rows.rows) PutString(out, row);
  PutU32(out, static_cast<std::uint32_t>(r.reportErrors.size()));
  for (const std::string& line : r.reportErrors) PutString(out, line);
  return out;
}

FileReport Deserialize(std::string_view bytes) {
  Reader in(bytes);
  FileReport r;
  r.allSingle = in.U8() != 0;
  const bool error = in.U8() != 0;
  // Read even when there is no error, since Serialize writes the byte in both cases and the
  // strings start after it.
  const std::uint8_t kind = in.U8();
  if (error) r.rows.error = static_cast<ErrorClass>(kind);
  r.rows.message = in.String();
  r.errorLine = in.String();
  r.text.resize(in.U32());
  for (std::string& text : r.text) text = in.String();
  r.rows.rows.resize(in.U32());
  for (std::string& row : r.rows.rows) row = in.String();
  r.reportErrors.resize(in.U32());
  for (std::string& line : r.reportErrors) line = in.String();
  return r;
}

WorkerPool::WorkerPool(unsigned workers, const WorkerLimits& limits, Check check, Failed failed,
                       std::function<std::string(std::size_t)> names)
    : limits_(limits), check_(std::move(check)), failed_(std::move(failed)), names_(std::move(names)),
      workers_(std::max(workers, 1u)) {
  // A worker starts with no more resident than the tool has now.
  struct rusage self {};
  // Linux gives ru_maxrss in kB. Ended adds the memory limit to this base when it judges a killed
  // worker's peak.
  if (getrusage(RUSAGE_SELF, &self) == 0) startRss_ = static_cast<std::uint64_t>(self.ru_maxrss) * 1024;
  // Fewer workers than asked when no more processes can be made; none is
  // an error for the caller.
  std::size_t started = 0;
  try {
    for (; started < workers_.size(); ++started) Start(workers_[started]);
  } catch (const std::runtime_error&) {
    if (started == 0) throw;
  }
  // If eight are asked for and the sixth cannot start, the pool goes on with five. The size stays
  // fixed from here on, so pointers into workers_ remain valid.
  workers_.resize(started);
}

WorkerPool::~WorkerPool() {
  // Closed tasks end the workers once they are idle; a worker still on a
  // file is not waited for.
  for (Worker& worker : workers_) {
    // A pid of -1 marks a worker whose process has been waited for and whose pipes are closed;
    // closing them again could hit a descriptor reused elsewhere.
    if (worker.pid < 0) continue;
    close(worker.task);
    close(worker.result);
    if (!worker.queue.empty()) kill(worker.pid, SIGKILL);
  }
  // Waiting comes after all pipes are closed, so the workers end side by side rather than one
  // after another.
  for (Worker& worker : workers_) {
    if (worker.pid >= 0) waitpid(worker.pid, nullptr, 0);
  }
}

void WorkerPool::Start(Worker& worker) {
  int task[2], result[2];
  if (pipe2(task, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
  if (pipe2(result, O_CLOEXEC) != 0) {
    close(task[0]);
    close(task[1]);
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
  }
  // Output still buffered would be copied into the child, so it is written out before the fork.
  std::fflush(nullptr);
  const pid_t tool = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(task[1]);
    close(result[0]);
    // The other workers' pipes: a worker that held them would keep its
    // siblings from seeing their end.
    for (const Worker& other : workers_) {
      if (&other == &worker || other.pid < 0) continue;
      close(other.task);
      close(other.result);
    }
    WorkerMain(task[0], result[1], limits_, check_, tool);
  }
  // The tool drops the worker's ends. If it kept the write end of the result pipe, it would not
  // see the pipe end when the worker dies.
  close(task[0]);
  close(result[1]);
  if (pid < 0) {
    close(task[1]);
    close(result[0]);
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
  }
  // Read drains the pipe until it would block. The flag sits on the tool's end alone, so the
  // worker's own writes still wait for room.
  fcntl(result[0], F_SETFL, fcntl(result[0], F_GETFL) | O_NONBLOCK);
  worker.pid = pid;
  worker.task = task[1];
  worker.result = result[0];
  // Half a frame from the process before would shift all frames of the new one.
  worker.received.clear();
  worker.queue.clear();
}

std::size_t WorkerPool::Depth() const {
  // Queues about 2 ms of work per worker: at 0.16 ms a file that is 12 files. Slow files get 2, so
  // a next one is at hand, and very quick ones stop at 32. The inner bound avoids dividing by
  // zero.
  return std::clamp<std::size_t>(static_cast<std::size_t>(0.002 / std::max(perFile_, 1e-7)), 2, 32);
}

bool WorkerPool::CanTake() const {
  // Files taken back from an ended worker go before new ones.
  if (!requeued_.empty()) return false;
  const std::size_t depth = Depth();
  return std::any_of(workers_.begin(), workers_.end(), [&](const Worker& w) { return w.queue.size() < depth; });
}

void WorkerPool::Give(std::size_t i) {
  Worker* best = &workers_.front();
  for (Worker& w : workers_) {
    if (w.queue.size() < best->queue.size()) best = &w;
  }
  // The clock belongs to the front file. With others ahead in the queue, Read sets it when the
  // report before this one comes in.
  if (best->queue.empty()) best->started = std::chrono::steady_clock::now();
  best->queue.push_back(i);
  ++inFlight_;
  const std::uint64_t index = i;
  best->outgoing.append(reinterpret_cast<const char*>(&index), sizeof index);
}

void WorkerPool::Send() {
  for (Worker& w : workers_) {
    if (w.outgoing.empty()) continue;
    const bool sent = WriteAll(w.task, w.outgoing);
    w.outgoing.clear();
    if (sent) continue;
    // Gone before it took its files (killed while idle): a new worker
    // takes them, none of which it started.
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(w.task);
    close(w.result);
    w.pid = -1;
    // Walking backwards while pushing to the front keeps the order: 4, 5, 6 are pushed as 6, 5, 4
    // and stand as 4, 5, 6.
    for (auto it = w.queue.rbegin(); it != w.queue.rend(); ++it) requeued_.push_front(*it);
    w.queue.clear();
    Start(w);
  }
}

void WorkerPool::Assign() {
  while (!requeued_.empty()) {
    Worker* best = nullptr;
    for (Worker& w : workers_) {
      if (w.queue.size() < Depth() && (best == nullptr || w.queue.size() < best->queue.size())) best = &w;
    }
    if (best == nullptr) return;
    const std::size_t i = requeued_.front();
    requeued_.pop_front();
    // A requeued file is still counted and Give counts it again, so the sum stays the same.
    --inFlight_;
    Give(i);
  }
}

// Takes in what the pipe holds and turns whole frames into reports. It returns false once the pipe
// has ended, but handles the frames received first, so files finished before a worker died keep
// their reports.
bool WorkerPool::Read(Worker& worker, Done& done) {
  char buffer[1 << 16];
  bool open = true;
  for (;;) {
    const ssize_t got = read(worker.result, buffer, sizeof buffer);
    if (got > 0) {
      worker.received.append(buffer, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) < sizeof buffer) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    open = false;  // the end, or a pipe that failed: either way the worker is done for
    break;
  }
  std::size_t at = 0;
  while (worker.received.size() - at >= 4) {
    std::uint32_t length;
    std::memcpy(&length, worker.received.data() + at, 4);
    // The rest of this frame has not arrived; its start stays in received for the next call.
    if (worker.received.size() - at - 4 < length) break;
    std::uint64_t index;
    std::memcpy(&index, worker.received.data() + at + 4, sizeof index);
    const std::string_view body(worker.received.data() + at + 4 + sizeof index, length - sizeof index);
    at += 4 + length;
    if (worker.queue.empty() || worker.queue.front() != index) continue;  // not ours: ignored
    worker.queue.pop_front();
    --inFlight_;
    const auto now = std::chrono::steady_clock::now();
    // A moving average that steers Depth: from 10 ms, a file of 20 ms moves it to 11 ms.
    perFile_ = 0.9 * perFile_ + 0.1 * std::chrono::duration<double>(now - worker.started).count();
    worker.started = now;
    done.emplace_back(static_cast<std::size_t>(index), Deserialize(body));
  }
  // Done after the loop because body points into received.
  worker.received.erase(0, at);
  return open;
}

// The process must have been waited for already. why may be null only when the queue is empty, as
// the front file's failure is made from it.
void WorkerPool::Stop(Worker& worker, Done& done, const ReadError* why) {
  worker.outgoing.clear();
  close(worker.task);
  close(worker.result);
  worker.pid = -1;
  if (!worker.queue.empty()) {
    const std::size_t i = worker.queue.front();
    worker.queue.pop_front();
    --inFlight_;
    done.emplace_back(i, failed_(i, *why));
  }
  // The files given after it go to the others first.
  for (auto it = worker.queue.rbegin(); it != worker.queue.rend(); ++it) requeued_.push_front(*it);
  worker.queue.clear();
}

void WorkerPool::Ended(Worker& worker, Done& done, bool timedOut) {
  if (timedOut) kill(worker.pid, SIGKILL);
  int status = 0;
  struct rusage usage {};
  // Waits for the process to be gone and yields its status and peak memory together.
  while (wait4(worker.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::optional<ReadError> why;
  if (!worker.queue.empty()) {
    const std::string path = names_(worker.queue.front());
    const std::uint64_t limit = limits_.maxMemoryMb << 20;
    // Tested first, because the SIGKILL sent above would otherwise count as a crash or as memory
    // running out.
    if (timedOut) {
      why = TimeoutError(path, limits_.timeout);
    } else if ((WIFEXITED(status) && WEXITSTATUS(status) == kWorkerOutOfMemory) ||
               (WIFSIGNALED(status) && limit != 0 &&
                static_cast<std::uint64_t>(usage.ru_maxrss) * 1024 >= startRss_ + limit / 10 * 9)) {
      // No memory left even to say so, or killed while at the limit.
      why.emplace(path, "out of memory", ErrorClass::Memory);
    } else if (WIFSIGNALED(status)) {
      why = CrashedError(path, WTERMSIG(status));
    } else {
      why = EndedError(path, WEXITSTATUS(status));
    }
  }
  Stop(worker, done, why ? &*why : nullptr);
  Start(worker);
}

// Returns when done has grown, when nothing is in flight, or after `most`; a `most` of zero sets
// no time limit.
void WorkerPool::Wait(Done& done, std::chrono::milliseconds most) {
  const std::size_t before = done.size();
  const auto until = std::chrono::steady_clock::now() + most;
  while (done.size() == before && inFlight_ != 0) {
    Assign();
    Send();
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    int wait = -1;
    const auto now = std::chrono::steady_clock::now();
    for (Worker& w : workers_) {
      // An idle worker has no report to wait for. If it has died, Send finds out at the next
      // write.
      if (w.queue.empty()) continue;
      fds.push_back({w.result, POLLIN, 0});
      polled.push_back(&w);
      if (limits_.timeout > 0) {
        const auto deadline = w.started + std::chrono::duration<double>(limits_.timeout);
        // The cast cuts off fractions, so one is added: with 0.4 ms left, poll sleeps 1 ms instead
        // of spinning at 0. The nearest deadline of all busy workers wins.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        wait = wait < 0 ? static_cast<int>(std::max<long long>(left, 0)) : std::min(wait, static_cast<int>(std::max<long long>(left, 0)));
      }
    }
    // Files are in flight but all are requeued, as after a failed Send; the next round assigns
    // them.
    if (fds.empty()) continue;
    if (most.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
      if (left <= 0) break;
      wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
    }
    const int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    for (std::size_t k = 0; k < fds.size(); ++k) {
      Worker& w = *polled[k];
      if (fds[k].revents != 0 && !Read(w, done)) Ended(w, done, false);
    }
    if (limits_.timeout > 0) {
      // Looked at after the reads, so a report that came in just now has already moved its
      // worker's clock on. A worker replaced above has an empty queue and is passed over.
      const auto later = std::chrono::steady_clock::now();
      for (Worker* w : polled) {
        if (w->pid >= 0 && !w->queue.empty() &&
            later - w->started >= std::chrono::duration<double>(limits_.timeout)) {
          Ended(*w, done, true);
        }
      }
    }
  }
  // Refills the workers before returning, so they have files while the caller deals with the
  // reports.
  Assign();
  Send();
}

}  // namespace stlgeo
