// Workers: the checks of a run on worker processes, forked from the tool
// once its inputs are known (and while it has one thread), so that a check
// that crashes, hangs or runs out of memory ends as that file's error row
// and the run goes on with a new worker. POSIX only.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_WORKERS_H
#define QSTLGEO_TOOLS_STLGEOUTILS_WORKERS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stlgeoutils/CheckRow.h"

namespace stlgeo {

struct WorkerLimits {
  double timeout = 0;             // seconds a file may take; 0: no limit
  std::uint64_t maxMemoryMb = 0;  // data each worker may add to what it starts with; 0: no limit
};

// A report as it goes through a pipe, and back.
std::string Serialize(const FileReport& report);
FileReport Deserialize(std::string_view bytes);

class WorkerPool {
 public:
  // What a worker does with file i (in the worker), and the report of file
  // i whose check did not end (in the tool).
  using Check = std::function<FileReport(std::size_t)>;
  using Failed = std::function<FileReport(std::size_t, const ReadError&)>;
  using Done = std::vector<std::pair<std::size_t, FileReport>>;

  // `names(i)` is the path that the errors of file i name. Starts as many
  // of the workers as it can, at least one, else throws
  // std::runtime_error.
  WorkerPool(unsigned workers, const WorkerLimits& limits, Check check, Failed failed,
             std::function<std::string(std::size_t)> names);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Whether a worker has room for another file now.
  bool CanTake() const;
  void Give(std::size_t i);
  // Files given and not yet done.
  std::size_t InFlight() const { return inFlight_; }
  // Waits until at least one file is done (or, with `most`, that long at
  // most) and adds what is done to `done`: its report, or the error row of
  // a check that crashed or timed out.
  void Wait(Done& done, std::chrono::milliseconds most = std::chrono::milliseconds(0));

 private:
  struct Worker {
    pid_t pid = -1;
    int task = -1;    // the tool writes file indices here
    int result = -1;  // and reads reports here
    std::deque<std::size_t> queue;  // given, not done; the front is the one being checked
    std::chrono::steady_clock::time_point started;  // of the front
    std::string received;
    std::string outgoing;  // indices given, not yet written
  };
  void Start(Worker& worker);
  void Stop(Worker& worker, Done& done, const ReadError* why);
  void Ended(Worker& worker, Done& done, bool timedOut);
  bool Read(Worker& worker, Done& done);  // false at the end of its pipe
  void Assign();

  WorkerLimits limits_;
  Check check_;
  Failed failed_;
  std::function<std::string(std::size_t)> names_;
  std::vector<Worker> workers_;
  std::deque<std::size_t> requeued_;  // of workers that ended, to give first
  std::size_t inFlight_ = 0;
  // Files given ahead to a worker: enough for about 2 ms of checks, so
  // that on small files a worker never waits for the tool and the tool
  // reads and writes many at a time, and no more than 2 on large ones, so
  // that none waits long behind a slow file while other workers are idle.
  std::size_t Depth() const;
  void Send();  // the files given since the last time, one write a worker
  double perFile_ = 0.01;  // seconds a file takes, a running average
  std::uint64_t startRss_ = 0;  // bytes resident in a worker at most when it starts
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_WORKERS_H
