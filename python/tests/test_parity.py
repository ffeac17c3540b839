"""The module and `stlgeoutils check --json --bodies` agree on the example
meshes and on the test table written as binary STL files."""

import json
import subprocess

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES, MESHES, TOOL, tool_env

EXAMPLE_FILES = sorted(
    p.name for p in EXAMPLES.iterdir() if p.suffix in {".stl", ".obj", ".off", ".ply", ".3mf", ".amf", ".gltf", ".glb"}
)


def run_check(path, *options):
    return subprocess.run(
        [str(TOOL), "check", "--json", "--bodies", *options, str(path)], capture_output=True, text=True, env=tool_env()
    )


def check_json(path, *options):
    result = run_check(path, *options)
    assert result.returncode in (0, 1), result.stderr
    return json.loads(result.stdout)


def module_figures(path, merge, mesh=None):
    if mesh is None:
        mesh = stlgeoutils.read(path, merge_positions=merge)
    if isinstance(mesh, tuple):
        vertices, faces = mesh
        single = stlgeoutils.is_single_body_indexed(faces)
        labels, table = stlgeoutils.bodies(vertices, faces)
        call = "IsSingleBodyQuick"
    else:
        single = stlgeoutils.is_single_body(mesh)
        labels, table = stlgeoutils.bodies(mesh)
        call = "IsSingleBody"
    distinct = sum(body["triangles"] for body in table)
    return table, {
        "triangles": len(labels),
        "distinct_triangles": distinct,
        "single_body": single,
        "bodies": len(table),
        "largest_body": table[0]["triangles"],
        "unreached": distinct - table[labels[0]]["triangles"],
        "call": call,
        "open_edges": sum(body["open_edges"] for body in table),
        "nonmanifold_edges": sum(body["nonmanifold_edges"] for body in table),
    }, mesh


def assert_same_table(table, body_list):
    # The tool's JSON prints each double so that it reads back the same.
    assert table == body_list


@pytest.mark.parametrize("merge", [False, True], ids=["as read", "merged"])
@pytest.mark.parametrize("name", EXAMPLE_FILES)
def test_examples(name, merge, tmp_path):
    path = EXAMPLES / name
    options = ["--merge-positions"] if merge else []
    if run_check(path, *options).returncode == 2:
        # The example of a file the tool cannot read: the module raises the
        # reader's message.
        assert name.startswith("broken")
        with pytest.raises(OSError) as raised:
            stlgeoutils.read(path, merge_positions=merge)
        assert "stlgeoutils: " + str(raised.value) + "\n" == run_check(path, *options).stderr
        return
    # One line per object of the file (one for the single-mesh formats).
    lines = [json.loads(line) for line in run_check(path, *options).stdout.splitlines()]
    merged_lines = [json.loads(line) for line in run_check(path, "--merge-positions").stdout.splitlines()]
    objects = stlgeoutils.read_objects(path, merge_positions=merge)
    assert len(objects) == len(lines) == len(merged_lines)
    for (label, mesh), tool, merged in zip(objects, lines, merged_lines):
        assert label == str(tool.get("object", ""))
        table, mine, mesh = module_figures(path, merge, mesh)
        assert mine == {key: tool[key] for key in mine}
        assert_same_table(table, tool["body_list"])
        soup = mesh[0][mesh[1]] if isinstance(mesh, tuple) else mesh
        assert stlgeoutils.write_report(soup, tmp_path / "report.stl") == merged["unreached"]
    # read() gives all objects as one mesh, each object's vertices after the
    # last's.
    whole = stlgeoutils.read(path, merge_positions=merge)
    meshes = [mesh for _, mesh in objects]
    if isinstance(whole, tuple):
        offsets = np.cumsum([0] + [len(v) for v, _ in meshes])
        assert np.array_equal(whole[0], np.concatenate([v for v, _ in meshes]))
        assert np.array_equal(whole[1], np.concatenate([f + k for (_, f), k in zip(meshes, offsets)]))
    else:
        assert np.array_equal(whole, np.concatenate(meshes))


def write_binary_stl(path, triangles):
    triangles = np.asarray(triangles, dtype="<f4").reshape(-1, 9)
    records = np.zeros(len(triangles), dtype=[("normal", "<f4", 3), ("corners", "<f4", 9), ("attr", "<u2")])
    records["corners"] = triangles
    with open(path, "wb") as f:
        f.write(b"\0" * 80 + np.uint32(len(triangles)).tobytes() + records.tobytes())


@pytest.mark.parametrize(
    "mesh", [pytest.param(m, id=m["name"]) for m in MESHES["soups"] if not np.isnan(m["triangles"]).any()]
)
def test_table_as_stl_files(mesh, tmp_path):
    path = tmp_path / "mesh.stl"
    write_binary_stl(path, mesh["triangles"])
    tool = check_json(path)
    table, mine, _ = module_figures(path, False)
    assert mine == {key: tool[key] for key in mine}
    assert_same_table(table, tool["body_list"])
