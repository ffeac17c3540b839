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
        row.prop(context.scene, "stlgeoutils_modifiers", text="Modifiers", toggle=True, icon="MODIFIER")
        check = blender_mesh.last_check(obj)
        if check is None:
            layout.label(text="Not checked yet")
            return
        result = check.result
        if check.modifiers:
            layout.label(text="Modifiers applied (the evaluated mesh)", icon="MODIFIER_ON")
        else:
            layout.label(text="The mesh as stored, modifiers not applied", icon="MESH_DATA")
        if check.counts != blender_mesh.topology_counts(obj):
            layout.label(text="Changed since: check again", icon="ERROR")
        if not result.table:
            layout.label(text="No faces")
            return

        bodies = len(result.table)
        box = layout.box()
        if bodies == 1:
            box.label(text="Single body, %d triangles" % result.triangles, icon="CHECKMARK")
        else:
            box.label(text="Not a single body: %d bodies" % bodies, icon="ERROR")
            box.label(text="%d triangles, largest body %d" % (result.triangles, result.table[0]["triangles"]))
        box.label(text="Open edges %d, non-manifold edges %d" % (result.open_edges, result.nonmanifold_edges))
        box.label(text="%d polygons as the readers' fans, %.1f ms" % (check.polygons, check.seconds * 1e3))

        self._draw_table(layout, result, selectable=not check.modifiers)

        col = layout.column(align=True)
        col.enabled = not check.modifiers
        col.operator("stlgeoutils.select_outside_largest", icon="SELECT_SUBTRACT")
        col.operator("stlgeoutils.select_open_edges", icon="EDGESEL")
        col.operator("stlgeoutils.select_nonmanifold_edges", icon="EDGESEL")
        col.operator("stlgeoutils.separate_bodies", icon="MOD_EXPLODE")
        if check.modifiers:
            layout.label(text="Select and separate work on the mesh as stored", icon="INFO")

    def _draw_table(self, layout, result, selectable):
        extra = result.optional_fields()
        heads = ["#", "Triangles", "First", "Shape", "Volume", "Area", "Open", "Non-man."]
        heads += [name.capitalize() for name in extra]
        grid = layout.grid_flow(row_major=True, columns=len(heads), even_columns=False, align=True)
        for head in heads:
            grid.label(text=head)
        for rank, row in enumerate(result.table[:MAX_ROWS], start=1):
            if selectable:
                grid.operator("stlgeoutils.select_body", text=str(rank)).body = rank
            else:
                grid.label(text=str(rank))
            grid.label(text=str(row["triangles"]))
            grid.label(text=str(row["first_triangle"]))
            closed = row["volume"] is not None
            grid.label(text="closed" if closed else "open")
            grid.label(text=_number(row["volume"]) if closed else "-")
            grid.label(text=_number(row["area"]))
            grid.label(text=str(row["open_edges"]))
            grid.label(text=str(row["nonmanifold_edges"]))
            for name in extra:
                grid.label(text=str(row[name]))
        if len(result.table) > MAX_ROWS:
            layout.label(text="... and %d smaller bodies" % (len(result.table) - MAX_ROWS))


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
