"""The add-on installed from its zip into a scratch user directory of
Blender, in background mode, and what the tests compare it with: the tool's
own answers on the same file.

ctest sets STLGEOUTILS_BLENDER_ZIP, STLGEOUTILS_TOOL, STLGEOUTILS_SOURCE_DIR
and BLENDER_USER_SCRIPTS (blender/tests/CMakeLists.txt)."""

import json
import os
import pathlib
import shutil
import struct
import subprocess

import addon_utils
import bpy
import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ["STLGEOUTILS_SOURCE_DIR"])
TOOL = os.environ["STLGEOUTILS_TOOL"]
ZIP = os.environ["STLGEOUTILS_BLENDER_ZIP"]
EXAMPLES = SOURCE_DIR / "examples"
ADDON = "stlgeoutils_blender"


@pytest.fixture(scope="session")
def addon():
    """The add-on as a user installs it: the zip through the preferences'
    install operator, then enabled."""
    user = pathlib.Path(bpy.utils.user_resource("SCRIPTS"))
    assert user == pathlib.Path(os.environ["BLENDER_USER_SCRIPTS"]), "not the scratch user directory"
    shutil.rmtree(user, ignore_errors=True)
    (user / "addons").mkdir(parents=True)
    assert bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True) == {"FINISHED"}
    addon_utils.modules_refresh()
    module = addon_utils.enable(ADDON, default_set=True, handle_error=None)
    assert module is not None, "the add-on did not enable"
    assert pathlib.Path(module.__file__).is_relative_to(user / "addons" / ADDON)
    yield module
    addon_utils.disable(ADDON, default_set=True)


@pytest.fixture
def scene(addon):
    """An empty scene in object mode, with nothing selected."""
    if bpy.context.object is not None and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    bpy.context.scene.stlgeoutils_modifiers = False
    return bpy.context.scene


def mesh_object(name, vertices, polygons):
    """A mesh object of the polygons, linked to the scene and active."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([tuple(map(float, v)) for v in vertices], [], [tuple(p) for p in polygons])
    mesh.update(calc_edges=True)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    return obj


def selected(collection):
    """Indices of the selected elements (in object mode)."""
    mask = np.empty(len(collection), dtype=bool)
    collection.foreach_get("select", mask)
    return np.flatnonzero(mask).tolist()


def export_obj(obj, path):
    """The mesh as stored, polygons as they are, coordinates unchanged."""
    for other in bpy.context.scene.objects:
        other.select_set(other == obj)
    result = bpy.ops.wm.obj_export(
        filepath=str(path), export_selected_objects=True, apply_modifiers=False,
        export_uv=False, export_normals=False, export_materials=False,
        export_triangulated_mesh=False, forward_axis="Y", up_axis="Z", global_scale=1.0)
    assert result == {"FINISHED"}


def tool_check(path):
    """The tool's `check --bodies --json` of a file: its one object."""
    run = subprocess.run([TOOL, "check", "--bodies", "--json", str(path)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    return json.loads(run.stdout.splitlines()[0])


def _stl_triangles(path):
    data = pathlib.Path(path).read_bytes()
    (count,) = struct.unpack_from("<I", data, 80)
    facets = np.frombuffer(data, dtype=np.dtype([("n", "<f4", 3), ("v", "<f4", (3, 3)), ("a", "<u2")]),
                           count=count, offset=84)
    return facets["v"]


def _key(triangle):
    """A triangle by its corners' float32 positions, in any order."""
    corners = np.asarray(triangle, dtype=np.float32).reshape(3, 3)
    return tuple(sorted(tuple(c) for c in corners.tolist()))


def tool_labels(path, tmp_path, triangles):
    """The body (0 = the largest) that the tool's `split` puts each of the
    triangles (their corners' positions) in, found by position in the files
    it writes."""
    out = tmp_path / "split"
    run = subprocess.run([TOOL, "split", "--json", "--force", "-o", str(out), str(path)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    where = {}
    for line in run.stdout.splitlines():
        written = json.loads(line)
        for triangle in _stl_triangles(written["path"]):
            where.setdefault(_key(triangle), written["rank"] - 1)
    return np.array([where[_key(t)] for t in triangles], dtype=np.int32)


def edges_by_loop(triangles):
    """Which vertex pairs have one triangle and which three or more, counted
    one triangle at a time (the distinct ones): the rule written out plainly,
    to hold the add-on's selections to."""
    seen, on = set(), {}
    for t in triangles:
        key = tuple(sorted(int(v) for v in t))
        if key in seen:
            continue
        seen.add(key)
        a, b, c = key
        for edge in {(a, b), (b, c), (a, c)}:
            on[edge] = on.get(edge, 0) + 1
    return ({e for e, n in on.items() if n == 1}, {e for e, n in on.items() if n >= 3})


def fan(polygons):
    """The polygons as the readers' fans, with the polygon of each triangle."""
    triangles, owner = [], []
    for p, polygon in enumerate(polygons):
        for k in range(1, len(polygon) - 1):
            triangles.append((polygon[0], polygon[k], polygon[k + 1]))
            owner.append(p)
    return triangles, owner
