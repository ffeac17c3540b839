#!/usr/bin/env bash
# Builds and runs every test: a Release build and an ASan+UBSan build, then
# the reliability step (TSan, fuzzing, soak, memcheck).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}

for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== bench smoke (smallest meshes, one iteration: checks that it runs, not how fast)"
cmake --preset release -DQSTLGEO_BUILD_BENCH=ON >/dev/null
cmake --build --preset release -j "$jobs" --target qstlgeo_bench
build/release/bench/qstlgeo_bench --smoke --benchmark_color=false

bash scripts/test-windows.sh
bash scripts/test-reliability.sh
