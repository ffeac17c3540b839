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

bash scripts/test-windows.sh
bash scripts/test-reliability.sh
