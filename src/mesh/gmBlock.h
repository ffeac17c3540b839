// gmBlock: one allocation of raw storage for a table of the mesh.
//
// A block of whole huge pages (2 MiB each) is aligned to them and offered to
// the system for huge pages: the large tables of a large mesh are touched at
// random, and a huge page costs one fault and one TLB entry where 4 KiB pages
// cost 512 of each. Other blocks are aligned to a cache line, which the hash
// indexes probe one at a time.
#ifndef QSTLGEO_MESH_GMBLOCK_H
#define QSTLGEO_MESH_GMBLOCK_H

#include <cstddef>
#include <new>
#include <utility>

#include "platform/gmPlatform.h"

class gmBlock {
 public:
  static constexpr std::size_t kHugePage = std::size_t{1} << 21;
  static constexpr std::size_t kLine = 64;

  gmBlock() = default;
  // Throws std::bad_alloc.
  explicit gmBlock(std::size_t bytes) : huge_(bytes != 0 && bytes % kHugePage == 0) {
    if (huge_) {
      data_ = ::operator new(bytes, std::align_val_t{kHugePage});
      gmPlatform::AdviseHugePages(data_, bytes);
    } else {
      data_ = ::operator new(bytes, std::align_val_t{kLine});
    }
  }
  gmBlock(gmBlock&& other) noexcept { Swap(other); }
  gmBlock& operator=(gmBlock other) noexcept {
    Swap(other);
    return *this;
  }
  ~gmBlock() {
    if (data_ == nullptr) return;
    if (huge_) {
      ::operator delete(data_, std::align_val_t{kHugePage});
    } else {
      ::operator delete(data_, std::align_val_t{kLine});
    }
  }

  void* get() const noexcept { return data_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  void Swap(gmBlock& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(huge_, other.huge_);
  }

  void* data_ = nullptr;
  bool huge_ = false;
};

#endif  // QSTLGEO_MESH_GMBLOCK_H
