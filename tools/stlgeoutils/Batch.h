// Batch: what a run over many files needs around the check of one: the
// files under directory arguments, checks run ahead on worker threads with
// their results taken in input order, and a progress line on a terminal.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H
#define QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// The arguments with each directory replaced by the mesh files under it
// (.stl, .obj, .off, .ply, .3mf, .amf, .gltf, .glb in any case, walked recursively, sorted by path);
// other arguments, "-" among them, stay as given. A directory argument
// that holds no mesh file is added to `errors`, named by DIR; so is every
// directory on the way that cannot be read, named by its own path, and the
// walk goes on with the rest.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& args, std::vector<ReadError>& errors);

// Checks files[i] with options(i) on up to `jobs` threads, at most 64 x
// jobs files ahead of the one taken (results only: a file's mesh is gone
// once it is checked). A wide window lets workers sleep and wake in batches
// on many small files, and go on past a large file that the taker still
// waits for: with 8 x jobs, ten threads over a real-file suite stood idle
// behind its large files half the time. With one job each check runs in
// Take.
class CheckQueue {
 public:
  using OptionsFor = std::function<CheckOptions(std::size_t)>;
  CheckQueue(const std::vector<std::string>& files, unsigned jobs, OptionsFor options);
  CheckQueue(const CheckQueue&) = delete;
  CheckQueue& operator=(const CheckQueue&) = delete;
  ~CheckQueue();

  // The results of files[i] (one per object), or what CheckFile threw for
  // it, rethrown. Each i once, in ascending order.
  std::vector<CheckResult> Take(std::size_t i);

 private:
  struct Slot {
    std::optional<std::vector<CheckResult>> result;
    std::exception_ptr error;
    bool done = false;
  };
  void Work();
  void Stop() noexcept;

  const std::vector<std::string>& files_;
  OptionsFor options_;
  std::size_t ahead_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  // Two conditions, each woken only when its waiter can go on: a worker
  // when the window of files ahead moves, the taker when the file it waits
  // for is done. One shared condition woke every thread on every change,
  // and on many small files the threads spent their time waking each other.
  std::condition_variable windowMoved_;
  std::condition_variable slotDone_;
  std::size_t idleWorkers_ = 0;
  std::size_t awaited_ = SIZE_MAX;  // the file Take waits for, if any
  std::size_t next_ = 0;   // the next file a worker starts
  std::size_t taken_ = 0;  // files taken so far
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// "[i/N] FILE" on stderr, rewritten in place, when stderr is a terminal and
// the run has taken more than a second; cleared before other output.
class Progress {
 public:
  explicit Progress(std::size_t files);
  void Show(std::size_t index, const std::string& path);
  void Clear();

 private:
  bool terminal_;
  std::size_t files_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H
