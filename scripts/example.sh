#!/usr/bin/env bash
# Builds the library and checks the bundled example meshes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}" >/dev/null
build/release/check_example
