#include "stlgeoutils/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "readers/MeshData.h"

namespace stlgeo {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  Fail(path, "cannot write: " + why);
}

// "-" is standard input, which may be a file redirected from anywhere,
// the output's own place included.
bool SameFile(const struct stat& a, const std::string& other) {
  struct stat b {};
  const int got = other == "-" ? fstat(STDIN_FILENO, &b) : stat(other.c_str(), &b);
  return got == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The longest file name (not path) a file system takes on Linux.
constexpr std::size_t kNameMax = 255;

// Removes the temporary file on every way out but the last.
class TempFile {
 public:
  // ".NAME.tmp-XXXXXX" beside the file, NAME cut short when the whole would
  // not fit a file name: any name that fits has a temporary one that does.
  explicit TempFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    constexpr std::string_view kSuffix = ".tmp-XXXXXX";
    std::string name = path.substr(slash + 1);
    name.resize(std::min(name.size(), kNameMax - 1 - kSuffix.size()));
    name_ = path.substr(0, slash + 1) + "." + name + std::string(kSuffix);
    fd_ = mkstemp(name_.data());
    if (fd_ < 0) Refuse(path, std::strerror(errno));
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }
  int Fd() const noexcept { return fd_; }
  const std::string& Name() const noexcept { return name_; }
  int Close() {
    const int rc = close(fd_);
    fd_ = -1;
    return rc;
  }
  void Keep() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

void CheckOutputPath(const std::string& path, const OutputRules& rules) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    for (const std::string& input : rules.inputs) {
      if (SameFile(info, input)) Refuse(path, "it is an input");
    }
    if (S_ISDIR(info.st_mode)) Refuse(path, "is a directory");
    if (!rules.force) Refuse(path, "exists (--force replaces it)");
    return;
  }
  if (errno != ENOENT) Refuse(path, std::strerror(errno));
  const std::string dir = DirectoryOf(path);
  if (stat(dir.c_str(), &info) != 0) Refuse(path, std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) Refuse(path, std::strerror(ENOTDIR));
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, const OutputRules& rules) {
  CheckOutputPath(path, rules);
  TempFile temp(path);
  if (!WriteAll(temp.Fd(), bytes)) Refuse(path, std::strerror(errno));
  // mkstemp makes the file for its owner alone; the result gets the usual
  // mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(temp.Fd(), 0666 & ~mask) != 0 || fsync(temp.Fd()) != 0 || temp.Close() != 0) {
    Refuse(path, std::strerror(errno));
  }
  if (rules.force) {
    if (rename(temp.Name().c_str(), path.c_str()) != 0) Refuse(path, std::strerror(errno));
    temp.Keep();
    return;
  }
  // link() will not replace a file that appeared since the check.
  if (link(temp.Name().c_str(), path.c_str()) != 0) {
    Refuse(path, errno == EEXIST ? std::string("exists (--force replaces it)") : std::strerror(errno));
  }
}

}  // namespace stlgeo
