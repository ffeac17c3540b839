"""The operators: check the active mesh, select a body, what lies outside
the largest, the open or non-manifold edges, and separate the bodies.

Each one checks the mesh again before it acts, so it never acts on a stale
table; selecting and separating work on the mesh as stored (modifiers not
applied), whose polygons are the ones the user can select."""

import bpy

from . import blender_mesh


def _active_mesh(cls, context):
    obj = context.active_object
    if obj is None or obj.type != "MESH":
        cls.poll_message_set("The active object is not a mesh")
        return None
    return obj


class _OnStoredMesh:
    bl_options = {"REGISTER", "UNDO"}

    extend: bpy.props.BoolProperty(name="Extend", description="Add to the selection", default=False)

    @classmethod
    def poll(cls, context):
        obj = _active_mesh(cls, context)
        if obj is None:
            return False
        if obj.library is not None or obj.data.library is not None:
            cls.poll_message_set("The mesh is linked from a library")
            return False
        return True

    def _check(self, context):
        obj = context.active_object
        try:
            return obj, blender_mesh.check_object(context, obj, modifiers=False)
        except (RuntimeError, ValueError) as error:
            self.report({"ERROR"}, str(error))
            return obj, None


class STLGEOUTILS_OT_check(bpy.types.Operator):
    """Find the bodies of the active mesh by shared edges"""

    bl_idname = "stlgeoutils.check"
    bl_label = "Check Bodies"
    bl_options = {"REGISTER"}

    @classmethod
    def poll(cls, context):
        return _active_mesh(cls, context) is not None

    def execute(self, context):
        obj = context.active_object
        modifiers = context.scene.stlgeoutils_modifiers
        try:
            check = blender_mesh.check_object(context, obj, modifiers=modifiers)
        except (RuntimeError, ValueError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        result = check.result
        took = "(%.2f ms)" % (check.seconds * 1e3)
        if not result.table:
            self.report({"INFO"}, "%s: no faces" % obj.name)
        elif len(result.table) == 1:
            self.report({"INFO"}, "%s: single body, %d triangles %s" % (obj.name, result.triangles, took))
        else:
            self.report({"INFO"}, "%s: not a single body: %d bodies, %d triangles, largest body %d %s"
                        % (obj.name, len(result.table), result.triangles, result.table[0]["triangles"], took))
        return {"FINISHED"}


class STLGEOUTILS_OT_select_body(_OnStoredMesh, bpy.types.Operator):
    """Select the faces of one body (1 is the largest)"""

    bl_idname = "stlgeoutils.select_body"
    bl_label = "Select Body"

    body: bpy.props.IntProperty(name="Body", description="The body's rank in the table, 1 the largest",
                                default=1, min=1)

    def execute(self, context):
        obj, check = self._check(context)
        if check is None:
            return {"CANCELLED"}
        if self.body > len(check.result.table):
            self.report({"ERROR"}, "%s has %d bodies, not %d" % (obj.name, len(check.result.table), self.body))
            return {"CANCELLED"}
        blender_mesh.show_body(obj, self.body)
        _face_mode(context)
        selected = blender_mesh.select_polygons(obj, check.result.polygons_in(self.body - 1), self.extend,
                                                check.result.loops())
        self.report({"INFO"}, "Body %d: %d faces selected" % (self.body, selected))
        return {"FINISHED"}


class STLGEOUTILS_OT_select_outside_largest(_OnStoredMesh, bpy.types.Operator):
    """Select the faces of every body but the largest"""

    bl_idname = "stlgeoutils.select_outside_largest"
    bl_label = "Select Outside Largest"

    def execute(self, context):
        obj, check = self._check(context)
        if check is None:
            return {"CANCELLED"}
        outside = check.result.polygon_bodies > 0
        _face_mode(context)
        selected = blender_mesh.select_polygons(obj, outside, self.extend, check.result.loops())
        self.report({"INFO"}, "%d faces outside the largest body selected" % selected)
        return {"FINISHED"}


class _SelectEdges(_OnStoredMesh):
    which = ""

    def execute(self, context):
        obj, check = self._check(context)
        if check is None:
            return {"CANCELLED"}
        result = check.result
        open_keys, nonmanifold_keys = result.edge_lookup()
        keys, counted = ((open_keys, result.open_edges) if self.which == "open"
                         else (nonmanifold_keys, result.nonmanifold_edges))
        if len(keys) != counted:
            # Both come from the same rule; a difference is a fault of this add-on.
            self.report({"WARNING"}, "%d %s edges found, the table counts %d" % (len(keys), self.which, counted))
        _edge_mode(context)
        selected, missing = blender_mesh.select_edges(obj, keys, result.vertex_count, self.extend)
        text = "%d %s edges selected" % (selected, self.which)
        if missing:
            text += " (%d more lie inside polygons or on a repeated corner: their vertices are selected)" % missing
        self.report({"INFO"}, text)
        return {"FINISHED"}


class STLGEOUTILS_OT_select_open_edges(_SelectEdges, bpy.types.Operator):
    """Select the edges that only one triangle uses"""

    bl_idname = "stlgeoutils.select_open_edges"
    bl_label = "Select Open Edges"
    which = "open"


class STLGEOUTILS_OT_select_nonmanifold_edges(_SelectEdges, bpy.types.Operator):
    """Select the edges that three or more triangles use (they join all of them)"""

    bl_idname = "stlgeoutils.select_nonmanifold_edges"
    bl_label = "Select Non-manifold Edges"
    which = "non-manifold"


class STLGEOUTILS_OT_separate_bodies(_OnStoredMesh, bpy.types.Operator):
    """Separate the bodies into objects: the object keeps the largest, each other body becomes a copy of it"""

    bl_idname = "stlgeoutils.separate_bodies"
    bl_label = "Separate Bodies"

    def execute(self, context):
        obj, check = self._check(context)
        if check is None:
            return {"CANCELLED"}
        count = len(check.result.table)
        if count < 2:
            self.report({"INFO"}, "%s is a single body: nothing to separate" % obj.name if count
                        else "%s has no faces" % obj.name)
            return {"CANCELLED"}
        with blender_mesh.EditModeLeft(obj):
            objects = blender_mesh.separate(context, obj, check.result)
        # The table now describes only the largest body: check again.
        blender_mesh.check_object(context, obj, modifiers=False)
        self.report({"INFO"}, "%s separated into %d objects" % (obj.name, len(objects)))
        return {"FINISHED"}


def _face_mode(context):
    # In vertex or edge mode edit mode would grow the selection to every face
    # whose corners are selected, also faces of another body.
    if context.mode == "EDIT_MESH":
        context.tool_settings.mesh_select_mode = (False, False, True)


def _edge_mode(context):
    # Face mode shows no edges as selected.
    if context.mode == "EDIT_MESH":
        mode = tuple(context.tool_settings.mesh_select_mode)
        if not (mode[0] or mode[1]):
            context.tool_settings.mesh_select_mode = (False, True, False)


classes = (
    STLGEOUTILS_OT_check,
    STLGEOUTILS_OT_select_body,
    STLGEOUTILS_OT_select_outside_largest,
    STLGEOUTILS_OT_select_open_edges,
    STLGEOUTILS_OT_select_nonmanifold_edges,
    STLGEOUTILS_OT_separate_bodies,
)
