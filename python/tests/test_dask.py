"""The Dask recipe of docs/dask.md, as it stands there, on a LocalCluster of
processes on loopback: a directory checked as shards gives the rows of
`stlgeoutils check --json DIR`; the shard of a file that crashes the native
code is retried in isolation, the file ends as a "crashed" row, and no
finished row is lost."""

import json
import re
import shutil
import subprocess

import pytest

from conftest import EXAMPLES, FORMAT_FILES, SOURCE_DIR, TOOL, tool_env, with_crash_shim

pytest.importorskip("dask", reason="Debian's python3-dask (scripts/setup.sh test)")
pytest.importorskip("distributed", reason="Debian's python3-distributed (scripts/setup.sh test)")


def recipe():
    """The namespace of the recipe's code blocks."""
    text = (SOURCE_DIR / "docs" / "dask.md").read_text()
    code = re.findall(r"^```python\n(.*?)^```\n", text, re.S | re.M)
    namespace = {}
    exec(compile(code[0], "docs/dask.md", "exec"), namespace)
    return namespace, code[1]


def timeless(line):
    row = json.loads(line)
    row.pop("seconds", None)
    return row


def test_recipe_gives_the_tool_s_rows(tmp_path, monkeypatch):
    dataset = tmp_path / "dataset"
    (dataset / "sub").mkdir(parents=True)
    # 40 files: every format, the examples (a broken one among them), and a
    # file that the test-only shim makes crash, in a shard of its own and
    # sorted into the middle.
    good = [p for p in sorted(EXAMPLES.iterdir()) if p.suffix != ".cpp"] + sorted(FORMAT_FILES.iterdir())
    for copy in range(2):
        for k, path in enumerate(good):
            shutil.copy(path, (dataset / "sub" if k % 3 == 0 else dataset) / f"{copy}-{path.name}")
    shutil.copy(EXAMPLES / "cube.stl", dataset / "1-crash-me.stl")
    namespace, cluster_block = recipe()
    paths = namespace["mesh_files"](dataset)
    assert len(paths) == 2 * len(good) + 1

    # The tool, without the shim, walks the directory itself.
    tool = subprocess.run([str(TOOL), "check", "--json", str(dataset)], capture_output=True, text=True, env=tool_env())
    assert tool.returncode == 2, tool.stderr
    expected = tool.stdout.splitlines()
    # One line per object of a 3MF, AMF or glTF file.
    assert list(dict.fromkeys(json.loads(line)["path"] for line in expected)) == paths

    # The cluster's workers start with the shim in their environment.
    for key, value in with_crash_shim(dict(tool_env())).items():
        monkeypatch.setenv(key, value)
    out = tmp_path / "rows.jsonl"
    small = cluster_block.replace("n_workers=4", "n_workers=2").replace(
        'check_with_dask(client, mesh_files("dataset"), "rows.jsonl")',
        f"retried = check_with_dask(client, mesh_files({str(dataset)!r}), {str(out)!r}, files_per_task=6)",
    )
    assert small != cluster_block
    exec(compile(small, "docs/dask.md", "exec"), namespace)
    crash = paths.index(str(dataset / "1-crash-me.stl"))
    # The crash's shard, and maybe one that was handed to its worker too.
    assert crash // 6 in namespace["retried"] and len(namespace["retried"]) <= 3

    lines = out.read_text().splitlines()
    assert len(lines) == len(expected)
    crash = [json.loads(line)["path"] for line in expected].index(paths[crash])
    assert json.loads(lines[crash]) == {
        "path": str(dataset / "1-crash-me.stl"),
        "error": "the check crashed (signal 11, Segmentation fault)",
        "class": "crashed",
    }
    del lines[crash], expected[crash]
    assert [timeless(line) for line in lines] == [timeless(line) for line in expected]
    for line, tool_line in zip(lines, expected):
        if '"seconds"' not in line:
            assert line == tool_line
