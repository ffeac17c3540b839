#!/usr/bin/env bash
# Runs the benchmark once and writes docs/performance.md with its tables and
# docs/performance.png, the log-log plot of ns/triangle against the triangle
# count. Extra arguments go to the benchmark (e.g. --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench
build=build/bench
jobs=${JOBS:-8}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQSTLGEO_BUILD_BENCH=ON -DQSTLGEO_BUILD_TESTS=OFF -DQSTLGEO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target qstlgeo_bench

"$build/bench/qstlgeo_bench" --benchmark_color=false \
  --md="$build/results.md" --csv="$build/results.csv" "$@" | tee "$build/bench.log"

mkdir -p docs
# Debian's python3, which has the python3-matplotlib package.
/usr/bin/python3 scripts/bench_report.py "$build/results.csv" "$build/results.md" \
  docs/performance.png docs/performance.md bench/analysis.md
echo "bench: wrote docs/performance.md and docs/performance.png"
