"""check_files: the rows of `stlgeoutils check --json`, from worker
processes, in input order; a file that crashes its worker, hangs or runs out
of memory is that file's error row, and every other row is there."""

import json
import os
import shutil
import subprocess
import sys
import time

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES, FORMAT_FILES, SANITIZED, TOOL, tool_env, with_crash_shim
from test_parity import write_binary_stl


def tool_rows(paths, *options):
    result = subprocess.run(
        [str(TOOL), "check", "--json", *options, *map(str, paths)], capture_output=True, text=True, env=tool_env()
    )
    assert result.returncode in (0, 1, 2), result.stderr
    return result.stdout.splitlines()


def timeless(line):
    # The one figure that differs from run to run.
    row = json.loads(line)
    row.pop("seconds", None)
    return row


def good_files():
    return [EXAMPLES / n for n in sorted(os.listdir(EXAMPLES)) if n != "check_example.cpp"] + sorted(
        FORMAT_FILES.iterdir()
    )


@pytest.mark.parametrize(
    "options",
    [{}, {"bodies": True}, {"merge_positions": True}, {"bodies": True, "merge_positions": True}],
    ids=["plain", "bodies", "merged", "bodies merged"],
)
def test_rows_are_the_tool_s(options, tmp_path):
    # Every format, the examples' broken file and a missing one, twice over
    # so that three workers take them out of turn.
    paths = good_files() + [tmp_path / "missing.stl"]
    paths = paths + paths
    flags = ["--bodies"] * options.get("bodies", False) + ["--merge-positions"] * options.get("merge_positions", False)
    expected = tool_rows(paths, *flags)
    rows = list(stlgeoutils.check_files(paths, jobs=3, **options))
    # Printed as the tool prints them, they are its lines but for the time.
    assert [timeless(stlgeoutils.row_json(row)) for row in rows] == [timeless(line) for line in expected]
    # The same rows from this process.
    here = [row for path in paths for row in stlgeoutils.check_file(path, **options)]
    assert [timeless(stlgeoutils.row_json(row)) for row in here] == [timeless(line) for line in expected]
    for row, line in zip(rows, expected):
        if "seconds" not in row:
            assert stlgeoutils.row_json(row) == line


def test_paths_as_str_bytes_and_pathlike():
    cube = EXAMPLES / "cube.stl"
    rows = list(stlgeoutils.check_files([str(cube), os.fsencode(cube), cube], jobs=1))
    assert [row["path"] for row in rows] == [str(cube)] * 3
    with pytest.raises(TypeError):
        list(stlgeoutils.check_files(str(cube)))


@pytest.fixture
def crash_shim(monkeypatch):
    # The workers start with this process's environment.
    for key, value in with_crash_shim(dict(os.environ)).items():
        monkeypatch.setenv(key, value)


def test_each_failure_is_its_file_s_row(tmp_path, crash_shim):
    cube = EXAMPLES / "cube.stl"
    crash = tmp_path / "crash-me.stl"
    hang = tmp_path / "hang-me.stl"
    big = tmp_path / "big.stl"
    for path in (crash, hang):
        shutil.copy(cube, path)
    # 100,000 loose triangles: the check's tables are past 16 MB (they take
    # between 24 and 32).
    write_binary_stl(big, np.random.default_rng(1).random((100_000, 3, 3)))
    others = good_files()
    paths = others[:3] + [crash, hang] + others[3:6] + [big, crash] + others[6:]
    faults = {
        str(crash): ("crashed", "the check crashed (signal 11, Segmentation fault)"),
        str(hang): ("timeout", "the check did not end within 1 s and was stopped"),
        str(big): ("memory", "out of memory"),
    }
    if SANITIZED:
        # No memory limit under a sanitizer: the big file is checked.
        del faults[str(big)]
        paths.remove(big)
    rows = list(stlgeoutils.check_files(paths, jobs=2, timeout=1, max_memory=None if SANITIZED else 16))
    assert [(row["class"], row["error"]) for row in rows if row["path"] in faults] == [
        faults[str(p)] for p in paths if str(p) in faults
    ]
    # The workers that ended were replaced: every other file has its rows,
    # in input order, as the tool gives them.
    expected = tool_rows(others)
    assert [timeless(stlgeoutils.row_json(r)) for r in rows if r["path"] not in faults] == [
        timeless(line) for line in expected
    ]


@pytest.mark.skipif(SANITIZED, reason="a sanitizer's shadow memory does not fit a small address space")
def test_a_memory_limit_leaves_small_files_alone(tmp_path):
    rows = list(stlgeoutils.check_files(good_files(), jobs=2, max_memory=16))
    assert [timeless(stlgeoutils.row_json(r)) for r in rows] == [timeless(line) for line in tool_rows(good_files())]


def test_leaving_early_stops_the_workers(crash_shim, tmp_path):
    hang = tmp_path / "hang-me.stl"
    shutil.copy(EXAMPLES / "cube.stl", hang)
    run = stlgeoutils.check_files([EXAMPLES / "cube.stl", hang, hang, hang], jobs=4)
    assert next(run)["path"] == str(EXAMPLES / "cube.stl")
    children = {int(p) for p in os.listdir("/proc") if p.isdigit() and parent_of(int(p)) == os.getpid()}
    assert len(children) >= 3
    run.close()
    assert not any(os.path.exists(f"/proc/{pid}") and parent_of(pid) == os.getpid() for pid in children)


def test_workers_end_with_a_parent_killed_outright(crash_shim, tmp_path):
    # A parent killed with SIGKILL runs no clean-up: its workers, the one
    # that hangs too, must still go with it.
    hang = tmp_path / "hang-me.stl"
    shutil.copy(EXAMPLES / "cube.stl", hang)
    script = (
        "import os, sys, stlgeoutils\n"
        "run = stlgeoutils.check_files([sys.argv[1]] * 3, jobs=3)\n"
        "print(os.getpid(), flush=True)\n"
        "next(run)\n"
    )
    parent = subprocess.Popen([sys.executable, "-c", script, str(hang)], stdout=subprocess.PIPE, text=True)
    pid = int(parent.stdout.readline())
    deadline = time.monotonic() + 10
    while len(children_of(pid)) < 3 and time.monotonic() < deadline:
        time.sleep(0.01)
    workers = children_of(pid)
    assert len(workers) == 3
    parent.kill()
    parent.wait()
    while any(os.path.exists(f"/proc/{w}/stat") and state_of(w) != "Z" for w in workers) and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not [w for w in workers if os.path.exists(f"/proc/{w}/stat") and state_of(w) != "Z"]


def children_of(pid):
    return {int(p) for p in os.listdir("/proc") if p.isdigit() and parent_of(int(p)) == pid}


def state_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


@pytest.mark.parametrize(
    "options,message",
    [
        ({"jobs": 0}, "jobs: 0, at least 1"),
        ({"timeout": 0}, "timeout: 0, a number of seconds above 0"),
        ({"max_memory": 0.5}, "max_memory: 0.5, a whole number of MB"),
    ],
)
def test_bad_options(options, message):
    with pytest.raises(ValueError, match=message):
        next(stlgeoutils.check_files([EXAMPLES / "cube.stl"], **options))
