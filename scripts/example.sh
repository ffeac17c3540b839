#!/usr/bin/env bash
# Builds the library and the tool, and checks the bundled example meshes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}" >/dev/null
# Exit status 1 says that some mesh is not a single body, as two of these are
# meant to be; 2 would be an error.
status=0
build/release/tools/stlgeoutils check examples/cube.stl examples/two-cubes.stl \
  examples/cube-and-loose-triangle.stl examples/cube.obj examples/cube.ply || status=$?
[ "$status" -le 1 ]
