/*
 * Reads a binary STL through a fixed buffer, turning records into triangle corners as the caller
 * asks for them. Open decides from the size and header whether the file qualifies, then hands its
 * descriptor to the object, whose destructor closes it. Read converts record by record and calls
 * Fill when less than one is buffered. The two share begin_ and end_, which bound the bytes not
 * yet converted, and cornersLeft_, which tells when the file should be over.
 */
#include "readers/StlBinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "readers/ByteOrder.h"
#include "readers/MeshData.h"
#include "readers/Readers.h"

namespace stlgeo {

namespace {

constexpr std::size_t kHeaderSize = 84;
constexpr std::size_t kRecordSize = 50;
// Whole records, some 64 KiB: a few reads a megabyte, in the cache.
constexpr std::size_t kBufferSize = 1310 * kRecordSize;

}  // namespace

std::unique_ptr<StlBinaryStream> StlBinaryStream::Open(const std::string& path) {
  if (path == "-") return nullptr;
  // As the whole-file reader opens it: a regular file, without blocking.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  char head[kHeaderSize];
  // Asked again of the descriptor, since the path may name another file by now; the size used
  // below is the opened file's.
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const bool binary = regular && size >= kHeaderSize &&
                      pread(fd, head, kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize) &&
                      IsBinaryStlHead(std::string_view(head, kHeaderSize), size);
  const std::uint32_t count = binary ? LoadLittle<std::uint32_t>(head + 80) : 0;
  // Zero covers both a file that is no binary STL and one without triangles.
  if (count == 0) {
    close(fd);
    return nullptr;
  }
  if (count > kMaxSoupTri3s) {
    // RefuseStlCount throws here, and no object owns the descriptor yet.
    close(fd);
    RefuseStlCount(path, count);
  }
  return std::unique_ptr<StlBinaryStream>(new StlBinaryStream(fd, path, count, size));
}

StlBinaryStream::StlBinaryStream(int fd, std::string path, std::uint32_t count, std::uint64_t size)
    : fd_(fd),
      path_(std::move(path)),
      count_(count),
      size_(size),
      cornersLeft_(3 * std::uint64_t{count}),
      buffer_(new char[kBufferSize]) {
  if (lseek(fd_, static_cast<off_t>(kHeaderSize), SEEK_SET) < 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here;
    // errno is saved first because close may change it.
    const int error = errno;
    close(fd_);
    FailErrno(path_, error);
  }
}

StlBinaryStream::~StlBinaryStream() { close(fd_); }

void StlBinaryStream::Fill() {
  // Moves the partial record to the front, so that the rest of it lands right behind.
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < kRecordSize) {
    const ssize_t got = read(fd_, buffer_.get() + end_, kBufferSize - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // Header, converted records and buffered bytes: with a count of 10 and 24 corners left, 84 +
      // 2 * 50 + end_.
      const std::uint64_t had = kHeaderSize + (std::uint64_t{count_} - cornersLeft_ / 3) * kRecordSize + end_;
      Fail(path_, "changed while being read: it had " + std::to_string(size_) + " bytes, then " + std::to_string(had), ErrorClass::Io);
    } else if (errno != EINTR) {
      FailErrno(path_, errno);
    }
  }
}

std::size_t StlBinaryStream::Read(double* xyz, std::size_t max) {
  std::size_t given = 0;
  // Whole triangles: the caller asks for three corners at a time.
  for (; max - given >= 3 && cornersLeft_ != 0; given += 3, cornersLeft_ -= 3, begin_ += kRecordSize) {
    if (end_ - begin_ < kRecordSize) Fill();
    const char* corners = buffer_.get() + begin_ + 12;  // after the normal
    for (std::size_t k = 0; k < 9; ++k) xyz[3 * given + k] = static_cast<double>(LoadLittle<float>(corners + 4 * k));
  }
  if (cornersLeft_ == 0 && !ended_) {
    // Nothing may follow the last triangle: a file that grew is not the
    // file that was measured.
    ended_ = true;
    char extra;
    if (end_ != begin_ || read(fd_, &extra, 1) > 0) {
      Fail(path_, "changed while being read: it had " + std::to_string(size_) + " bytes, then more", ErrorClass::Io);
    }
  }
  return given;
}

}  // namespace stlgeo
