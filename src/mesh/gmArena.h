// gmArena: one call's working arrays carved from a single block.
//
// A call sizes its arrays once, from its triangle count, and takes them from
// one arena: one block that the C library's allocator can hand out again to
// the next call of the same size, already mapped, where a dozen blocks freed
// at the end of every call are given back to the system and fault in afresh
// on the next one.
//
// gmBlock is that block: a plain new below four huge pages (2 MiB each);
// from there on rounded up to whole huge pages, aligned to them and offered
// to the system for huge pages, as the large arrays of a large mesh are
// touched at random and a huge page costs one fault and one TLB entry where
// 4 KiB pages cost 512 of each.
#ifndef QSTLGEO_MESH_GMARENA_H
#define QSTLGEO_MESH_GMARENA_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/gmPlatform.h"

class gmBlock {
 public:
  static constexpr std::size_t kHugePage = std::size_t{1} << 21;
  static constexpr std::size_t kLine = 64;

  gmBlock() = default;
  // At least `bytes` of storage. Throws std::bad_alloc.
  explicit gmBlock(std::size_t bytes) {
    if (bytes >= 4 * kHugePage) {
      huge_ = true;
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_ = ::operator new(bytes, std::align_val_t{kHugePage});
      gmPlatform::AdviseHugePages(data_, bytes);
    } else if (bytes != 0) {
      data_ = ::operator new(bytes);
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
      ::operator delete(data_);
    }
  }

  void* get() const noexcept { return data_; }

 private:
  void Swap(gmBlock& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(huge_, other.huge_);
  }

  void* data_ = nullptr;
  bool huge_ = false;
};

// Pieces of one block, handed out in turn, each a whole number of cache
// lines from the block's start.
class gmArena {
 public:
  // Room a piece of `bytes` takes.
  static constexpr std::size_t Room(std::size_t bytes) noexcept {
    return (bytes + gmBlock::kLine - 1) / gmBlock::kLine * gmBlock::kLine;
  }

  gmArena() = default;
  // `bytes` is the sum of the Room of every piece. Throws std::bad_alloc.
  explicit gmArena(std::size_t bytes) : block_(bytes), size_(bytes) {}

  // Where the arena stands: Release(Mark()) hands out again, to later
  // Takes, what was taken after the mark.
  std::size_t Mark() const noexcept { return used_; }
  void Release(std::size_t mark) noexcept {
    assert(mark <= used_ && "an arena is released only back to an earlier mark");
    used_ = mark;
  }

  // The next `bytes`, or null when the arena has less left.
  void* Take(std::size_t bytes) noexcept {
    if (block_.get() == nullptr || size_ - used_ < Room(bytes)) return nullptr;
    void* piece = static_cast<unsigned char*>(block_.get()) + used_;
    used_ += Room(bytes);
    return piece;
  }

 private:
  gmBlock block_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

#endif  // QSTLGEO_MESH_GMARENA_H
