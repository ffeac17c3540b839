// StlBinaryStream: a binary STL read in pieces as it is checked, so that a
// large file is never held whole, nor its soup beside it.
#ifndef QSTLGEO_TOOLS_READERS_STLBINARYSTREAM_H
#define QSTLGEO_TOOLS_READERS_STLBINARYSTREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace stlgeo {

class StlBinaryStream {
 public:
  // The file at `path` when it is a regular file whose first bytes and size
  // make it a binary STL as the format detection decides (no PLY magic, and
  // 84 + 50 bytes a triangle); null otherwise, for the whole-file readers
  // to take it (and to say what is wrong with it). Throws ReadError for a
  // count past what the library takes.
  static std::unique_ptr<StlBinaryStream> Open(const std::string& path);

  StlBinaryStream(const StlBinaryStream&) = delete;
  StlBinaryStream& operator=(const StlBinaryStream&) = delete;
  ~StlBinaryStream();

  std::uint32_t Tri3Count() const noexcept { return count_; }

  // The next corners, float32 widened exactly to three doubles each, into
  // xyz[0 .. 3 max): `max` of them unless the file's triangles end. Throws
  // ReadError when the file changes while being read (ends early, or grows)
  // or a read fails.
  std::size_t Read(double* xyz, std::size_t max);

 private:
  StlBinaryStream(int fd, std::string path, std::uint32_t count, std::uint64_t size);
  // At least one whole record in buffer_, false at the file's end.
  void Fill();

  int fd_;
  std::string path_;
  std::uint32_t count_;
  std::uint64_t size_;
  std::uint64_t cornersLeft_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the next byte not converted
  std::size_t end_ = 0;    // the end of what was read
  bool ended_ = false;     // the last triangle given, and nothing after it
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_STLBINARYSTREAM_H
