#!/usr/bin/env bash
# The quick start: installs the default group of Debian packages
# (scripts/setup.sh: compiler, CMake, Ninja, pkg-config, CLI11, nlohmann-json;
# nothing for the tests), builds the `release` preset's library and tool, and
# runs `stlgeoutils check` on the bundled example meshes. JOBS sets the build's
# parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the library and the tool: the tests need the test group's packages.
cmake --preset release -DQSTLGEO_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}" >/dev/null
# Exit status 1 says that some mesh is not a single body, as two of these are
# meant to be; 2 would be an error.
status=0
build/release/tools/stlgeoutils check examples/cube.stl examples/two-cubes.stl \
  examples/cube-and-loose-triangle.stl examples/cube.obj examples/cube.ply || status=$?
[ "$status" -le 1 ]
