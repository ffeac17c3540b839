"""The operators in Blender beyond the tool's answers: edit mode, undo,
modifiers, separating into objects, hidden faces, and what the panel shows."""

import os
import sys
import types

import bmesh
import bpy
import numpy as np
import pytest

from conftest import export_obj, mesh_object, selected, tool_check
from test_against_tool import cube, cube_and_loose_triangle, shift, two_cubes


def three_bodies():
    """Two cubes apart and a loose triangle: bodies of 12, 12 and 1."""
    v, p = two_cubes()
    return v + [(6, 0, 0), (7, 0, 0), (6, 1, 0)], p + [(16, 17, 18)]


def edit_selection(obj):
    """Selected face indices as edit mode holds them."""
    edit = bmesh.from_edit_mesh(obj.data)
    return [f.index for f in edit.faces if f.select]


@pytest.fixture
def undo(scene):
    """Background mode starts without an undo system: the first push makes it."""
    bpy.ops.ed.undo_push(message="start of test")
    return scene


def test_edit_mode_sees_and_selects_the_edit_meshs_faces(scene, addon):
    obj = mesh_object("edit", *three_bodies())
    bpy.ops.object.mode_set(mode="EDIT")
    # An edit not yet written back to obj.data: the loose triangle removed.
    edit = bmesh.from_edit_mesh(obj.data)
    edit.faces.ensure_lookup_table()
    bmesh.ops.delete(edit, geom=[edit.faces[12]], context="FACES_ONLY")
    bmesh.update_edit_mesh(obj.data)
    bpy.context.tool_settings.mesh_select_mode = (True, False, False)

    assert bpy.ops.stlgeoutils.select_body(body=2) == {"FINISHED"}
    assert obj.mode == "EDIT"
    # Face mode, so that edit mode does not take in faces by their corners.
    assert tuple(bpy.context.tool_settings.mesh_select_mode) == (False, False, True)
    check = addon.blender_mesh.last_check(obj)
    assert [row["triangles"] for row in check.result.table] == [12, 12]
    assert edit_selection(obj) == list(range(6, 12))
    bpy.ops.object.mode_set(mode="OBJECT")
    assert selected(obj.data.polygons) == list(range(6, 12))


def test_edit_mode_edge_selection_switches_from_face_mode(scene, addon):
    obj = mesh_object("edges", *cube_and_loose_triangle())
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.context.tool_settings.mesh_select_mode = (False, False, True)
    assert bpy.ops.stlgeoutils.select_open_edges() == {"FINISHED"}
    assert tuple(bpy.context.tool_settings.mesh_select_mode) == (False, True, False)
    edit = bmesh.from_edit_mesh(obj.data)
    assert sorted(tuple(sorted(v.index for v in e.verts)) for e in edit.edges if e.select) == [
        (8, 9), (8, 10), (9, 10)]


@pytest.mark.parametrize("mode", ["OBJECT", "EDIT"])
def test_a_selection_is_undone_and_redone(undo, addon, mode):
    obj = mesh_object("undo", *three_bodies())
    obj.data.polygons.foreach_set("select", np.zeros(len(obj.data.polygons), dtype=bool))
    if mode == "EDIT":
        bpy.ops.object.mode_set(mode="EDIT")
        bpy.ops.mesh.select_all(action="DESELECT")
    bpy.ops.ed.undo_push(message="nothing selected")

    def now():
        # Undo in object mode reloads the data: the object anew by its name.
        current = bpy.data.objects["undo"]
        assert current.mode == mode
        return edit_selection(current) if mode == "EDIT" else selected(current.data.polygons)

    # undo=True: the undo step that a click in the panel would push.
    assert bpy.ops.stlgeoutils.select_outside_largest("EXEC_DEFAULT", True) == {"FINISHED"}
    assert now() == list(range(6, 13))
    assert bpy.ops.ed.undo() == {"FINISHED"}
    assert now() == []
    assert bpy.ops.ed.redo() == {"FINISHED"}
    assert now() == list(range(6, 13))


def test_separating_is_undone(undo, addon):
    mesh_object("parts", *three_bodies())
    bpy.ops.ed.undo_push(message="one object")
    assert bpy.ops.stlgeoutils.separate_bodies("EXEC_DEFAULT", True) == {"FINISHED"}
    assert len(bpy.data.objects) == 3
    assert bpy.ops.ed.undo() == {"FINISHED"}
    assert [o.name for o in bpy.data.objects] == ["parts"]
    assert len(bpy.data.objects["parts"].data.polygons) == 13


def test_separating_makes_an_object_per_body_as_split_writes_a_file_per_body(scene, addon, tmp_path):
    obj = mesh_object("parts", *three_bodies())
    obj.location = (1, 2, 3)
    material = bpy.data.materials.new("red")
    obj.data.materials.append(material)
    obj.data.uv_layers.new(name="uv")
    obj.modifiers.new("bevel", "BEVEL")
    obj.data.polygons[7].use_smooth = True

    path = tmp_path / "parts.obj"
    export_obj(obj, path)
    tool = tool_check(path)
    assert bpy.ops.stlgeoutils.separate_bodies() == {"FINISHED"}

    parts = sorted(bpy.data.objects, key=lambda o: o.name)
    assert [o.name for o in parts] == ["parts", "parts.body-002", "parts.body-003"]
    assert [len(o.data.polygons) for o in parts] == [6, 6, 1]
    assert [row["triangles"] for row in tool["body_list"]] == [12, 12, 1]
    for part in parts:
        assert tuple(part.location) == (1, 2, 3)
        assert [m.name for m in part.modifiers] == ["bevel"]
        assert list(part.data.materials) == [material]
        assert [layer.name for layer in part.data.uv_layers] == ["uv"]
        part_check = addon.blender_mesh.check_object(bpy.context, part)
        assert len(part_check.result.table) == 1
    # The second cube, in its own vertices, with its own face flags.
    second = parts[1].data
    assert sorted(tuple(v.co) for v in second.vertices) == sorted(
        tuple(map(float, v)) for v in cube(x=3)[0])
    assert [p.use_smooth for p in second.polygons] == [False, True, False, False, False, False]


def test_separating_keeps_every_face_a_repeated_one_too(scene, addon):
    # The loose triangle given twice: the table counts it once, and its body
    # keeps both faces, as the mesh had them.
    vertices, polygons = three_bodies()
    obj = mesh_object("repeats", vertices, polygons + [(18, 17, 16)])
    assert [row["triangles"] for row in addon.blender_mesh.check_object(bpy.context, obj).result.table] == [12, 12, 1]
    assert bpy.ops.stlgeoutils.separate_bodies() == {"FINISHED"}
    parts = sorted(bpy.data.objects, key=lambda o: o.name)
    assert [len(o.data.polygons) for o in parts] == [6, 6, 2]
    assert [tuple(p.vertices) for p in parts[2].data.polygons] == [(0, 1, 2), (2, 1, 0)]


def test_separating_a_single_body_does_nothing(scene, addon):
    mesh_object("one", *cube())
    assert bpy.ops.stlgeoutils.separate_bodies() == {"CANCELLED"}
    assert len(bpy.data.objects) == 1


def test_modifiers_applied_or_not(scene, addon, tmp_path):
    # An array of two cubes apart: one body as stored, two with the modifier.
    obj = mesh_object("array", *cube())
    array = obj.modifiers.new("array", "ARRAY")
    array.count = 2
    array.relative_offset_displace = (2, 0, 0)

    scene.stlgeoutils_modifiers = False
    assert bpy.ops.stlgeoutils.check() == {"FINISHED"}
    assert len(addon.blender_mesh.last_check(obj).result.table) == 1
    scene.stlgeoutils_modifiers = True
    assert bpy.ops.stlgeoutils.check() == {"FINISHED"}
    check = addon.blender_mesh.last_check(obj)
    assert check.modifiers
    assert [row["triangles"] for row in check.result.table] == [12, 12]

    path = tmp_path / "array.obj"
    bpy.ops.wm.obj_export(filepath=str(path), export_selected_objects=True, apply_modifiers=True,
                          export_uv=False, export_normals=False, export_materials=False,
                          forward_axis="Y", up_axis="Z")
    assert [row["triangles"] for row in tool_check(path)["body_list"]] == [12, 12]
    # Selecting acts on the stored mesh: its one body.
    assert bpy.ops.stlgeoutils.select_outside_largest() == {"FINISHED"}
    assert selected(obj.data.polygons) == []


def test_hidden_faces_are_not_selected(scene, addon):
    obj = mesh_object("hidden", *three_bodies())
    obj.data.polygons[8].hide = True
    assert bpy.ops.stlgeoutils.select_body(body=2) == {"FINISHED"}
    assert selected(obj.data.polygons) == [6, 7, 9, 10, 11]


def test_a_body_past_the_table_is_refused(scene, addon):
    mesh_object("two", *two_cubes())
    with pytest.raises(RuntimeError, match="has 2 bodies, not 3"):
        bpy.ops.stlgeoutils.select_body(body=3)


def test_operators_need_a_mesh(scene, addon):
    bpy.ops.object.empty_add()
    assert not bpy.ops.stlgeoutils.check.poll()
    assert not bpy.ops.stlgeoutils.select_body.poll()


class Layout:
    """Records what a panel draws: the texts of labels and operator buttons."""

    def __init__(self, texts):
        self.texts = texts
        self.enabled = True

    def _child(self, *args, **kwargs):
        return Layout(self.texts)

    row = column = box = grid_flow = _child

    def label(self, text="", icon="NONE"):
        self.texts.append(text)

    def operator(self, idname, text="", icon="NONE"):
        self.texts.append(text or idname)
        return types.SimpleNamespace()

    def prop(self, *args, **kwargs):
        pass


def panel_texts(addon, width=None):
    """What the panel draws, in a sidebar `width` pixels wide (None: no
    region, as in background mode, which draws the narrow layout)."""
    texts = []
    panel_class = addon.panel.STLGEOUTILS_PT_bodies
    fake = types.SimpleNamespace(layout=Layout(texts))
    fake._draw_table = lambda *args, **kwargs: panel_class._draw_table(fake, *args, **kwargs)
    fake._draw_body = lambda *args, **kwargs: panel_class._draw_body(fake, *args, **kwargs)
    context = bpy.context
    if width is not None:
        context = types.SimpleNamespace(region=types.SimpleNamespace(width=width), active_object=bpy.context.active_object,
                                        scene=bpy.context.scene, preferences=bpy.context.preferences)
    panel_class.draw(fake, context)
    return texts


WIDE_HEADS = ["#", "Triangles", "First", "Shape", "Volume", "Area", "Open", "Non-man."]


def test_the_panel_shows_a_row_per_body(scene, addon):
    obj = mesh_object("rows", *three_bodies())
    assert "Not checked yet" in panel_texts(addon)
    bpy.ops.stlgeoutils.check()
    texts = panel_texts(addon, width=600)
    assert "Not single: 3 bodies" in texts
    assert "25 triangles, largest 12" in texts
    assert "Open edges 3" in texts and "Non-manifold edges 0" in texts
    assert "No modifiers applied" in texts
    heads = texts.index("#")
    assert texts[heads:heads + 8] == WIDE_HEADS
    assert texts[heads + 8:heads + 8 + 3 * 8] == ["1", "12", "1", "closed", "1", "6", "0", "0",
                                                  "2", "12", "13", "closed", "1", "6", "0", "0",
                                                  "3", "1", "25", "open", "-", "0.5", "3", "0"]
    # A change of the mesh since is told.
    obj.data.vertices.add(1)
    assert "Changed since: check again" in panel_texts(addon)


def test_a_narrow_panel_shows_the_rest_of_the_selected_bodys_row(scene, addon):
    mesh_object("rows", *three_bodies())
    bpy.ops.stlgeoutils.check()
    texts = panel_texts(addon, width=230)
    heads = texts.index("#")
    assert texts[heads:heads + 3 + 3 * 3] == ["#", "Triangles", "Shape",
                                              "1", "12", "closed", "2", "12", "closed", "3", "1", "open"]
    assert texts[heads + 12:heads + 16] == ["Body 1: first triangle 1", "Volume 1, area 6",
                                            "Open edges 0", "Non-manifold edges 0"]
    bpy.ops.stlgeoutils.select_body(body=3)
    texts = panel_texts(addon, width=230)
    assert texts[heads + 12:heads + 16] == ["Body 3: first triangle 25", "Open, area 0.5",
                                            "Open edges 3", "Non-manifold edges 0"]


@pytest.mark.parametrize("width,heads", [(600, WIDE_HEADS), (230, ["#", "Triangles", "Shape"])])
def test_the_panel_shows_orientation_and_kind_when_the_table_has_them(scene, addon, width, heads):
    mesh_object("columns", *two_cubes())
    bpy.ops.stlgeoutils.check()
    texts = panel_texts(addon, width)
    assert "Orientation" not in texts and "Kind" not in texts
    check = addon.blender_mesh.last_check(bpy.context.active_object)
    check.result.table = [dict(row, orientation="outward", kind="solid") for row in check.result.table]
    texts = panel_texts(addon, width)
    at = texts.index("#")
    n = len(heads)
    assert texts[at:at + n + 2] == heads + ["Orientation", "Kind"]
    first_row = texts[at + n + 2:at + 2 * (n + 2)]
    assert first_row[0] == "1" and first_row[-2:] == ["outward", "solid"]


def test_without_the_module_the_panel_says_so_and_the_preferences_find_it(scene, addon, monkeypatch):
    # Blender's Python found the module through PYTHONPATH (ctest's); without
    # that entry it is the preferences' directory that finds it.
    directory = os.environ["PYTHONPATH"]
    monkeypatch.setattr(sys, "path", [p for p in sys.path if p != directory])
    for name in [n for n in sys.modules if n == "stlgeoutils" or n.startswith("stlgeoutils.")]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setattr(addon.blender_mesh, "_module", None)
    monkeypatch.setattr(addon.blender_mesh, "_module_error", None)
    mesh_object("cube", *cube())

    assert panel_texts(addon)[0] == "stlgeoutils module not found"
    with pytest.raises(RuntimeError, match="the stlgeoutils module is not installed"):
        bpy.ops.stlgeoutils.check()
    preferences = bpy.context.preferences.addons[addon.__name__].preferences
    preferences.module_directory = directory
    assert bpy.ops.stlgeoutils.check() == {"FINISHED"}
    assert "Single body" in panel_texts(addon)
