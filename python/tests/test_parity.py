"""The module and `stlgeoutils check --json --bodies` agree on the example
meshes, on one mesh in every format, and on the test table written as binary
STL files: read() gives a Mesh(vertices, faces) for every format, and
bodies(*mesh) is the tool's answer for the file."""

import json
import subprocess

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES, FORMAT_FILES, MESHES, TOOL, tool_env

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
    assert isinstance(mesh, stlgeoutils.Mesh)
    assert mesh.vertices.dtype == np.float64 and mesh.vertices.ndim == 2 and mesh.vertices.shape[1] == 3
    assert mesh.faces.dtype == np.int32 and mesh.faces.ndim == 2 and mesh.faces.shape[1] == 3
    single = stlgeoutils.is_single_body_indexed(mesh.faces)
    labels, table = stlgeoutils.bodies(mesh.vertices, mesh.faces)
    distinct = sum(body["triangles"] for body in table)
    return table, {
        "triangles": len(labels),
        "distinct_triangles": distinct,
        "single_body": single,
        "bodies": len(table),
        "largest_body": table[0]["triangles"],
        "unreached": distinct - table[labels[0]]["triangles"],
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
        with pytest.raises(stlgeoutils.MeshFormatError) as raised:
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
        assert stlgeoutils.write_report(mesh.triangles(), tmp_path / "report.stl") == merged["unreached"]
    # read() gives all objects as one mesh, each object's vertices after the
    # last's; merged, the whole file's corners are welded at once.
    whole = stlgeoutils.read(path, merge_positions=merge)
    meshes = [mesh for _, mesh in objects]
    assert np.array_equal(whole.triangles(), np.concatenate([m.triangles() for m in meshes]))
    if merge:
        return
    offsets = np.cumsum([0] + [len(v) for v, _ in meshes])
    assert np.array_equal(whole.vertices, np.concatenate([v for v, _ in meshes]))
    assert np.array_equal(whole.faces, np.concatenate([f + k for (_, f), k in zip(meshes, offsets)]))


FORMATS = sorted(p.name for p in FORMAT_FILES.iterdir())


@pytest.mark.parametrize("merge", [False, True], ids=["as read", "merged"])
@pytest.mark.parametrize("name", FORMATS)
def test_every_format(name, merge):
    # Two cubes face to face, with vertices of their own, and one apart:
    # three bodies by index, two by position. The tool's rule for the
    # format decides which, and bodies(*mesh) must follow it.
    path = FORMAT_FILES / name
    options = ["--merge-positions"] if merge else []
    lines = [json.loads(line) for line in run_check(path, *options).stdout.splitlines()]
    objects = stlgeoutils.read_objects(path, merge_positions=merge)
    assert [label for label, _ in objects] == [str(tool.get("object", "")) for tool in lines]
    for (_, mesh), tool in zip(objects, lines):
        table, mine, _ = module_figures(path, merge, mesh)
        assert mine == {key: tool[key] for key in mine}
        assert_same_table(table, tool["body_list"])
    by_position = name.endswith(".stl") or merge
    assert sum(tool["bodies"] for tool in lines) == (2 if by_position else 3)
    if by_position:
        # The weld's vertices: distinct snapped positions in the order of
        # their first corner, and the soup they make answers as they do.
        mesh = stlgeoutils.read(path, merge_positions=merge)
        assert len(np.unique(mesh.vertices, axis=0)) == len(mesh.vertices)
        first = np.unique(mesh.faces.reshape(-1), return_index=True)[1]
        assert np.array_equal(mesh.faces.reshape(-1)[np.sort(first)], np.arange(len(mesh.vertices)))
        labels, table = stlgeoutils.bodies(*mesh)
        soup_labels, soup_table = stlgeoutils.bodies(mesh.triangles())
        assert np.array_equal(labels, soup_labels) and table == soup_table


def test_stl_vertices_are_the_weld_s(tmp_path):
    # -0.0 and 5e-10 are the node of 0.0 (the snap), a NaN is a node of its
    # own bit pattern; the vertex is the snapped position, which the figures
    # of the soup are made of too.
    nan = np.frombuffer(np.uint64(0x7FF8000000000001).tobytes(), dtype=np.float64)[0]
    soup = np.array(
        [
            [[-0.0, 0, 0], [1, 0, 0], [0, 1, 0]],
            [[5e-10, 0, 0], [1, 0, 0], [0, 0, 1]],
            [[nan, 0, 0], [1, 0, 0], [0, 1, 0]],
        ]
    )
    path = tmp_path / "snapped.stl"
    write_binary_stl(path, soup)  # float32 on file: 5e-10 stays below the snap
    mesh = stlgeoutils.read(path)
    assert mesh.faces.tolist() == [[0, 1, 2], [0, 1, 3], [4, 1, 2]]
    assert np.signbit(mesh.vertices[0, 0]) == False and mesh.vertices[0, 0] == 0.0
    assert np.isnan(mesh.vertices[4, 0])
    tool = check_json(path)
    # The figures of a NaN corner are NaN, which the tool's JSON prints as
    # null: the counts are compared.
    _, mine, _ = module_figures(path, False)
    assert mine == {key: tool[key] for key in mine}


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
