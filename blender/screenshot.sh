#!/usr/bin/env bash
# The README's picture of the Blender add-on (docs/blender.png, or $1):
# Blender with a window on a virtual display (scripts/setup.sh screenshot),
# the module from the release build (bash scripts/example.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh screenshot
out=$(realpath -m "${1:-docs/blender.png}")
PYTHONPATH=$PWD/build/release/python xvfb-run -a -s "-screen 0 1600x1000x24" \
  blender --factory-startup --enable-event-simulate --python-use-system-env \
  --python blender/screenshot.py -- "$out"
test -s "$out"
