"""The module where users get it: under an install prefix, and from source in
a venv, offline, with the README's command."""

import os
import pathlib
import shutil
import subprocess
import sys

from conftest import SOURCE_DIR
from readme import blocks, python_section

BUILD_DIR = pathlib.Path(os.environ.get("STLGEOUTILS_BUILD_DIR", SOURCE_DIR / "build" / "release"))

CHECK = (
    "import stlgeoutils, sys; "
    f"t = stlgeoutils.read({str(SOURCE_DIR / 'examples' / 'two-cubes.stl')!r}).triangles(); "
    "print(stlgeoutils.__file__); "
    "print(stlgeoutils.is_single_body(t), len(stlgeoutils.bodies(t)[1])); "
    # A worker process finds the package where its parent did.
    f"[row] = stlgeoutils.check_files([{str(SOURCE_DIR / 'examples' / 'two-cubes.stl')!r}], jobs=1); "
    "print(row['bodies'])"
)


def clean_env(**extra):
    # Neither the build tree nor this test's own path.
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env.update(extra)
    return env


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_cmake_install(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix), "--component", "Python"])
    site = prefix / "lib" / "python3" / "dist-packages"
    built = BUILD_DIR / "python" / "stlgeoutils"
    assert [p.name for p in site.iterdir()] == ["stlgeoutils"]
    # (Byte code that a run by hand left in the build tree is no file of the package.)
    assert sorted(p.name for p in (site / "stlgeoutils").iterdir()) == sorted(
        p.name for p in built.iterdir() if p.name != "__pycache__"
    )
    out = run([sys.executable, "-c", CHECK], cwd=tmp_path, env=clean_env(PYTHONPATH=str(site)))
    assert out.splitlines() == [str(site / "stlgeoutils" / "__init__.py"), "False 2", "2"]


def copy_sources(target):
    # What a fresh clone holds: no build trees.
    ignore = shutil.ignore_patterns("build", "dist", ".git", "*.egg-info", "__pycache__", "node_modules")
    shutil.copytree(SOURCE_DIR, target, ignore=ignore)


def test_offline_source_install(tmp_path):
    source = tmp_path / "source"
    copy_sources(source)
    commands = next(text for lang, text in blocks(python_section()) if lang == "sh" and "pip install" in text)
    # The README's `python3` is Debian's, the one this test runs on.
    path = f"{pathlib.Path(sys.executable).parent}{os.pathsep}{os.environ.get('PATH', '')}"
    env = clean_env(PATH=path, JOBS=os.environ.get("JOBS", "4"), PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1")
    for command in commands.splitlines():
        run(["bash", "-c", command], cwd=source, env=env)
    python = source / ".venv" / "bin" / "python"
    out = run([str(python), "-c", CHECK], cwd=tmp_path, env=clean_env())
    installed = pathlib.Path(out.splitlines()[0]).parent
    assert installed.parent.name == "site-packages" and source / ".venv" in installed.parents
    assert {"__init__.pyi", "py.typed", "_batch.py", "_worker.py"} <= {p.name for p in installed.iterdir()}
    assert len(list(installed.glob("_native.*.so"))) == 1
    assert out.splitlines()[1:] == ["False 2", "2"]
