// FileBytes: a whole mesh file as one block of bytes in the tool's own
// memory, so that readers can parse it in one pass. The file is read, not
// mapped: a file cut short while it is read is an error, never a fault.
#ifndef QSTLGEO_TOOLS_READERS_FILEBYTES_H
#define QSTLGEO_TOOLS_READERS_FILEBYTES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace stlgeo {

class FileBytes {
 public:
  // The file at `path`, or standard input for "-", read to its end. Throws
  // ReadError ("PATH: what is wrong") for a missing or unreadable file, a
  // directory, anything but a regular file (FIFOs, sockets and devices are
  // refused without blocking), a read error and an empty file.
  explicit FileBytes(const std::string& path);

  // The same, after showing `look` the file's first bytes (up to kHeadSize)
  // and its size, when it has one, before the rest is read: `look` may
  // throw to refuse a file whose head already tells it is no use.
  using HeadCheck = std::function<void(std::string_view head, std::uint64_t size)>;
  static constexpr std::size_t kHeadSize = 84;
  FileBytes(const std::string& path, const HeadCheck& look);

  // Reads the open descriptor `fd` from its offset to its end. `expected` is
  // the size fstat gave for a regular file (0: unknown, as for a stream or a
  // /proc file); ending before it means the file shrank while being read,
  // which is an error naming `name`.
  FileBytes(int fd, std::string_view name, std::uint64_t expected);

  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  const char* Data() const noexcept { return buffer_.Data(); }
  std::size_t Size() const noexcept { return size_; }

 private:
  // Anonymous pages of the tool's own, which no change to the file can
  // take away.
  class Buffer {
   public:
    Buffer() = default;
    explicit Buffer(std::size_t capacity);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();
    char* Data() const noexcept { return data_; }
    std::size_t Capacity() const noexcept { return capacity_; }

   private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
  };

  void ReadAll(int fd, std::string_view name, std::uint64_t expected);

  Buffer buffer_;
  std::size_t size_ = 0;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_FILEBYTES_H
