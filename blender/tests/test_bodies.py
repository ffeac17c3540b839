"""The add-on's array side (stlgeoutils_blender/bodies.py) under the system
interpreter, against the module: the fan is the readers' fan, and the edges
the add-on selects are exactly those the table counts."""

import importlib.util
import json
import os
import pathlib

import numpy as np
import pytest

import stlgeoutils

HERE = pathlib.Path(__file__).resolve().parent
_source = importlib.util.spec_from_file_location("addon_bodies", HERE.parent / "stlgeoutils_blender" / "bodies.py")
bodies = importlib.util.module_from_spec(_source)
_source.loader.exec_module(bodies)


def _indexed_table():
    path = os.environ.get("STLGEOUTILS_TEST_MESHES")
    if not path:
        return []
    with open(path) as f:
        table = json.load(f)
    cases = []
    for mesh in table["indexed"]:
        raw = np.array(mesh["indices"], dtype=np.int64).reshape(-1, 3)
        # Any int32 is a node to the library; a Blender mesh has dense indices.
        _, dense = np.unique(raw, return_inverse=True)
        cases.append(pytest.param(dense.reshape(-1, 3).astype(np.int32), id=mesh["name"]))
    return cases


def _random_soups():
    """Triangles over a few vertices: repeats, repeated corners, fins and
    books everywhere."""
    rng = np.random.default_rng(24)
    cases = []
    for n, v in [(5, 4), (40, 6), (200, 12), (2000, 30), (3000, 400)]:
        cases.append(pytest.param(rng.integers(0, v, size=(n, 3)).astype(np.int32), id="random-%d-over-%d" % (n, v)))
    return cases


MESHES = [
    pytest.param(np.array([[0, 1, 2]], np.int32), id="triangle"),
    pytest.param(np.array([[0, 1, 2], [2, 1, 0], [1, 2, 0]], np.int32), id="one-triangle-three-times"),
    pytest.param(np.array([[0, 0, 1]], np.int32), id="repeated-corner"),
    pytest.param(np.array([[0, 0, 0]], np.int32), id="one-vertex-three-times"),
    pytest.param(np.array([[0, 1, 2], [0, 1, 3], [0, 1, 4]], np.int32), id="book-of-three"),
    pytest.param(np.array([[0, 1, 2], [0, 3, 4]], np.int32), id="shared-corner"),
] + _indexed_table() + _random_soups()


@pytest.mark.parametrize("faces", MESHES)
def test_edge_lookup_counts_what_the_table_counts(faces):
    vertex_count = int(faces.max()) + 1
    vertices = np.random.default_rng(1).random((vertex_count, 3))
    _, table = stlgeoutils.bodies(vertices, faces)
    open_keys, nonmanifold_keys = bodies.open_and_nonmanifold_keys(faces, vertex_count)
    assert len(open_keys) == sum(row["open_edges"] for row in table)
    assert len(nonmanifold_keys) == sum(row["nonmanifold_edges"] for row in table)
    # The same through a check of the faces as Blender's triangles, which
    # leaves out the search for repeats when the table has none.
    mesh = bodies.MeshBodies(stlgeoutils, vertices, np.arange(0, faces.size, 3), np.full(len(faces), 3),
                             faces.ravel())
    assert mesh.faces.tolist() == faces.tolist()
    mesh_open, mesh_nonmanifold = mesh.edge_lookup()
    assert mesh_open.tolist() == open_keys.tolist()
    assert mesh_nonmanifold.tolist() == nonmanifold_keys.tolist()


def test_edge_keys_ignore_the_order_of_their_vertices():
    assert list(bodies.edge_keys([[3, 7], [7, 3]], 10)) == [37, 37]
    assert list(bodies.key_vertices([37, 44], 10)) == [3, 4, 7]


# Polygons as loop starts, loop totals and loop vertices, with the triangles
# that the tool's readers make of them.
FANS = [
    ("triangle", [0], [3], [4, 5, 6], [[4, 5, 6]]),
    ("quad", [0], [4], [0, 1, 2, 3], [[0, 1, 2], [0, 2, 3]]),
    ("pentagon-and-triangle", [0, 5], [5, 3], [9, 8, 7, 6, 5, 0, 1, 2],
     [[9, 8, 7], [9, 7, 6], [9, 6, 5], [0, 1, 2]]),
    ("loops-out-of-order", [3, 0], [4, 3], [7, 8, 9, 0, 1, 2, 3], [[0, 1, 2], [0, 2, 3], [7, 8, 9]]),
]


@pytest.mark.parametrize("name,starts,totals,loops,expected", FANS, ids=[f[0] for f in FANS])
def test_polygons_become_the_readers_fans(name, starts, totals, loops, expected):
    faces, polygon_of = bodies.fan_triangles(starts, totals, loops)
    assert faces.tolist() == expected
    assert polygon_of.tolist() == [p for p, t in enumerate(totals) for _ in range(t - 2)]


def test_the_fans_match_the_tool_on_an_obj_of_polygons(tmp_path):
    # Two quads on one edge and a pentagon apart: read back by the tool's
    # OBJ reader, the faces are those of fan_triangles.
    starts, totals = [0, 4, 8], [4, 4, 5]
    loops = [0, 1, 2, 3, 1, 4, 5, 2, 6, 7, 8, 9, 10]
    obj = tmp_path / "polygons.obj"
    lines = ["v %d 0 %d" % (i, i * i) for i in range(11)]
    lines += ["f " + " ".join(str(v + 1) for v in loops[s:s + t]) for s, t in zip(starts, totals)]
    obj.write_text("\n".join(lines) + "\n")
    _, read_faces = stlgeoutils.read(str(obj))
    faces, _ = bodies.fan_triangles(starts, totals, loops)
    assert faces.tolist() == read_faces.tolist()


def test_polygons_take_the_body_of_their_first_triangle():
    class Module:
        @staticmethod
        def bodies(vertices, faces):
            return stlgeoutils.bodies(vertices, faces)

    # A quad and a triangle on one of its edges, and a quad apart.
    starts, totals = [0, 4, 7], [4, 3, 4]
    loops = [0, 1, 2, 3, 0, 1, 4, 5, 6, 7, 8]
    mesh = bodies.MeshBodies(Module, np.zeros((9, 3)), starts, totals, loops)
    assert mesh.triangles == 5
    assert [row["triangles"] for row in mesh.table] == [3, 2]
    assert mesh.polygon_bodies.tolist() == [0, 0, 1]
    assert mesh.polygons_in(1).tolist() == [False, False, True]
    assert bodies.loops_of([2, 0], starts, totals).tolist() == [7, 8, 9, 10, 0, 1, 2, 3]


def test_a_mesh_without_faces_has_no_bodies():
    mesh = bodies.MeshBodies(stlgeoutils, np.zeros((3, 3)), [], [], [])
    assert mesh.table == [] and mesh.triangles == 0 and mesh.open_edges == 0


def test_optional_columns_appear_only_when_every_row_has_them():
    mesh = bodies.MeshBodies(stlgeoutils, np.zeros((3, 3)), [0], [3], [0, 1, 2])
    assert mesh.optional_fields() == []
    mesh.table = [dict(row, orientation="outward", kind="solid") for row in mesh.table]
    assert mesh.optional_fields() == ["orientation", "kind"]
