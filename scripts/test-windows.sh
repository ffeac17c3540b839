#!/usr/bin/env bash
# Installs the windows group of Debian packages (scripts/setup.sh windows),
# cross-builds the Windows DLL and its tests with mingw-w64 (preset `mingw`)
# and runs the tests under Wine, headless, in a Wine prefix of its own inside
# the build tree. JOBS sets the parallel jobs (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
jobs=${JOBS:-8}

echo "== mingw"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

# The same prefix and settings as the mingw test preset's: no display, no
# debug chatter, no offer to install Wine's .NET and HTML engines into a new
# prefix, and no menu entries or file associations written to $HOME.
export WINEPREFIX="$PWD/build/mingw/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
mkdir -p "$WINEPREFIX"
# Start the wineserver and set up the prefix before ctest, with their
# output away from ours: started from inside a test, wine's background
# processes would hold ctest's pipes open and ctest would wait for them.
wineserver -p </dev/null >/dev/null 2>&1
stop_wine() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
trap stop_wine EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --preset mingw -j "$jobs"
