// A host as Microsoft's compiler sees the library: this file is compiled
// for the MSVC ABI (clang, --target=x86_64-pc-windows-msvc), so the public
// header's declarations get MSVC-decorated names, and it is linked with
// lld-link against QuelvarSTLGeoutils.lib. It has no C runtime of its own;
// the exit status has one bit set for each wrong answer.
#include "QuelvarSTLGeoutils.h"

extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
extern "C" int _fltused = 0;  // the MSVC ABI's marker for floating point use

namespace {

// Globals, not locals: initialising local arrays would call memcpy.
double oneTri3[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
double twoApart[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5};
std::int32_t sharedEdge[6] = {0, 1, 2, 2, 1, 3};
char reportPath[] = "qstlgeo-msvc-host.stl";

}  // namespace

extern "C" void HostMain() {
  using namespace QuelvarSTLGeoUtils;
  unsigned int wrong = 0;
  if (!IsSingleBody(9, oneTri3)) wrong |= 1u;
  if (IsSingleBody(18, twoApart)) wrong |= 2u;
  if (!IsSingleBodyQuick(2, sharedEdge)) wrong |= 4u;
  if (IsSingleBodyDebug(18, twoApart, reportPath)) wrong |= 8u;
  if (!IsSingleBodyDebug(9, oneTri3, reportPath)) wrong |= 16u;
  ExitProcess(wrong);
}
