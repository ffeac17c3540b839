/*
 * Replaces the global operator new and delete so that a chosen allocation of the armed thread
 * fails. The forms of new meet in Allocate, which consults the thread's countdown before it
 * touches the heap, and the forms of delete meet in Free. Arming resets the counts, and disarming
 * stops the counting and hands them back.
 */
#include "FailingNew.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so reading it inside operator new needs no guard.
struct Countdown {
  bool armed = false;
  std::uint64_t failAt = 0;
  qstlgeo_test::AllocationCount count;
};
thread_local Countdown tCountdown;

// False when this allocation is the one that must fail.
bool CountAllocation() noexcept {
  Countdown& c = tCountdown;
  if (!c.armed) return true;
  ++c.count.attempts;
  // Equality makes one allocation fail, not all after it: with failAt 3 the third is refused and
  // the fourth goes through, so cleanup code can allocate again.
  if (c.failAt != 0 && c.count.attempts == c.failAt) {
    c.count.failed = true;
    return false;
  }
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (!CountAllocation()) return nullptr;
  // malloc(0) may return null, which the callers here would take for exhausted memory.
  if (size == 0) size = 1;
  void* p = nullptr;
  // posix_memalign is kept for stricter alignments; it rejects any below the size of a pointer.
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  // Counted only after success, so a refused allocation raises attempts but not live.
  if (p != nullptr && tCountdown.armed) ++tCountdown.count.live;
  return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  // A block allocated before arming and freed while armed takes live below zero, hence its signed
  // type.
  if (tCountdown.armed) --tCountdown.count.live;
  // Memory from malloc and from posix_memalign both goes back through free, so the delete forms
  // can ignore size and alignment.
  std::free(p);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace qstlgeo_test {

void ArmAllocationCountdown(std::uint64_t failAt) {
  // Starts from zero, so nothing carries over from an earlier run on this thread.
  tCountdown.count = AllocationCount{};
  tCountdown.failAt = failAt;
  tCountdown.armed = true;
}

AllocationCount DisarmAllocationCountdown() {
  tCountdown.armed = false;
  return tCountdown.count;
}

}  // namespace qstlgeo_test

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
// The nothrow forms pass the null on instead of turning it into std::bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
