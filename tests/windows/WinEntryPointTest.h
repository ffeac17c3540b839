// A fixture whose tests run once through the import library and once
// through the MSVC-decorated names found with GetProcAddress.
#ifndef QSTLGEO_TESTS_WINDOWS_WINENTRYPOINTTEST_H
#define QSTLGEO_TESTS_WINDOWS_WINENTRYPOINTTEST_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WinDll.h"

namespace qstlgeo_test {

class EntryPointTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NE(loaded_.get(), nullptr) << "LoadLibrary: " << GetLastError();
    dll = std::strcmp(GetParam(), "msvc") == 0 ? loaded_.MsvcEntryPoints() : ImportedEntryPoints();
    ASSERT_TRUE(Complete(dll));
  }

  LoadedDll loaded_;
  EntryPoints dll;
};

}  // namespace qstlgeo_test

#define QSTLGEO_BOTH_NAMES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Names, Suite, testing::Values("import", "msvc"))

#endif  // QSTLGEO_TESTS_WINDOWS_WINENTRYPOINTTEST_H
