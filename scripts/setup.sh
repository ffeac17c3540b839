#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when they
# are missing. Needs root for the install; a non-root user gets the list.
#
#   scripts/setup.sh          what the build, the tests and CI need
#   scripts/setup.sh bench    that, plus the peer libraries and the plotting
#                             package of the benchmark (scripts/bench.sh)
set -euo pipefail

packages=(
  # Windows DLL (scripts/test-windows.sh): cross compiler, Wine, llvm-undname, clang's lld-link
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 llvm-14 lld-14
  # build and core tests (Google Benchmark for CI's benchmark smoke run)
  cmake g++ clang ninja-build pkg-config googletest libgtest-dev libgmock-dev libclang-rt-14-dev
  binutils libbenchmark-dev
  # locale sources: the report tests compile a locale with a decimal comma
  locales
  # command-line tool (tools/): arguments, JSON output
  libcli11-dev nlohmann-json3-dev
  # Python module (python/): pybind11 and Debian's python3 with numpy at build time
  pybind11-dev python3-dev python3-numpy
  # Python module tests (python/tests/): pytest, and a venv for the offline source install
  python3-pytest python3-venv python3-pip python3-setuptools
  # reliability: memcheck runs (libFuzzer comes with libclang-rt-14-dev)
  valgrind
)
if [ "${1:-}" = bench ]; then
  packages+=(
    # optional "bench" group: the peers timed next to the library, and the plot
    libadmesh-dev libcgal-dev libmeshoptimizer-dev python3-matplotlib
  )
fi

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
