#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when they
# are missing. Needs root for the install; a non-root user gets the list.
#
#   scripts/setup.sh          what the build, the tests and CI need
#   scripts/setup.sh bench    that, plus the peer libraries, the plotting
#                             package and the sample-mesh packages of the
#                             benchmark (scripts/bench.sh)
#   scripts/setup.sh --mesh-packages
#                             prints the sample-mesh packages, one a line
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
  # reliability: memcheck runs (libFuzzer comes with libclang-rt-14-dev)
  valgrind
)
# The real-mesh suite of the benchmark: sample meshes (STL, OBJ, PLY, OFF)
# shipped by Debian packages; scripts/bench.sh finds them through the
# packages' file lists.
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
if [ "${1:-}" = --mesh-packages ]; then
  printf '%s\n' "${mesh_packages[@]}"
  exit 0
fi
if [ "${1:-}" = bench ]; then
  packages+=(
    # optional "bench" group: the peers timed next to the library, the plot,
    # and the real-mesh suite
    libadmesh-dev libcgal-dev libmeshoptimizer-dev python3-matplotlib
    "${mesh_packages[@]}"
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
