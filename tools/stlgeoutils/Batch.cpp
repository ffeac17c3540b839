/*
 * Turns command arguments and manifests into lists of files, assigns paths to shards and draws a
 * progress line on stderr. ExpandInputs lists directories through Walk and collects what goes
 * wrong in `errors`, so one bad directory does not end the run, while ReadManifest throws on
 * failure. Progress keeps the last counts and name, so that Again can redraw the line without new
 * figures. Clear has to be called before other output goes to the terminal.
 */
#include "stlgeoutils/Batch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "stlgeoutils/Output.h"

namespace stlgeo {

namespace {

namespace fs = std::filesystem;

// Only the last extension counts, in any case: "a.b.STL" is taken. A file named just ".stl" has no
// extension for std::filesystem and is passed over. The lambda takes unsigned char because tolower
// is undefined for negative values.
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
  // `ec` belongs to the iteration and ends it; typeError is kept apart, so that one entry whose
  // type cannot be read does not stop the listing.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      subdirs.push_back(it->path());
    } else if (it->is_regular_file(typeError) && KnownExtension(it->path())) {
      found.push_back(it->path().string());
    }
  }
  // When a listing breaks off half-way, the files and subdirectories seen until then are kept, and
  // the subdirectories are still walked.
  if (ec) errors.emplace_back(dir.string(), ec.message(), ErrorClass::Io);
  for (const fs::path& sub : subdirs) Walk(sub, found, errors);
}

}  // namespace

// Arguments keep their order and only the files within one directory are sorted, so "b a" gives
// the files of b first. A path that does not exist is no directory and stays in the list. A file
// reached through two arguments is listed twice.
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
    // The order in which a directory is iterated is unspecified; sorting makes messages and files
    // come out the same on each run.
    std::sort(unreadable.begin(), unreadable.end(),
              [](const ReadError& a, const ReadError& b) { return a.Name() < b.Name(); });
    errors.insert(errors.end(), unreadable.begin(), unreadable.end());
    // With an unreadable directory below it, the argument cannot be said to hold no mesh files,
    // and that error is reported already.
    if (found.empty() && unreadable.empty()) {
      errors.emplace_back(arg, "is a directory with no mesh files (.stl, .obj, .off, .ply, .3mf, .amf, .gltf, .glb) under it",
                          ErrorClass::Io);
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::vector<std::string> ReadManifest(const std::string& path) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(path, std::strerror(errno), ErrorClass::Io);
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, since close may overwrite errno. An interrupted read (EINTR) goes round the
      // loop again.
      const int error = errno;
      if (!standardInput) close(fd);
      Fail(path, std::strerror(error), ErrorClass::Io);
    }
  }
  if (!standardInput) close(fd);
  std::vector<std::string> paths;
  // "a\n\nb" gives "a" and "b": at position 2 the line end is found at once, so nothing is added.
  // A last line without a line end runs to the end of the text.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) paths.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return paths;
}

// The result lies in [0, shards), and is 0 for no shards, which avoids a division by zero. It
// depends on the spelling of the path: "a.stl" and "./a.stl" are hashed as different bytes.
std::uint64_t ShardOf(std::string_view path, std::uint64_t shards) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : path) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // shard would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return shards == 0 ? 0 : hash % shards;
}

namespace {

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and never "0:60"; 3661 gives
// "1:01:01".
std::string Clock(double seconds) {
  const auto total = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

std::size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;  // unknown: nothing is cut
}

// The first characters of `text` that take at most `width` columns (one a
// character: an approximation for wide characters, never cut inside one).
std::string Cut(const std::string& text, std::size_t width) {
  std::size_t at = 0, columns = 0;
  while (at < text.size() && columns < width) {
    at += CharacterLength(text, at);
    ++columns;
  }
  return text.substr(0, at);
}

}  // namespace

Progress::Progress(std::size_t files)
    : terminal_(isatty(STDERR_FILENO) == 1), files_(files), start_(std::chrono::steady_clock::now()) {}

void Progress::Show(std::size_t done, std::size_t errors, const std::string& path) {
  if (!terminal_) return;
  // Stored before the time check, so that Again draws the newest figures even when this call draws
  // nothing.
  done_ = done;
  errors_ = errors;
  if (&path != &path_) path_ = path;
  const auto now = std::chrono::steady_clock::now();
  // Nothing in the first second, then at most one line in 100 ms. After Clear, shown_ is false and
  // the next call draws at once. The first test also keeps `elapsed` at a second or more for the
  // division below.
  if (now - start_ < std::chrono::seconds(1) || (shown_ && now - shownAt_ < std::chrono::milliseconds(100))) return;
  shownAt_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = static_cast<double>(done) / elapsed;
  char head[160];
  // After 200 of 1000 files in 10 s the rate is 20 files/s, and the 800 left give "0:40". `done`
  // must not exceed files_, or the unsigned difference wraps.
  std::snprintf(head, sizeof head, "[%zu/%zu] %zu%%, %.0f files/s, %zu %s, ETA %s  ", done, files_,
                files_ == 0 ? 100 : done * 100 / files_, rate, errors, errors == 1 ? "error" : "errors",
                rate > 0 ? Clock(static_cast<double>(files_ - done) / rate).c_str() : "?");
  const std::size_t width = TerminalWidth();
  // One column stays free so that the line does not wrap, as \r only returns to the start of the
  // last row. 80 columns and a head of 50 leave 29 for the name; a terminal too narrow for the
  // head gets no name.
  const std::size_t room = width == 0                         ? std::string::npos
                           : width > std::strlen(head) + 1 ? width - std::strlen(head) - 1
                                                           : 0;
  // Pushes out buffered result lines first, so they do not land in the middle of the progress
  // line.
  std::fflush(stdout);
  // The name as the result lines show it: a name's own escape sequences
  // never reach the terminal.
  std::fprintf(stderr, "\r\033[K%s%s", head, Cut(TextPath(path), room).c_str());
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
