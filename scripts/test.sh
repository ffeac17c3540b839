#!/usr/bin/env bash
# Every test, as CI runs it (.ci/run), after installing the test group of
# Debian packages (scripts/setup.sh test). In order:
#   1. the `release` and `asan` presets: build, then ctest (unit, tool,
#      reliability and installed-package tests, and the README and man-page
#      examples);
#   2. the browser page (the `wasm` preset): build, then its tests against
#      the release build's tool, in node and in headless chromium;
#      the benchmark's smoke run (smallest meshes, one iteration);
#   3. the packages (scripts/test-packages.sh): scripts/package.sh, lintian,
#      the unpacked packages used by a consumer, the zip's file list, the
#      versions;
#   4. the Windows DLL's tests under Wine (scripts/test-windows.sh);
#   5. the reliability step (scripts/test-reliability.sh: TSan, fuzzing, soak,
#      memcheck).
# JOBS sets the parallel build and test jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=${JOBS:-$(nproc)}

for preset in release asan; do
  echo "== $preset"
  # Tests on explicitly: scripts/example.sh configures the release tree without them.
  cmake --preset "$preset" -DQSTLGEO_BUILD_TESTS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The browser page (web/): emscripten's build, then the module in node and the
# page in chromium, against the release build's tool.
echo "== wasm"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
ctest --preset wasm -j "$jobs"

echo "== bench smoke (smallest meshes, one iteration: checks that it runs, not how fast)"
cmake --preset release -DQSTLGEO_BUILD_BENCH=ON >/dev/null
cmake --build --preset release -j "$jobs" --target qstlgeo_bench
build/release/bench/qstlgeo_bench --smoke --benchmark_color=false

bash scripts/test-packages.sh
bash scripts/test-windows.sh
bash scripts/test-reliability.sh
