// gmSmallIdSet: an ascending set of 32-bit ids with room for two inline.
//
// An edge is used by one or two triangles in all but odd meshes, so its
// triangle set lives inside the edge and spills to the heap only beyond two.
#ifndef QSTLGEO_MESH_GMSMALLIDSET_H
#define QSTLGEO_MESH_GMSMALLIDSET_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

class gmSmallIdSet {
 public:
  gmSmallIdSet() noexcept : s_{{0, 0}} {}
  gmSmallIdSet(const gmSmallIdSet& other) : s_{{0, 0}} { CopyFrom(other); }
  gmSmallIdSet(gmSmallIdSet&& other) noexcept : s_{{0, 0}} { Swap(other); }
  gmSmallIdSet& operator=(gmSmallIdSet other) noexcept {
    Swap(other);
    return *this;
  }
  ~gmSmallIdSet() {
    if (OnHeap()) delete[] s_.heap_;
  }

  std::uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::int32_t* begin() const noexcept { return Data(); }
  const std::int32_t* end() const noexcept { return Data() + size_; }

  // Inserts id in ascending (signed) place; an id already present changes
  // nothing. Throws std::bad_alloc with the set unchanged.
  void Insert(std::int32_t id) {
    std::int32_t* data = Data();
    // Ids mostly arrive in ascending order: check the back first.
    std::uint32_t pos = size_;
    if (size_ != 0 && id <= data[size_ - 1]) {
      pos = static_cast<std::uint32_t>(std::lower_bound(data, data + size_, id) - data);
      if (data[pos] == id) return;
    }
    if (size_ == capacity_) {
      Grow();
      data = Data();
    }
    for (std::uint32_t i = size_; i > pos; --i) data[i] = data[i - 1];
    data[pos] = id;
    ++size_;
  }

 private:
  static constexpr std::uint32_t kInline = 2;

  bool OnHeap() const noexcept { return capacity_ > kInline; }
  std::int32_t* Data() noexcept { return OnHeap() ? s_.heap_ : s_.inline_; }
  const std::int32_t* Data() const noexcept { return OnHeap() ? s_.heap_ : s_.inline_; }

  void Grow() {
    const std::uint32_t capacity = capacity_ * 2;
    std::int32_t* heap = new std::int32_t[capacity];
    std::memcpy(heap, Data(), size_ * sizeof(std::int32_t));
    if (OnHeap()) delete[] s_.heap_;
    s_.heap_ = heap;
    capacity_ = capacity;
  }

  void CopyFrom(const gmSmallIdSet& other) {
    if (other.size_ > kInline) {
      s_.heap_ = new std::int32_t[other.size_];
      capacity_ = other.size_;
    }
    std::memcpy(Data(), other.Data(), other.size_ * sizeof(std::int32_t));
    size_ = other.size_;
  }

  void Swap(gmSmallIdSet& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(s_, other.s_);
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  // Trivially copyable, so swapping it swaps whichever member is live.
  union Storage {
    std::int32_t inline_[kInline];
    std::int32_t* heap_;
  } s_;
};

#endif  // QSTLGEO_MESH_GMSMALLIDSET_H
