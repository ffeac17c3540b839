// gmBlock: one allocation of raw storage for the mesh or an answer;
// gmArena: one call's tables carved from a single gmBlock.
//
// A block of four huge pages (2 MiB each) or more is rounded up to whole
// ones, aligned to them and offered to the system for huge pages: the large
// tables of a large mesh are touched at random, and a huge page costs one
// fault and one TLB entry where 4 KiB pages cost 512 of each. Other blocks
// of the mesh are aligned to a cache line, which its hash indexes probe one
// at a time; an answer's come from a plain new (Kind).
//
// A call sizes its tables once, from its triangle count, and takes them
// from one arena: one block that the C library's allocator can hand out
// again to the next call of the same size, already mapped, where a dozen
// blocks freed at the end of every call are given back to the system and
// fault in afresh on the next one.
#ifndef QSTLGEO_MESH_GMBLOCK_H
#define QSTLGEO_MESH_GMBLOCK_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/gmPlatform.h"

class gmBlock {
 public:
  static constexpr std::size_t kHugePage = std::size_t{1} << 21;
  static constexpr std::size_t kLine = 64;

  // Below four huge pages, kMesh is on a cache line of its own (the mesh's
  // hash indexes probe whole lines) and kPlain as a plain new serves it.
  // From four huge pages on both are whole huge pages.
  enum class Kind { kMesh, kPlain };

  gmBlock() = default;
  // At least `bytes` of storage. Throws std::bad_alloc.
  explicit gmBlock(std::size_t bytes, Kind kind = Kind::kMesh) {
    if (bytes >= 4 * kHugePage) {
      align_ = kHugePage;
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_ = ::operator new(bytes, std::align_val_t{align_});
      gmPlatform::AdviseHugePages(data_, bytes);
    } else if (bytes != 0 && kind == Kind::kPlain) {
      data_ = ::operator new(bytes);
    } else if (bytes != 0) {
      align_ = kLine;
      data_ = ::operator new(bytes, std::align_val_t{align_});
    }
  }
  gmBlock(gmBlock&& other) noexcept { Swap(other); }
  gmBlock& operator=(gmBlock other) noexcept {
    Swap(other);
    return *this;
  }
  ~gmBlock() {
    if (data_ == nullptr) return;
    if (align_ == 0) {
      ::operator delete(data_);
    } else {
      ::operator delete(data_, std::align_val_t{align_});
    }
  }

  void* get() const noexcept { return data_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  void Swap(gmBlock& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(align_, other.align_);
  }

  void* data_ = nullptr;
  std::size_t align_ = 0;  // 0: allocated by a plain new
};

// Pieces of one block, handed out in turn, each a whole number of cache
// lines from the block's start (so on lines of their own in a kMesh block).
class gmArena {
 public:
  // Room a piece of `bytes` takes.
  static constexpr std::size_t Room(std::size_t bytes) noexcept {
    return (bytes + gmBlock::kLine - 1) / gmBlock::kLine * gmBlock::kLine;
  }

  gmArena() = default;
  // `bytes` is the sum of the Room of every piece. Throws std::bad_alloc.
  explicit gmArena(std::size_t bytes, gmBlock::Kind kind = gmBlock::Kind::kMesh)
      : block_(bytes, kind), size_(bytes) {}

  // Where the arena stands: Release(Mark()) hands out again, to later
  // Takes, what was taken after the mark.
  std::size_t Mark() const noexcept { return used_; }
  void Release(std::size_t mark) noexcept { used_ = mark; }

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

#endif  // QSTLGEO_MESH_GMBLOCK_H
