#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`), writes their seed corpora and
# runs every target for FUZZ_SECONDS seconds (default 60), FUZZ_JOBS targets
# at a time (default: one per core). Fails on any finding: a crash, a
# sanitizer report, a leak, a slow input, or an answer or report that differs
# from the reference model. Findings land in build/fuzz/findings/.
#
# A longer campaign keeps its corpus between runs:
#   FUZZ_SECONDS=3600 FUZZ_CORPUS=$HOME/qstlgeo-corpus bash scripts/fuzz.sh
# One target only: FUZZ_TARGETS="IsSingleBodyQuick" bash scripts/fuzz.sh
# Installs the test group of Debian packages first (scripts/setup.sh test:
# clang and its runtime libraries, which hold libFuzzer and the sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
corpus=${FUZZ_CORPUS:-$build/corpus}
findings=$build/findings
logs=$build/logs

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

rm -rf "$build/seeds" "$logs"
mkdir -p "$corpus" "$findings" "$logs"
"$build/tests/fuzz/qstlgeo_fuzz_seeds" "$build/seeds"

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for binary in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$binary" ] && targets+=("${binary##*/fuzz_}")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }
parallel=${FUZZ_JOBS:-$(nproc)}

run_target() {
  local name=$1 seeds=()
  mkdir -p "$corpus/$name"
  [ -d "$build/seeds/$name" ] && seeds=("$build/seeds/$name")
  # -timeout: an input that takes 10 s is a hang, and a finding.
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$corpus/$name" "${seeds[@]}" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.rc"
}

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $parallel at a time"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  (set +e; run_target "$name") &
done
wait
failed=()
for name in "${targets[@]}"; do
  if [ "$(cat "$logs/$name.rc" 2>/dev/null)" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
    cov=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -1)
    echo "fuzz: $name: ${runs:-?} runs, $cov, corpus $(ls "$corpus/$name" | wc -l) inputs"
  else
    failed+=("$name")
    echo "fuzz: $name: FINDING (log $logs/$name.log)" >&2
    grep -E -A12 'FINDING|ERROR: |runtime error|SUMMARY' "$logs/$name.log" | cut -c1-300 | head -40 >&2
    ls "$findings/$name-"* 2>/dev/null | sed 's/^/fuzz:   input: /' >&2
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: findings in: ${failed[*]}" >&2; exit 1; }
