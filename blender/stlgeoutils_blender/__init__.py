"""The bodies of the active mesh, by shared edges, in the 3D view's sidebar.

A front end over the stlgeoutils Python module: the mesh's polygons go to
stlgeoutils.bodies() as the tool's readers triangulate them, and the panel
shows the module's table; the operators select or separate what it found.
"""

bl_info = {
    "name": "stlgeoutils: bodies by shared edges",
    "author": "QuelvarSTLGeoutils",
    # The build writes the project's version here.
    "version": (0, 0, 0),
    "blender": (3, 4, 0),
    "location": "3D View > Sidebar > Bodies",
    "description": "Is the mesh a single body? Its bodies by shared edges, selected or separated",
    "category": "Mesh",
}

if "bpy" in locals():
    import importlib

    importlib.reload(bodies)  # noqa: F821
    importlib.reload(blender_mesh)  # noqa: F821
    importlib.reload(operators)  # noqa: F821
    importlib.reload(panel)  # noqa: F821
else:
    from . import bodies, blender_mesh, operators, panel

import bpy


class STLGEOUTILS_AP_preferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    module_directory: bpy.props.StringProperty(
        name="Module directory",
        description="A directory holding the stlgeoutils Python module, when Blender's Python "
        "does not find it on its own (a venv's site-packages, a build tree's python directory)",
        subtype="DIR_PATH",
        update=lambda self, context: blender_mesh.use_module_directory(self.module_directory),
    )

    def draw(self, context):
        layout = self.layout
        layout.prop(self, "module_directory")
        module, error = blender_mesh.load_module()
        if module is None:
            layout.label(text=error, icon="ERROR")
        else:
            layout.label(text="stlgeoutils %s from %s" % (getattr(module, "__version__", "?"), module.__file__),
                         icon="CHECKMARK")


classes = (STLGEOUTILS_AP_preferences,) + operators.classes + panel.classes


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    preferences = bpy.context.preferences.addons.get(__package__)
    if preferences is not None and preferences.preferences is not None:
        blender_mesh.use_module_directory(preferences.preferences.module_directory)
    panel.register()


def unregister():
    panel.unregister()
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
    blender_mesh.forget_all()
