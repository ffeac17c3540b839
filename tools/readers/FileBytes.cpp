#include "readers/FileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "readers/MeshData.h"

namespace stlgeo {

namespace {

// Closes the descriptor on every way out of the constructor; the mapping
// stays valid without it.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

FileBytes::FileBytes(const std::string& path) {
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) Fail(path, std::strerror(errno));
  struct stat info {};
  if (fstat(file.fd, &info) != 0) Fail(path, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) Fail(path, "is a directory");
  if (!S_ISREG(info.st_mode)) Fail(path, "is not a regular file");
  if (info.st_size == 0) Fail(path, "empty file");
  size_ = static_cast<std::size_t>(info.st_size);
  void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (mapped == MAP_FAILED) Fail(path, std::string("cannot map the file: ") + std::strerror(errno));
  // One front-to-back pass: let the kernel read ahead.
  madvise(mapped, size_, MADV_SEQUENTIAL);
  data_ = static_cast<const char*>(mapped);
}

FileBytes::~FileBytes() {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
}

}  // namespace stlgeo
