/*
 * Maps one inaccessible block with a spare page on either side, opens only the pages between them,
 * and pushes the array against the chosen fence.
 */
#include "GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace qstlgeo_test {

GuardedPages::GuardedPages(std::size_t bytes, Fence fence)
    : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
      dataPages_(bytes == 0 ? 1 : (bytes + page_ - 1) / page_) {
  const std::size_t total = (dataPages_ + 2) * page_;
  void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<char*>(base);
  Protect(PROT_READ | PROT_WRITE);
  char* first = base_ + page_;
  char* end = first + dataPages_ * page_;
  // An empty array sits on the guard page itself, whichever the side.
  if (bytes == 0) {
    data_ = fence == Fence::kAfterEnd ? end : first - page_;
  } else {
    // The slack falls on the side not chosen: 24 bytes fenced after their end start at offset 4072
    // of a 4096-byte page, which is still aligned for doubles.
    data_ = fence == Fence::kAfterEnd ? end - bytes : first;
  }
}

GuardedPages::~GuardedPages() { munmap(base_, (dataPages_ + 2) * page_); }

void GuardedPages::Protect(int protection) {
  if (mprotect(base_ + page_, dataPages_ * page_, protection) != 0) throw std::bad_alloc();
}

void GuardedPages::Seal() { Protect(PROT_NONE); }

void GuardedPages::MakeReadOnly() { Protect(PROT_READ); }

}  // namespace qstlgeo_test
