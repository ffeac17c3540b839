#!/usr/bin/env bash
# Installs the windows group of Debian packages (scripts/setup.sh windows) and
# builds the Windows release artefacts into dist/windows/ (or $1):
#   bin/QuelvarSTLGeoutils.dll        the DLL (needs only KERNEL32 and msvcrt)
#   lib/QuelvarSTLGeoutils.dll.a      import library for mingw-w64 hosts
#   lib/QuelvarSTLGeoutils.lib        import library for MSVC hosts
#   include/QuelvarSTLGeoutils.h      the public header
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
out=${1:-dist/windows}

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "${JOBS:-8}" --target QuelvarSTLGeoutils
rm -rf "$out"
cmake --install build/mingw --prefix "$out" --strip >/dev/null
find "$out" -type f | sort
