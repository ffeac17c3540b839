// gmScratch<T>: `n` uninitialised values of a trivial type, the working
// storage of one call: a piece of the call's arena, or a block of its own
// that goes with it.
#ifndef QSTLGEO_MESH_GMSCRATCH_H
#define QSTLGEO_MESH_GMSCRATCH_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "mesh/gmArena.h"

template <class T>
class gmScratch {
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "scratch values are never constructed or destroyed");

 public:
  gmScratch() = default;
  // Throws std::bad_alloc, also for a count whose bytes do not fit a size_t.
  explicit gmScratch(std::size_t n) : block_(Bytes(n)), data_(static_cast<T*>(block_.get())), size_(n) {}
  // From `arena` when it has room, else in a block of its own.
  gmScratch(std::size_t n, gmArena& arena) : data_(static_cast<T*>(arena.Take(Bytes(n)))), size_(n) {
    if (data_ == nullptr) *this = gmScratch(n);
  }
  // The room n values take in an arena.
  static std::size_t Room(std::size_t n) { return gmArena::Room(Bytes(n)); }

  T& operator[](std::size_t i) noexcept {
    assert(i < size_ && "scratch index within its count");
    return data_[i];
  }
  const T& operator[](std::size_t i) const noexcept {
    assert(i < size_ && "scratch index within its count");
    return data_[i];
  }
  T* get() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  static std::size_t Bytes(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }

  gmBlock block_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

#endif  // QSTLGEO_MESH_GMSCRATCH_H
