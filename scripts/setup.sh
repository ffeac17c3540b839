#!/usr/bin/env bash
# Installs the Debian packages of one or more groups, those that are missing.
# Needs root (or sudo) for the install; otherwise it prints what is missing.
#
#   scripts/setup.sh                the default group: what the library and the
#                                   tool build with (scripts/example.sh)
#   scripts/setup.sh test           everything scripts/test.sh runs: the tests,
#                                   sanitizers, reliability step, Windows build
#                                   under Wine, packaging and its checks
#   scripts/setup.sh windows        the Windows DLL, cross-built and run under
#                                   Wine (scripts/test-windows.sh, build-windows.sh)
#   scripts/setup.sh package        the .deb files and the Windows zip
#                                   (scripts/package.sh)
#   scripts/setup.sh wasm           the browser page: emscripten, and chromium
#                                   for its test (web/)
#   scripts/setup.sh bench          the benchmark with its peer libraries, the
#                                   plot and the sample-mesh packages of its
#                                   real-mesh suite (scripts/bench.sh)
#   scripts/setup.sh screenshot     Blender under a virtual display, for the
#                                   add-on's picture (blender/screenshot.sh)
#   scripts/setup.sh --list GROUP.. print the packages of the groups, one a
#                                   line, and install nothing
#   scripts/setup.sh --mesh-packages
#                                   print the sample-mesh packages alone, one a
#                                   line (scripts/bench.sh reads their file lists)
#
# Every group includes the default group. Groups may be combined.
set -euo pipefail

group_default=(
  # configure and build the library
  cmake g++ ninja-build pkg-config
  # the command-line tool (tools/): arguments, JSON output, the text
  # formats' number parser (header-only)
  libcli11-dev nlohmann-json3-dev libfast-float-dev
  # its readers of 3MF and AMF (zip, XML) and glTF
  libzip-dev libexpat1-dev libtinygltf-dev
  # the Python module (python/): pybind11, and Debian's python3 headers and numpy
  pybind11-dev python3-dev python3-numpy
)
mingw=(
  # the cross compiler, and windres and dlltool for the DLL's version
  # resource and its MSVC import library
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)
group_windows=(
  "${mingw[@]}"
  # Wine to run the tests, llvm-undname and clang's lld-link for the
  # MSVC-host import-library test
  wine wine64 llvm-14 lld-14
)
# the page that checks a file in the browser (web/): the library and the
# readers compiled to WebAssembly
wasm=(emscripten)
group_wasm=(
  "${wasm[@]}"
  # its tests in headless chromium
  chromium
)
group_package=(
  # dpkg-shlibdeps (dpkg-dev) and file, which CPack's DEB generator runs;
  # the zip needs the cross build only, not its tests; the browser page
  dpkg-dev file
  "${mingw[@]}" "${wasm[@]}"
)
# The benchmark's real-mesh suite: sample meshes (STL, OBJ, PLY, OFF, 3MF) shipped
# by Debian packages.
mesh_packages=(
  # 3D-format test models and file-format samples
  assimp-testmodels openscad-testing-data lib3mf-doc geomview admesh
  # slicers' printer-bed models and shape galleries
  prusa-slicer cura
  # CAD kernels' and meshers' sample data
  occt-misc netgen-doc
  # robotics and biomechanics: URDF links, body geometry
  dart-doc libsimbody-dev libmujoco-samples
  # simulation cases: CFD and particle geometries
  openfoam-examples liggghts-doc
  # game models
  neverball-common
)
group_bench=(
  # Google Benchmark, the peers timed next to the library, and the plot
  libbenchmark-dev libadmesh-dev libcgal-dev libmeshoptimizer-dev python3-matplotlib
  # ADMesh's own program, timed next to the tool one process per file
  admesh
  "${mesh_packages[@]}"
)
group_test=(
  # unit tests, the bench smoke run, sanitizer and fuzz presets (clang's
  # runtime libraries hold ASan, UBSan, TSan and libFuzzer)
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # locale sources: the report tests compile a locale with a decimal comma
  locales
  # real 3MF, AMF and glTF files for the readers' tests
  assimp-testmodels
  # reliability: memcheck runs
  valgrind
  # the README and man-page examples test, and its man -w check
  python3 man-db
  # the Python module's tests (python/tests/): pytest, and a venv for the offline source install
  python3-pytest python3-venv python3-pip python3-setuptools
  # its pickling and Dask tests: cloudpickle, and a local Dask cluster of processes
  python3-cloudpickle python3-dask python3-distributed
  # the Windows tests, packaging and its checks (lintian on the .deb files)
  "${group_windows[@]}" "${group_package[@]}" lintian
  # the viewer's browser test (tests/viewer): headless chromium; node and the npm packages: setup-npm.sh
  chromium
  # the Blender add-on's tests (blender/tests), in background mode on Debian's Python
  blender
  # the browser page's build and tests (web/)
  "${group_wasm[@]}"
)
group_screenshot=(
  # the README's picture of the Blender add-on (blender/screenshot.sh): Blender on a virtual display
  blender xvfb xauth
)

if [ "${1:-}" = --mesh-packages ]; then
  printf '%s\n' "${mesh_packages[@]}"
  exit 0
fi
list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
packages=("${group_default[@]}")
for group in "$@"; do
  case "$group" in
    test) packages+=("${group_test[@]}") ;;
    windows) packages+=("${group_windows[@]}") ;;
    package) packages+=("${group_package[@]}") ;;
    wasm) packages+=("${group_wasm[@]}") ;;
    bench) packages+=("${group_bench[@]}") ;;
    screenshot) packages+=("${group_screenshot[@]}") ;;
    default) ;;
    *) echo "setup: unknown group '$group' (default, test, windows, package, wasm, bench, screenshot)" >&2; exit 2 ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
if [ "$list_only" = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# every group: the viewer's npm packages (three.js for the tool's page, puppeteer-core for its
# test), pinned by tools/viewer/package-lock.json, and node and npm when missing
bash "$(dirname "$0")/setup-npm.sh"

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    echo "setup: run this script as root to install them" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
