#include "stlgeoutils/Batch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

namespace fs = std::filesystem;

bool KnownExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".stl" || ext == ".obj" || ext == ".off" || ext == ".ply" || ext == ".3mf" || ext == ".amf" ||
         ext == ".gltf" || ext == ".glb";
}

// Adds the mesh files under `dir` to `found`, and each directory under it
// that cannot be read to `errors`, named by its own path: the walk goes on
// with the rest. Links to directories are not followed (a loop would never
// end), links to files are.
void Walk(const fs::path& dir, std::vector<std::string>& found, std::vector<ReadError>& errors) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::vector<fs::path> subdirs;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      subdirs.push_back(it->path());
    } else if (it->is_regular_file(typeError) && KnownExtension(it->path())) {
      found.push_back(it->path().string());
    }
  }
  if (ec) errors.emplace_back(dir.string(), ec.message(), ErrorClass::Io);
  for (const fs::path& sub : subdirs) Walk(sub, found, errors);
}

}  // namespace

std::vector<std::string> ExpandInputs(const std::vector<std::string>& args, std::vector<ReadError>& errors) {
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    std::error_code ec;
    if (arg == "-" || !fs::is_directory(arg, ec)) {
      files.push_back(arg);
      continue;
    }
    std::vector<std::string> found;
    std::vector<ReadError> unreadable;
    Walk(arg, found, unreadable);
    std::sort(unreadable.begin(), unreadable.end(),
              [](const ReadError& a, const ReadError& b) { return a.Name() < b.Name(); });
    errors.insert(errors.end(), unreadable.begin(), unreadable.end());
    if (found.empty() && unreadable.empty()) {
      errors.emplace_back(arg, "is a directory with no mesh files (.stl, .obj, .off, .ply, .3mf, .amf, .gltf, .glb) under it",
                          ErrorClass::Io);
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

CheckQueue::CheckQueue(const std::vector<std::string>& files, unsigned jobs, OptionsFor options)
    : files_(files), options_(std::move(options)), ahead_(64 * std::size_t{std::max(jobs, 1u)}),
      slots_(files.size()) {
  if (jobs <= 1) return;
  const std::size_t wanted = std::min<std::size_t>(jobs, files.size());
  try {
    // Room for every thread first: a vector that grew while threads ran
    // could fail, and a running thread dropped on the way out ends the
    // process.
    workers_.reserve(wanted);
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer threads than asked (no thread, no memory for one); with none,
    // Take checks on its own.
  }
}

CheckQueue::~CheckQueue() { Stop(); }

void CheckQueue::Stop() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  windowMoved_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void CheckQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    windowMoved_.wait(lock, [&] { return stopping_ || (next_ < files_.size() && next_ < taken_ + ahead_); });
    --idleWorkers_;
    if (stopping_) return;
    const std::size_t i = next_++;
    lock.unlock();
    Slot slot;
    try {
      slot.result = CheckFile(files_[i], options_(i));
    } catch (...) {
      slot.error = std::current_exception();
    }
    slot.done = true;
    lock.lock();
    slots_[i] = std::move(slot);
    if (awaited_ == i) slotDone_.notify_one();
  }
}

std::vector<CheckResult> CheckQueue::Take(std::size_t i) {
  Slot slot;
  if (workers_.empty()) {
    taken_ = i + 1;
    return CheckFile(files_[i], options_(i));
  }
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = i;
    slotDone_.wait(lock, [&] { return slots_[i].done; });
    awaited_ = SIZE_MAX;
    slot = std::move(slots_[i]);
    slots_[i] = Slot{};
    taken_ = i + 1;
    // Idle workers are woken together once half the window is free, not
    // one per file taken: on small files a wake costs more than a check.
    // The file taken next has always been started by then (half the window
    // is still ahead), so the taker never waits on a sleeping worker.
    wake = idleWorkers_ > 0 && next_ < files_.size() && taken_ + ahead_ - next_ >= ahead_ / 2;
  }
  if (wake) windowMoved_.notify_all();
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(*slot.result);
}

Progress::Progress(std::size_t files)
    : terminal_(isatty(STDERR_FILENO) == 1), files_(files), start_(std::chrono::steady_clock::now()) {}

void Progress::Show(std::size_t index, const std::string& path) {
  if (!terminal_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  std::fflush(stdout);
  // The name as the result lines show it: a name's own escape sequences
  // never reach the terminal.
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index + 1, files_, TextPath(path).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace stlgeo
