# Cross-builds the Windows DLL (x86_64) with Debian's mingw-w64, posix thread
# model (package g++-mingw-w64-x86-64-posix). The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QSTLGEO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QSTLGEO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QSTLGEO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QSTLGEO_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${QSTLGEO_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJDUMP ${QSTLGEO_MINGW_TRIPLE}-objdump)

# Headers and libraries come from the toolchain's own sysroot only; programs
# (cmake, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QSTLGEO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and the test discovery) run through Wine. The prefix and
# WINEDEBUG come from the environment: see scripts/test-windows.sh.
find_program(QSTLGEO_WINE wine)
if(QSTLGEO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QSTLGEO_WINE})
endif()

# Programs carry the C++ runtime inside, so Wine (or a Windows machine) needs
# no mingw DLLs beside them. The library links it in on its own account.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
