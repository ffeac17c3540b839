"""The add-on in Blender against the tool on the same file: the panel's table
equals `check --bodies --json`, and each selection is the faces (or edges)
that the tool puts there. Generated meshes go out through Blender's OBJ
exporter (polygons kept, so the tool triangulates them as the add-on does);
real STL files come in through Blender's STL importer."""

import pathlib

import bpy
import numpy as np
import pytest

from conftest import (EXAMPLES, edges_by_loop, export_obj, fan, mesh_object, selected, tool_check,
                      tool_labels)


def cube(x=0.0, y=0.0, z=0.0, size=1.0):
    vertices = [(x + size * i, y + size * j, z + size * k) for i in (0, 1) for j in (0, 1) for k in (0, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    return vertices, quads


def shift(polygons, by):
    return [tuple(v + by for v in p) for p in polygons]


def two_cubes():
    v1, q1 = cube()
    v2, q2 = cube(x=3)
    return v1 + v2, q1 + shift(q2, 8)


def cube_and_loose_triangle():
    v, q = cube()
    return v + [(3, 0, 0), (4, 0, 0), (3, 1, 0)], q + [(8, 9, 10)]


def open_box():
    v, q = cube()
    return v, q[:3] + q[4:]


def fin():
    # A quad standing on the cube's edge 0-1 (x = 0, y = 0): three faces on it.
    v, q = cube()
    return v + [(-1, -1, 0), (-1, -1, 1)], q + [(0, 1, 9, 8)]


def corner_only():
    # The second cube's corner is the first one's vertex 7 (1, 1, 1).
    v1, q1 = cube()
    v2, q2 = cube(x=1, y=1, z=1)
    remap = {i: (7 if i == 0 else 7 + i) for i in range(8)}
    return v1 + v2[1:], q1 + [tuple(remap[i] for i in p) for p in q2]


def edge_shared():
    # The second cube on the first one's edge 6-7 (x = 1, y = 1): four faces on it.
    v1, q1 = cube()
    v2, q2 = cube(x=1, y=1)
    remap = {0: 6, 1: 7}
    remap.update({i: 6 + i for i in range(2, 8)})
    return v1 + v2[2:], q1 + [tuple(remap[i] for i in p) for p in q2]


def hexagonal_prism_and_ngon():
    # N-gons: a prism with hexagonal caps, and an octagon apart (corners that
    # the OBJ file writes exactly).
    ring = [(2, 0), (1, 2), (-1, 2), (-2, 0), (-1, -2), (1, -2)]
    v = [(x, y, 0) for x, y in ring] + [(x, y, 2) for x, y in ring]
    p = [tuple(range(5, -1, -1)), tuple(range(6, 12))]
    p += [(i, (i + 1) % 6, 6 + (i + 1) % 6, 6 + i) for i in range(6)]
    octagon = [(6, 0, 0), (7, 1, 0), (7, 2, 0), (6, 3, 0), (5, 3, 0), (4, 2, 0), (4, 1, 0), (5, 0, 0)]
    return v + octagon, p + [tuple(range(12, 20))]


GENERATED = {
    "two-cubes": two_cubes,
    "cube-and-loose-triangle": cube_and_loose_triangle,
    "open-box": open_box,
    "fin": fin,
    "cubes-on-one-corner": corner_only,
    "cubes-on-one-edge": edge_shared,
    "prism-and-octagon": hexagonal_prism_and_ngon,
}


def assert_table_is_the_tools(addon_table, tool):
    assert len(addon_table) == tool["bodies"]
    for mine, theirs in zip(addon_table, tool["body_list"]):
        for field in ("triangles", "first_triangle", "open_edges", "nonmanifold_edges"):
            assert mine[field] == theirs[field], field
        assert mine["area"] == pytest.approx(theirs["area"], rel=1e-6)
        assert (mine["volume"] is None) == (theirs["volume"] is None)
        if theirs["volume"] is not None:
            assert mine["volume"] == pytest.approx(theirs["volume"], rel=1e-6, abs=1e-9)


def assert_selections_are_the_tools(addon, obj, labels_of_polygons, triangles):
    """Each body's faces, those outside the largest, the open and the
    non-manifold edges, as selected by the operators."""
    bodies = int(labels_of_polygons.max()) + 1
    for body in range(bodies):
        assert bpy.ops.stlgeoutils.select_body(body=body + 1) == {"FINISHED"}
        assert selected(obj.data.polygons) == np.flatnonzero(labels_of_polygons == body).tolist(), body
    assert bpy.ops.stlgeoutils.select_outside_largest() == {"FINISHED"}
    assert selected(obj.data.polygons) == np.flatnonzero(labels_of_polygons != 0).tolist()

    open_edges, nonmanifold_edges = edges_by_loop(triangles)
    pairs = [tuple(sorted(e.vertices)) for e in obj.data.edges]
    for operator, expected in ((bpy.ops.stlgeoutils.select_open_edges, open_edges),
                               (bpy.ops.stlgeoutils.select_nonmanifold_edges, nonmanifold_edges)):
        assert operator() == {"FINISHED"}
        assert {pairs[i] for i in selected(obj.data.edges)} == expected
        assert selected(obj.data.polygons) == []
        assert set(selected(obj.data.vertices)) == {v for e in expected for v in e}


@pytest.mark.parametrize("name", GENERATED)
def test_generated_meshes_as_the_tool_checks_their_obj(scene, addon, tmp_path, name):
    vertices, polygons = GENERATED[name]()
    obj = mesh_object(name, vertices, polygons)
    assert bpy.ops.stlgeoutils.check() == {"FINISHED"}
    check = addon.blender_mesh.last_check(obj)

    path = tmp_path / (name + ".obj")
    export_obj(obj, path)
    tool = tool_check(path)
    assert tool["triangles"] == check.result.triangles
    assert tool["open_edges"] == check.result.open_edges
    assert tool["nonmanifold_edges"] == check.result.nonmanifold_edges
    assert_table_is_the_tools(check.result.table, tool)

    triangles, owner = fan(polygons)
    positions = np.array(vertices, dtype=np.float32)
    labels = tool_labels(path, tmp_path, [positions[list(t)] for t in triangles])
    polygon_labels = np.empty(len(polygons), dtype=np.int32)
    polygon_labels[owner[::-1]] = labels[::-1]
    assert_selections_are_the_tools(addon, obj, polygon_labels, triangles)


EXPECTED_BODIES = {"two-cubes": 2, "cube-and-loose-triangle": 2, "open-box": 1, "fin": 1,
                   "cubes-on-one-corner": 2, "cubes-on-one-edge": 1, "prism-and-octagon": 2}


@pytest.mark.parametrize("name", GENERATED)
def test_generated_meshes_have_the_bodies_they_were_made_with(scene, addon, name):
    # So that the comparison above is not between two equally wrong answers.
    obj = mesh_object(name, *GENERATED[name]())
    assert len(addon.blender_mesh.check_object(bpy.context, obj).result.table) == EXPECTED_BODIES[name]


def test_loose_parts_join_at_a_corner_where_shared_edges_do_not(scene, addon):
    obj = mesh_object("corner", *corner_only())
    assert len(addon.blender_mesh.check_object(bpy.context, obj).result.table) == 2
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.mesh.separate(type="LOOSE")
    bpy.ops.object.mode_set(mode="OBJECT")
    assert len(bpy.data.objects) == 1


def _real_stl_files():
    files = [EXAMPLES / "two-cubes.stl", EXAMPLES / "cube-and-loose-triangle.stl", EXAMPLES / "cube.stl"]
    assimp = pathlib.Path("/usr/share/assimp/models/STL")
    names = ["Wuson.stl", "3DSMaxExport.STL", "sphereWithHole.stl", "Spider_binary.stl", "Spider_ascii.stl"]
    params = [pytest.param(f, id=f.name) for f in files]
    for name in names:
        marks = [] if (assimp / name).exists() else [pytest.mark.skip(reason="assimp-testmodels is not installed")]
        params.append(pytest.param(assimp / name, id=name, marks=marks))
    return params


def write_stl(path, triangles):
    """A binary STL of float32 triangles (T, 3, 3)."""
    triangles = np.asarray(triangles, dtype=np.float32).reshape(-1, 3, 3)
    facets = np.zeros(len(triangles), dtype=np.dtype([("n", "<f4", 3), ("v", "<f4", (3, 3)), ("a", "<u2")]))
    facets["v"] = triangles
    with open(path, "wb") as f:
        f.write(b"\0" * 80 + np.uint32(len(triangles)).tobytes() + facets.tobytes())


@pytest.mark.parametrize("path", _real_stl_files())
def test_real_stl_files_through_blenders_importer(scene, addon, tmp_path, path):
    assert bpy.ops.import_mesh.stl(filepath=str(path)) == {"FINISHED"}
    obj = bpy.context.active_object
    assert bpy.ops.stlgeoutils.check() == {"FINISHED"}
    check = addon.blender_mesh.last_check(obj)

    mesh = obj.data
    assert all(p.loop_total == 3 for p in mesh.polygons)
    co = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
    mesh.vertices.foreach_get("co", co)
    triangles = [tuple(p.vertices) for p in mesh.polygons]
    positions = [co.reshape(-1, 3)[list(t)] for t in triangles]
    tool = tool_check(path)
    if tool["triangles"] != len(triangles):
        # The importer's Mesh.validate() drops repeated triangles and those
        # with two corners at one position: the tool then checks the
        # triangles Blender kept, written out as they are.
        path = tmp_path / "as-imported.stl"
        write_stl(path, positions)
        tool = tool_check(path)
    assert check.result.triangles == tool["triangles"]
    assert check.result.open_edges == tool["open_edges"]
    assert check.result.nonmanifold_edges == tool["nonmanifold_edges"]
    assert_table_is_the_tools(check.result.table, tool)

    labels = tool_labels(path, tmp_path, positions)
    assert_selections_are_the_tools(addon, obj, labels, triangles)
