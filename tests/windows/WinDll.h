// The DLL's entry points reached the two ways a Windows host reaches them:
// through the import library under g++'s names, and by LoadLibrary and
// GetProcAddress under the names that Microsoft's compiler decorates.
#ifndef QSTLGEO_TESTS_WINDOWS_WINDLL_H
#define QSTLGEO_TESTS_WINDOWS_WINDLL_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QuelvarSTLGeoutils.h"

namespace qstlgeo_test {

using QuelvarSTLGeoUtils::Count;

constexpr const char* kDllName = "QuelvarSTLGeoutils.dll";
constexpr const char* kMsvcIsSingleBody = "?IsSingleBody@QuelvarSTLGeoUtils@@YA_NKPEAN@Z";
constexpr const char* kMsvcIsSingleBodyQuick = "?IsSingleBodyQuick@QuelvarSTLGeoUtils@@YA_NKPEAH@Z";
constexpr const char* kMsvcIsSingleBodyDebug =
    "?IsSingleBodyDebug@QuelvarSTLGeoUtils@@YA_NKPEANPEAD@Z";

struct EntryPoints {
  bool (*isSingleBody)(Count, double*) = nullptr;
  bool (*isSingleBodyQuick)(Count, std::int32_t*) = nullptr;
  bool (*isSingleBodyDebug)(Count, double*, char*) = nullptr;
};

inline EntryPoints ImportedEntryPoints() {
  EntryPoints e;
  e.isSingleBody = &QuelvarSTLGeoUtils::IsSingleBody;
  e.isSingleBodyQuick = &QuelvarSTLGeoUtils::IsSingleBodyQuick;
  e.isSingleBodyDebug = &QuelvarSTLGeoUtils::IsSingleBodyDebug;
  return e;
}

// GetProcAddress as a typed function pointer (the detour through void(*)()
// is the one cast between function types that g++ accepts silently).
template <class Fn>
Fn Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// LoadLibrary for the lifetime of the object.
class LoadedDll {
 public:
  LoadedDll() : module_(LoadLibraryA(kDllName)) {}
  LoadedDll(const LoadedDll&) = delete;
  LoadedDll& operator=(const LoadedDll&) = delete;
  ~LoadedDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE get() const noexcept { return module_; }

  // The entry points under their MSVC names; a missing one stays null.
  EntryPoints MsvcEntryPoints() const {
    EntryPoints e;
    if (module_ == nullptr) return e;
    e.isSingleBody = Lookup<decltype(e.isSingleBody)>(module_, kMsvcIsSingleBody);
    e.isSingleBodyQuick = Lookup<decltype(e.isSingleBodyQuick)>(module_, kMsvcIsSingleBodyQuick);
    e.isSingleBodyDebug = Lookup<decltype(e.isSingleBodyDebug)>(module_, kMsvcIsSingleBodyDebug);
    return e;
  }

 private:
  HMODULE module_;
};

inline bool Complete(const EntryPoints& e) {
  return e.isSingleBody != nullptr && e.isSingleBodyQuick != nullptr &&
         e.isSingleBodyDebug != nullptr;
}

// Elements placed flush against a page that may not be touched, so that a
// read past the last element faults at once. With no elements the pointer
// is the start of that page: a call that must not read its array at all
// faults on its first read.
template <class T>
class GuardedArray {
 public:
  explicit GuardedArray(const std::vector<T>& values)
      : GuardedArray(values.data(), values.size()) {}
  GuardedArray(const T* values, std::size_t n) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    const std::size_t bytes = n * sizeof(T);
    const std::size_t dataPages = (bytes + page_ - 1) / page_;
    size_ = (dataPages + 1) * page_;
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) return;
    DWORD old = 0;
    VirtualProtect(base_ + dataPages * page_, page_, PAGE_NOACCESS, &old);
    data_ = reinterpret_cast<T*>(base_ + dataPages * page_ - bytes);
    if (n != 0) std::memcpy(data_, values, bytes);
  }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;
  ~GuardedArray() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  T* data() const noexcept { return data_; }

 private:
  std::size_t page_ = 0;
  std::size_t size_ = 0;
  unsigned char* base_ = nullptr;
  T* data_ = nullptr;
};

// A fault that nobody handles ends the process at once with the exception
// code as exit status. Left to Wine, it would start its crash debugger,
// whose exit status is not the fault's, and a crashed test could pass.
inline LONG WINAPI ExitWithExceptionCode(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& r = *info->ExceptionRecord;
  std::fprintf(stderr, "unhandled exception 0x%08lx at %p\n", r.ExceptionCode, r.ExceptionAddress);
  std::fflush(stderr);
  return EXCEPTION_EXECUTE_HANDLER;
}

inline void ExitOnUnhandledException() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(&ExitWithExceptionCode);
}

inline std::string TempPath(const std::string& name) {
  char dir[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof dir, dir);
  return std::string(dir, n) + name + "-" + std::to_string(GetCurrentProcessId());
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_WINDOWS_WINDLL_H
