"""Runs pytest inside Blender: blender -b --python run_pytest.py -- PYTEST ARGS.
Blender's exit status is pytest's."""

import sys

import pytest

sys.exit(pytest.main(sys.argv[sys.argv.index("--") + 1:]))
