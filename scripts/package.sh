#!/usr/bin/env bash
# Builds every package into dist/ (or $1), after installing the package group
# of Debian packages (scripts/setup.sh package):
#   libquelvarstlgeoutils1_<version>-1_<arch>.deb      the shared library
#   libquelvarstlgeoutils-dev_<version>-1_<arch>.deb   header, CMake package, pkg-config
#   stlgeoutils_<version>-1_<arch>.deb                 the tool and its man page
#   python3-stlgeoutils_<version>-1_<arch>.deb         the Python package (Debian's python3)
#   QuelvarSTLGeoutils-<version>-win64.zip             the Windows DLL, import libraries, header
#   stlgeoutils_blender-<version>.zip                  the Blender add-on (from the Debian build's tree)
#   stlgeoutils-web.html                               the page that checks a file in the browser
# The .deb files come from a Release build for the prefix /usr (build/package-deb),
# the zip from a mingw-w64 cross build (build/package-win), the page from an
# emscripten build (build/package-web); none builds the tests. JOBS sets the
# parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
jobs=${JOBS:-$(nproc)}
out=${1:-dist}
only_tool=(-DQSTLGEO_BUILD_TESTS=OFF -DQSTLGEO_BUILD_BENCH=OFF)

echo "== Debian packages"
cmake -S . -B build/package-deb -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr "${only_tool[@]}" >/dev/null
cmake --build build/package-deb -j "$jobs"
(cd build/package-deb && cpack -G DEB -B cpack >/dev/null)

echo "== Windows zip"
cmake -S . -B build/package-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DQSTLGEO_BUILD_TOOLS=OFF "${only_tool[@]}" >/dev/null
cmake --build build/package-win -j "$jobs"
(cd build/package-win && cpack -G ZIP -B cpack >/dev/null)

echo "== Browser page"
cmake -S . -B build/package-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake >/dev/null
cmake --build build/package-web -j "$jobs" --target stlgeoutils_web_page >/dev/null

mkdir -p "$out"
rm -f "$out"/*.deb "$out"/QuelvarSTLGeoutils-*-win64.zip "$out"/stlgeoutils_blender-*.zip "$out"/stlgeoutils-web.html
cp build/package-deb/cpack/*.deb build/package-win/cpack/*.zip build/package-web/web/stlgeoutils-web.html "$out"/
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package-deb/CMakeCache.txt)
cp build/package-deb/blender/stlgeoutils_blender-"$version".zip "$out"/
ls -l "$out"/*.deb "$out"/*.zip "$out"/stlgeoutils-web.html
