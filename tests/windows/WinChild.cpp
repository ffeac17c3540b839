// The program that the debugger test runs under its debug loop:
//
//   qstlgeo_win_child import|msvc REPORT_PATH
//
// It loads the DLL, reaches the entry points through the import library
// (import) or by their MSVC names (msvc), and makes a fixed series of calls:
// first the refused ones, with arrays that fault when touched, then the
// ones that answer. For each call it prints "<answer 0|1> <ticks>" on a
// line of stdout, the ticks being the counter's advance across the call.
// Exit code 0 when it got through; the messages are the debugger's to see.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TestMeshes.h"
#include "WinDll.h"

namespace {

using qstlgeo_test::Count;
using qstlgeo_test::GuardedArray;

std::int64_t Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

template <class Call>
void Report(Call call) {
  const std::int64_t start = Ticks();
  const bool answer = call();
  const std::int64_t ticks = Ticks() - start;
  std::printf("%d %lld\n", answer ? 1 : 0, static_cast<long long>(ticks));
}

void Refused(const qstlgeo_test::EntryPoints& dll, char* path) {
  GuardedArray<double> untouchableSoup(nullptr, 0);
  GuardedArray<std::int32_t> untouchableIndices(nullptr, 0);
  double* xyz = untouchableSoup.data();
  std::int32_t* indices = untouchableIndices.data();
  Report([&] { return dll.isSingleBody(9, nullptr); });
  for (Count count : {0ul, 8ul, 10ul, 17ul}) Report([&] { return dll.isSingleBody(count, xyz); });
  Report([&] { return dll.isSingleBodyQuick(0, indices); });
  Report([&] { return dll.isSingleBodyQuick(1, nullptr); });
  Report([&] { return dll.isSingleBodyDebug(9, nullptr, path); });
  Report([&] { return dll.isSingleBodyDebug(8, xyz, path); });
  Report([&] { return dll.isSingleBodyDebug(10, xyz, path); });
}

void Answering(const qstlgeo_test::EntryPoints& dll, char* path) {
  qstlgeo_test::Soup strip = qstlgeo_test::StripSoup(45000);
  Report([&] { return dll.isSingleBody(static_cast<Count>(strip.size()), strip.data()); });
  GuardedArray<std::int32_t> indices(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
  Report([&] { return dll.isSingleBodyQuick(2, indices.data()); });
  GuardedArray<double> four(qstlgeo_test::FourTriangles());
  Report([&] { return dll.isSingleBodyDebug(36, four.data(), path); });
  qstlgeo_test::Soup oneSoup;
  qstlgeo_test::AddTriangle(oneSoup, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  GuardedArray<double> one(oneSoup);
  Report([&] { return dll.isSingleBody(9, one.data()); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qstlgeo_win_child import|msvc REPORT_PATH\n");
    return 2;
  }
  qstlgeo_test::ExitOnUnhandledException();
  const qstlgeo_test::LoadedDll loaded;
  if (loaded.get() == nullptr) {
    std::fprintf(stderr, "LoadLibrary(%s) failed: %lu\n", qstlgeo_test::kDllName, GetLastError());
    return 3;
  }
  const bool msvc = std::strcmp(argv[1], "msvc") == 0;
  const qstlgeo_test::EntryPoints dll = msvc ? loaded.MsvcEntryPoints() : qstlgeo_test::ImportedEntryPoints();
  if (!qstlgeo_test::Complete(dll)) {
    std::fprintf(stderr, "an entry point is missing\n");
    return 4;
  }
  Refused(dll, argv[2]);
  Answering(dll, argv[2]);
  return std::fflush(stdout) == 0 ? 0 : 5;
}
