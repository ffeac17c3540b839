// FileBytes: a whole mesh file as one read-only block of bytes, mapped in a
// single call so that readers can parse it in one pass.
#ifndef QSTLGEO_TOOLS_READERS_FILEBYTES_H
#define QSTLGEO_TOOLS_READERS_FILEBYTES_H

#include <cstddef>
#include <string>

namespace stlgeo {

class FileBytes {
 public:
  // Throws ReadError ("PATH: what is wrong") for a missing or unreadable
  // file, a directory, anything but a regular file, and an empty file.
  explicit FileBytes(const std::string& path);
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  const char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_FILEBYTES_H
