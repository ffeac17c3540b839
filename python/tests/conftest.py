"""Shared fixtures: where the sources, the tool and the C++ suites' mesh table are.

ctest sets the STLGEOUTILS_* variables; run by hand, the defaults point at the
release build (PYTHONPATH=build/release/python).
"""

import json
import os
import pathlib

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("STLGEOUTILS_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_DIR = SOURCE_DIR / "build" / "release"
TOOL = pathlib.Path(os.environ.get("STLGEOUTILS_TOOL", BUILD_DIR / "tools" / "stlgeoutils"))
TEST_MESHES = pathlib.Path(
    os.environ.get("STLGEOUTILS_TEST_MESHES", BUILD_DIR / "python" / "tests" / "test_meshes.json")
)
EXAMPLES = SOURCE_DIR / "examples"
# One mesh in every format (WriteFormatFiles.cpp).
FORMAT_FILES = pathlib.Path(
    os.environ.get("STLGEOUTILS_FORMAT_FILES", BUILD_DIR / "python" / "tests" / "format-files")
)


def _load_meshes():
    with open(TEST_MESHES) as f:
        table = json.load(f)
    for mesh in table["soups"]:
        # Bit patterns, so that NaN payloads, -0.0 and 5e-10 arrive as they are.
        mesh["triangles"] = np.array(mesh.pop("bits"), dtype=np.uint64).view(np.float64).reshape(-1, 3, 3)
    for mesh in table["indexed"]:
        mesh["faces"] = np.array(mesh.pop("indices"), dtype=np.int32).reshape(-1, 3)
    return table


MESHES = _load_meshes()


def soup_cases():
    return [pytest.param(m, id=m["name"]) for m in MESHES["soups"]]


def indexed_cases():
    return [pytest.param(m, id=m["name"]) for m in MESHES["indexed"]]


# The interpreter runs with a sanitizer's runtime preloaded, whose shadow
# memory no small address-space limit leaves room for.
SANITIZED = os.environ.get("STLGEOUTILS_SANITIZED") == "1"

CRASH_SHIM = os.environ.get("STLGEOUTILS_CRASH_SHIM", str(BUILD_DIR / "tests" / "support" / "qstlgeo-crash-shim.so"))


def with_crash_shim(env):
    """`env` with the test-only crash shim preloaded (after a sanitizer's
    runtime, which must come first): opening a path that names "crash-me"
    raises SIGSEGV, one that names "hang-me" never returns."""
    preload = [p for p in (env.get("LD_PRELOAD"), CRASH_SHIM) if p]
    return {**env, "LD_PRELOAD": " ".join(preload)}


def tool_env():
    """The environment for running the tool: in a sanitizer build the
    interpreter runs with the sanitizer's runtime preloaded, and the tool,
    which has its own linked in, must not get it twice."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
