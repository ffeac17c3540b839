/*
 * Keeps a running total of live heap bytes and its highest value by defining malloc, free and
 * their relatives over glibc's own __libc_ functions. The wrappers do the real allocation and pass
 * the block to Count, or to Uncount before it is freed. StartPeak sets the peak to the live total,
 * and the caller subtracts that base from a later PeakBytes. Under a sanitizer or without glibc,
 * stubs that return false and zero are built instead.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstddef>

// Sanitizers bring allocators of their own: the counter stays out of their way.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QSTLGEO_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QSTLGEO_BENCH_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(QSTLGEO_BENCH_SANITIZED)
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

void Count(void* block) noexcept {
  if (block == nullptr) return;
  const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
  const std::int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t high = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads high, so the loop ends once another thread has stored a peak at
  // least as large. With now at 124, a peak of 110 is raised to 124.
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

// Must run while the block is still allocated, since the size is read from the block itself.
void Uncount(void* block) noexcept {
  if (block == nullptr) return;
  live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                 std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  Count(block);
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  Count(block);
  return block;
}

void* realloc(void* block, std::size_t size) {
  // Uncounted first: glibc may free the old block before it returns.
  if (block != nullptr && size != 0) {
    const auto old = static_cast<std::int64_t>(malloc_usable_size(block));
    void* moved = __libc_realloc(block, size);
    // On failure the old block is still valid and still counted, so live is left alone.
    if (moved == nullptr) return nullptr;
    live.fetch_sub(old, std::memory_order_relaxed);
    Count(moved);
    return moved;
  }
  // Reached with a null block, which acts as malloc, or with size zero, where glibc frees the
  // block and returns null, which Count ignores.
  Uncount(block);
  void* fresh = __libc_realloc(block, size);
  Count(fresh);
  return fresh;
}

void free(void* block) {
  Uncount(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  Count(block);
  return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return 12;  // ENOMEM
  *out = block;
  return 0;
}

}  // extern "C"

namespace HeapCounter {

bool Available() noexcept { return true; }
std::int64_t LiveBytes() noexcept { return live.load(std::memory_order_relaxed); }
std::int64_t StartPeak() noexcept {
  const std::int64_t now = live.load(std::memory_order_relaxed);
  peak.store(now, std::memory_order_relaxed);
  return now;
}
std::int64_t PeakBytes() noexcept { return peak.load(std::memory_order_relaxed); }

}  // namespace HeapCounter

#else

namespace HeapCounter {

bool Available() noexcept { return false; }
std::int64_t LiveBytes() noexcept { return 0; }
std::int64_t StartPeak() noexcept { return 0; }
std::int64_t PeakBytes() noexcept { return 0; }

}  // namespace HeapCounter

#endif
