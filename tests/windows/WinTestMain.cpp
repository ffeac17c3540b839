// GoogleTest's main, with faults turned into a failing exit status.
#include <gtest/gtest.h>

#include "WinDll.h"

int main(int argc, char** argv) {
  qstlgeo_test::ExitOnUnhandledException();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
