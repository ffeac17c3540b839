#!/usr/bin/env bash
# The reliability step: the concurrent-calls test and the tool's -j path
# under ThreadSanitizer, a fuzz run of every target (FUZZ_SECONDS each,
# default 60), a soak of SOAK_CALLS calls (default 30000) that prints its
# resident-memory figures, and a valgrind memcheck run of a small subset.
# The ctest runs of scripts/test.sh already cover the rest of
# tests/reliability (release and ASan). Each piece is bounded so that the
# whole step fits a 2-core CI.
# Installs the test group of Debian packages first (scripts/setup.sh test);
# JOBS sets the parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=${JOBS:-$(nproc)}
step() { echo "== reliability: $*"; }

step "concurrent calls under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target rel_concurrent_test stlgeoutils rel_tool_faults_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/tests/reliability/rel_concurrent_test

# The tool built with ThreadSanitizer, run by the test (which passes
# TSAN_OPTIONS on): -j checks on worker processes, forked while the tool
# has one thread (a thread at a fork shows as a report), and --verbose's
# debug listener thread beside the checks in the tool itself. A race ends
# the tool with a report on stderr and exit status 66, which the test's
# comparison of -j 8 with -j 1 catches. The workers' crashes, hangs and
# memory limits are tools_batch_test's, in the release and ASan runs of
# scripts/test.sh.
step "the tool's -j path under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/tests/reliability/rel_tool_faults_test \
  --gtest_filter='ToolFaults.ManyJobsGiveTheOutputOfOne'

step "fuzzing, ${FUZZ_SECONDS:-60} s per target"
bash scripts/fuzz.sh

step "soak"
cmake --preset release -DQSTLGEO_BUILD_TESTS=ON >/dev/null
cmake --build --preset release -j "$jobs" --target rel_soak_test rel_concurrent_test rel_adversarial_test
QSTLGEO_SOAK_CALLS=${SOAK_CALLS:-30000} build/release/tests/reliability/rel_soak_test \
  --gtest_brief=1

step "valgrind memcheck"
memcheck=(valgrind -q --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect,possible
          --show-leak-kinds=definite,indirect,possible)
rel=build/release/tests/reliability
QSTLGEO_SOAK_CALLS=150 "${memcheck[@]}" "$rel/rel_soak_test" --gtest_brief=1
"${memcheck[@]}" "$rel/rel_concurrent_test" --gtest_brief=1
"${memcheck[@]}" "$rel/rel_adversarial_test" --gtest_brief=1 \
  --gtest_filter='CountLimitTest.*:*Star1000Sharing*:*OfNaNAndInfinities*:*AndALooseTriangle:*TwoGridsOn*'
step "passed"
