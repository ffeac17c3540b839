// gmSmallIdSet: an ascending set of 32-bit ids with room for two inline.
//
// An edge is used by one or two triangles in all but odd meshes, so its
// triangle set lives inside the edge and spills to the heap only beyond two.
// It takes 12 bytes: the size, then either the two ids or the heap pointer in
// the same 8 bytes (copied in and out, so the set needs no 8-byte alignment
// and an edge stays at 32 bytes). The heap array's capacity follows from the
// size: the smallest power of two that holds it, at least four.
#ifndef QSTLGEO_MESH_GMSMALLIDSET_H
#define QSTLGEO_MESH_GMSMALLIDSET_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

class gmSmallIdSet {
 public:
  gmSmallIdSet() noexcept = default;
  gmSmallIdSet(const gmSmallIdSet& other) { CopyFrom(other); }
  gmSmallIdSet(gmSmallIdSet&& other) noexcept { Swap(other); }
  gmSmallIdSet& operator=(gmSmallIdSet other) noexcept {
    Swap(other);
    return *this;
  }
  ~gmSmallIdSet() {
    if (OnHeap()) delete[] Heap();
  }

  std::uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::int32_t* begin() const noexcept { return Data(); }
  const std::int32_t* end() const noexcept { return Data() + size_; }

  // Inserts id in ascending (signed) place; an id already present changes
  // nothing. Throws std::bad_alloc with the set unchanged.
  void Insert(std::int32_t id) {
    const std::int32_t* data = Data();
    // Ids mostly arrive in ascending order: check the back first.
    std::uint32_t pos = size_;
    if (size_ != 0 && id <= data[size_ - 1]) {
      pos = static_cast<std::uint32_t>(std::lower_bound(data, data + size_, id) - data);
      if (data[pos] == id) return;
    }
    if (size_ == Capacity(size_)) {
      Spill(pos, id);
      return;
    }
    std::int32_t* into = Data();
    for (std::uint32_t i = size_; i > pos; --i) into[i] = into[i - 1];
    into[pos] = id;
    ++size_;
  }

 private:
  static constexpr std::uint32_t kInline = 2;

  // The capacity for a set of `size` ids.
  static std::uint32_t Capacity(std::uint32_t size) noexcept {
    if (size <= kInline) return kInline;
    std::uint32_t capacity = 4;
    while (capacity < size) capacity *= 2;
    return capacity;
  }

  bool OnHeap() const noexcept { return size_ > kInline; }
  std::int32_t* Heap() const noexcept {
    std::int32_t* heap;
    std::memcpy(&heap, s_.heap, sizeof heap);
    return heap;
  }
  void SetHeap(std::int32_t* heap) noexcept { std::memcpy(s_.heap, &heap, sizeof heap); }
  std::int32_t* Data() noexcept { return OnHeap() ? Heap() : s_.inline_; }
  const std::int32_t* Data() const noexcept { return OnHeap() ? Heap() : s_.inline_; }

  // Moves the full set into a heap array twice its capacity, with `id` at
  // `pos`.
  void Spill(std::uint32_t pos, std::int32_t id) {
    std::int32_t* heap = new std::int32_t[Capacity(size_ + 1)];
    const std::int32_t* data = Data();
    std::copy(data, data + pos, heap);
    heap[pos] = id;
    std::copy(data + pos, data + size_, heap + pos + 1);
    if (OnHeap()) delete[] Heap();
    SetHeap(heap);
    ++size_;
  }

  void CopyFrom(const gmSmallIdSet& other) {
    if (other.OnHeap()) {
      std::int32_t* heap = new std::int32_t[Capacity(other.size_)];
      std::copy(other.begin(), other.end(), heap);
      SetHeap(heap);
    } else {
      s_ = other.s_;
    }
    size_ = other.size_;
  }

  void Swap(gmSmallIdSet& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(s_, other.s_);
  }

  std::uint32_t size_ = 0;
  // Trivially copyable, so swapping it swaps whichever member is live.
  union Storage {
    std::int32_t inline_[kInline];
    unsigned char heap[sizeof(std::int32_t*)];
  } s_ = {{0, 0}};
};

#endif  // QSTLGEO_MESH_GMSMALLIDSET_H
