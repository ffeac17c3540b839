/*
 * File system helpers for tests: a scratch directory that lives as long as its object, whole-file
 * reads and writes, a bound Unix socket and a snapshot of the open descriptors. Setup errors in
 * the scratch directory and in writing throw, while the other helpers report failure in their
 * result.
 */
#include "Files.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qstlgeo_test {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the directory would land in the root.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/qstlgeo-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all does not throw on a file system error, which would end the
  // program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirTest::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
  WriteFile(Path(name), bytes);
  return Path(name);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code error;
  // A missing path or a directory gives nullopt, while an empty file gives an empty string.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing first brings out errors of buffered bytes, which the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

int BindUnixSocket(const std::string& path) {
  sockaddr_un address{};
  // The terminating null must fit too: an array of 108 bytes takes a path of at most 107.
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  // The caller owns the descriptor; closing it leaves the socket's path on disk.
  return s;
}

std::map<int, std::string> OpenDescriptors() {
  std::map<int, std::string> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return open;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The descriptor of this listing is gone after closedir, so it would be a false difference
    // between two snapshots.
    if (fd == own) continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminating null, so the length comes from n.
    open[fd] = n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
  }
  closedir(dir);
  return open;
}

}  // namespace qstlgeo_test
