// Input arrays fenced by inaccessible pages, to show that an entry point
// reads exactly its counted elements: one element more (or less) and the
// test dies of SIGSEGV instead of passing.
#ifndef QSTLGEO_TESTS_SUPPORT_GUARDEDBUFFER_H
#define QSTLGEO_TESTS_SUPPORT_GUARDEDBUFFER_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace qstlgeo_test {

// Where the array sits between the two PROT_NONE pages. Both at once is
// possible only for a whole number of pages, so each test picks one side.
enum class Fence { kAfterEnd, kBeforeStart };

// Raw pages: [PROT_NONE][data pages][PROT_NONE].
class GuardedPages {
 public:
  GuardedPages(std::size_t bytes, Fence fence);
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  ~GuardedPages();

  void* Data() const { return data_; }
  // Every access to the data pages faults from now on.
  void Seal();
  // Reads still work, a write faults.
  void MakeReadOnly();

 private:
  void Protect(int protection);

  char* base_ = nullptr;
  std::size_t page_ = 0;
  std::size_t dataPages_ = 0;
  char* data_ = nullptr;
};

template <class T>
class GuardedArray {
 public:
  explicit GuardedArray(const std::vector<T>& values, Fence fence = Fence::kAfterEnd)
      : pages_(values.size() * sizeof(T), fence), size_(values.size()) {
    if (!values.empty()) std::memcpy(pages_.Data(), values.data(), values.size() * sizeof(T));
  }
  // With no element, data() points at the guard page itself.
  T* data() const { return static_cast<T*>(pages_.Data()); }
  std::size_t size() const { return size_; }
  void Seal() { pages_.Seal(); }
  void MakeReadOnly() { pages_.MakeReadOnly(); }

 private:
  GuardedPages pages_;
  std::size_t size_;
};

// A NUL-terminated path whose NUL is the last byte before a guard page.
class GuardedString {
 public:
  explicit GuardedString(const std::string& text)
      : chars_(std::vector<char>(text.c_str(), text.c_str() + text.size() + 1)) {}
  char* c_str() const { return chars_.data(); }
  void Seal() { chars_.Seal(); }
  void MakeReadOnly() { chars_.MakeReadOnly(); }

 private:
  GuardedArray<char> chars_;
};

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_GUARDEDBUFFER_H
