#!/usr/bin/env bash
# Runs the benchmark once and writes docs/performance.md with its tables and
# docs/performance.png, the log-log plot of ns/triangle against the triangle
# count. Installs the "bench" group (scripts/setup.sh bench) first, lists the
# real-mesh suite's files from the sample-mesh packages' file lists
# (compressed ones are unpacked under the build directory), builds the
# benchmark with the tool, its readers and the Python module, and runs it
# pinned to one core. The tool's section runs its commands on every core,
# with its files (a few GB for a while) under the build directory.
#
#   JOBS=N   parallel build jobs (default 8)
#   CPU=N    the core the benchmark runs on (default 2); children inherit it
#
# Extra arguments go to the benchmark (e.g. --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/setup.sh bench
build=build/bench
jobs=${JOBS:-8}
cpu=${CPU:-2}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQSTLGEO_BUILD_BENCH=ON -DQSTLGEO_BUILD_TESTS=OFF -DQSTLGEO_BUILD_TOOLS=ON -DQSTLGEO_BUILD_PYTHON=ON >/dev/null
cmake --build "$build" -j "$jobs" --target qstlgeo_bench

# The real-mesh suite: "PACKAGE<TAB>PATH" lines, in package order.
list="$build/meshes.tsv"
unpacked="$PWD/$build/meshes"
rm -rf "$unpacked"
: >"$list"
for p in $(bash scripts/setup.sh --mesh-packages); do
  dpkg -L "$p" 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do
    [ -f "$f" ] || continue
    case "${f,,}" in
      *.stl | *.obj | *.ply | *.off | *.3mf) printf '%s\t%s\n' "$p" "$f" ;;
      *.stl.gz | *.obj.gz | *.ply.gz | *.off.gz)
        out="$unpacked/$p/${f#/}"
        out="${out%.gz}"
        mkdir -p "$(dirname "$out")"
        gzip -dc "$f" >"$out"
        printf '%s\t%s\n' "$p" "$out"
        ;;
    esac
  done >>"$list"
done
echo "bench: $(wc -l <"$list") mesh files listed in $list"

taskset -c "$cpu" "$build/bench/qstlgeo_bench" --benchmark_color=false --meshes="$list" \
  --tool-dir="$PWD/$build/tool" --md="$build/results.md" --csv="$build/results.csv" \
  --real-csv="$build/real.csv" "$@" |
  tee "$build/bench.log"

mkdir -p docs
# Debian's python3, which has the python3-matplotlib package.
/usr/bin/python3 scripts/bench_report.py "$build/results.csv" "$build/results.md" \
  docs/performance.png docs/performance.md bench/analysis.md "$(($(date +%s) - start))" \
  "$build/real.csv"
cp "$build/real.csv" docs/performance-real.csv
echo "bench: wrote docs/performance.md, docs/performance.png and docs/performance-real.csv" \
  "in $(($(date +%s) - start)) s"
