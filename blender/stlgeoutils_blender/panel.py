"""The sidebar panel: the last check of the active mesh, a row per body."""

import bpy

from . import blender_mesh

# Rows shown; the smaller bodies beyond them are counted on one line.
MAX_ROWS = 30


def _number(value):
    return "%.4g" % value


class STLGEOUTILS_PT_bodies(bpy.types.Panel):
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Bodies"
    bl_label = "Bodies by Shared Edges"

    def draw(self, context):
        layout = self.layout
        module, error = blender_mesh.load_module()
        if module is None:
            layout.label(text="stlgeoutils module not found", icon="ERROR")
            layout.label(text="Install python3-stlgeoutils, or set the")
            layout.label(text="module directory in the add-on's preferences")
            return
        obj = context.active_object
        if obj is None or obj.type != "MESH":
            layout.label(text="The active object is not a mesh", icon="INFO")
            return

        row = layout.row(align=True)
        row.operator("stlgeoutils.check", icon="VIEWZOOM")
        row.prop(context.scene, "stlgeoutils_modifiers", text="", toggle=True, icon="MODIFIER")
        check = blender_mesh.last_check(obj)
        if check is None:
            layout.label(text="Not checked yet")
            return
        result = check.result
        if check.modifiers:
            layout.label(text="Modifiers applied", icon="MODIFIER_ON")
        else:
            layout.label(text="No modifiers applied", icon="MESH_DATA")
        if check.counts != blender_mesh.topology_counts(obj):
            layout.label(text="Changed since: check again", icon="ERROR")
        if not result.table:
            layout.label(text="No faces")
            return

        bodies = len(result.table)
        box = layout.box()
        if bodies == 1:
            box.label(text="Single body", icon="CHECKMARK")
            box.label(text="%d triangles" % result.triangles)
        else:
            box.label(text="Not single: %d bodies" % bodies, icon="ERROR")
            box.label(text="%d triangles, largest %d" % (result.triangles, result.table[0]["triangles"]))
        box.label(text="Open edges %d" % result.open_edges)
        box.label(text="Non-manifold edges %d" % result.nonmanifold_edges)

        selectable = not check.modifiers
        if _wide(context):
            self._draw_table(layout, result, selectable, WIDE_COLUMNS)
        else:
            self._draw_table(layout, result, selectable, NARROW_COLUMNS)
            self._draw_body(layout, result, blender_mesh.shown_body(obj))

        col = layout.column(align=True)
        col.enabled = selectable
        col.operator("stlgeoutils.select_outside_largest", icon="SELECT_SUBTRACT")
        col.operator("stlgeoutils.select_open_edges", icon="EDGESEL")
        col.operator("stlgeoutils.select_nonmanifold_edges", icon="EDGESEL")
        col.operator("stlgeoutils.separate_bodies", icon="MOD_EXPLODE")
        if check.modifiers:
            layout.label(text="Selections use the stored mesh", icon="INFO")

    def _draw_table(self, layout, result, selectable, columns):
        columns = columns + [(name.capitalize(), name) for name in result.optional_fields()]
        grid = layout.grid_flow(row_major=True, columns=len(columns) + 1, even_columns=False, align=True)
        grid.label(text="#")
        for head, _ in columns:
            grid.label(text=head)
        for rank, row in enumerate(result.table[:MAX_ROWS], start=1):
            if selectable:
                grid.operator("stlgeoutils.select_body", text=str(rank)).body = rank
            else:
                grid.label(text=str(rank))
            for _, field in columns:
                grid.label(text=_cell(row, field))
        if len(result.table) > MAX_ROWS:
            layout.label(text="... and %d smaller bodies" % (len(result.table) - MAX_ROWS))

    def _draw_body(self, layout, result, rank):
        """The rest of one body's row, where the sidebar is too narrow for it."""
        if not 1 <= rank <= len(result.table):
            rank = 1
        row = result.table[rank - 1]
        box = layout.box()
        box.label(text="Body %d: first triangle %d" % (rank, row["first_triangle"]))
        if row["volume"] is not None:
            box.label(text="Volume %s, area %s" % (_number(row["volume"]), _number(row["area"])))
        else:
            box.label(text="Open, area %s" % _number(row["area"]))
        box.label(text="Open edges %d" % row["open_edges"])
        box.label(text="Non-manifold edges %d" % row["nonmanifold_edges"])


# (heading, field) of the table's columns after "#"; "shape" is closed or open.
WIDE_COLUMNS = [("Triangles", "triangles"), ("First", "first_triangle"), ("Shape", "shape"),
                ("Volume", "volume"), ("Area", "area"), ("Open", "open_edges"), ("Non-man.", "nonmanifold_edges")]
NARROW_COLUMNS = [("Triangles", "triangles"), ("Shape", "shape")]
# Below this width (at a UI scale of 1) the row of every field does not fit.
WIDE_PIXELS = 440


def _wide(context):
    region = getattr(context, "region", None)
    if region is None:
        return False
    # The scale is 0 where nothing is drawn (background mode).
    return region.width / (context.preferences.system.ui_scale or 1.0) >= WIDE_PIXELS


def _cell(row, field):
    if field == "shape":
        return "closed" if row["volume"] is not None else "open"
    value = row[field]
    if value is None:
        return "-"
    if isinstance(value, float):
        return _number(value)
    return str(value)


classes = (STLGEOUTILS_PT_bodies,)


def register():
    bpy.types.Scene.stlgeoutils_modifiers = bpy.props.BoolProperty(
        name="Modifiers applied",
        description="Check the mesh with its modifiers applied (the evaluated mesh, as an export with "
        "modifiers writes it); selecting and separating always work on the mesh as stored",
        default=False,
    )


def unregister():
    del bpy.types.Scene.stlgeoutils_modifiers
