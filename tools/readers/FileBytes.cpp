#include "readers/FileBytes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "readers/MeshData.h"

namespace stlgeo {

namespace {

// Closes the descriptor on every way out of the constructor.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Room for a file of unknown size before the first growth.
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;

void RefuseUnlessRegular(std::string_view name, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) throw ReadError(name, "is a directory", ErrorClass::Io, EISDIR);
  if (!S_ISREG(info.st_mode)) Fail(name, "is not a regular file", ErrorClass::Io);
}

}  // namespace

// A large buffer is mapped rather than taken from the heap: huge pages where
// the kernel has them make filling 50 MB several times cheaper than
// faulting in 4 KiB pages one by one. A small one comes from the heap: a
// mapping made and removed per file costs more than reading it, and with
// several threads each removal stops the others (the mapping lock, a TLB
// flush on every core), which made -j 8 slower than -j 1 on many small
// files. Below one huge page, huge pages could not help anyway.
namespace {
constexpr std::size_t kMappedFrom = std::size_t{2} << 20;
}  // namespace

FileBytes::Buffer::Buffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity < kMappedFrom) {
    data_ = static_cast<char*>(::operator new(capacity));
    return;
  }
  void* pages = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  madvise(pages, capacity, MADV_HUGEPAGE);
  data_ = static_cast<char*>(pages);
}

FileBytes::Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes::Buffer& FileBytes::Buffer::operator=(Buffer&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

FileBytes::Buffer::~Buffer() {
  if (data_ == nullptr) return;
  if (capacity_ < kMappedFrom) {
    ::operator delete(data_);
  } else {
    munmap(data_, capacity_);
  }
}

FileBytes::FileBytes(const std::string& path) : FileBytes(path, HeadCheck()) {}

FileBytes::FileBytes(const std::string& path, const HeadCheck& look) {
  if (path == "-") {
    ReadAll(STDIN_FILENO, path, 0);
  } else {
    // Looked at before it is opened: opening a FIFO would wait for a writer
    // and opening a device may act on it. The open cannot block either, in
    // case the path changes in between; fstat then has the last word.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) FailErrno(path, errno);
    RefuseUnlessRegular(path, info);
    const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) FailErrno(path, errno);
    if (fstat(file.fd, &info) != 0) FailErrno(path, errno);
    RefuseUnlessRegular(path, info);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (look && size != 0) {
      char head[kHeadSize];
      const ssize_t got = pread(file.fd, head, std::min<std::uint64_t>(size, kHeadSize), 0);
      if (got < 0) FailErrno(path, errno);
      look(std::string_view(head, static_cast<std::size_t>(got)), size);
    }
    ReadAll(file.fd, path, size);
  }
  if (size_ == 0) Fail(path, "empty file");
}

FileBytes::FileBytes(int fd, std::string_view name, std::uint64_t expected) { ReadAll(fd, name, expected); }

void FileBytes::ReadAll(int fd, std::string_view name, std::uint64_t expected) {
  if (expected >= std::numeric_limits<std::size_t>::max() / 2) Fail(name, "too large to read", ErrorClass::Limit);
  // One byte more than fstat said, so that the end shows as a read of
  // nothing rather than as a full buffer to grow.
  buffer_ = Buffer(expected != 0 ? static_cast<std::size_t>(expected) + 1 : kFirstChunk);
  size_ = 0;
  for (;;) {
    if (size_ == buffer_.Capacity()) {
      Buffer grown(buffer_.Capacity() * 2);
      std::memcpy(grown.Data(), buffer_.Data(), size_);
      buffer_ = std::move(grown);
    }
    const ssize_t got = read(fd, buffer_.Data() + size_, buffer_.Capacity() - size_);
    if (got > 0) {
      size_ += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A stream left non-blocking by whoever shares it: wait for data.
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) FailErrno(name, errno);
    } else if (errno != EINTR) {
      FailErrno(name, errno);
    }
  }
  if (size_ < expected) {
    Fail(name, "changed while being read: it had " + std::to_string(expected) + " bytes, then " +
                   std::to_string(size_),
         ErrorClass::Io);
  }
}

}  // namespace stlgeo
