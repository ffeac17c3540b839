"""Between Blender's meshes and the module: arrays read with foreach_get,
selections and new meshes written with foreach_set, the last check of each
object kept for the panel."""

import importlib
import sys
import time

import bpy
import numpy as np

from . import bodies

_module = None
_module_error = None
# The last check of each object, by name, and the body whose details the
# narrow panel shows (the last one selected).
_checks = {}
_shown = {}


def use_module_directory(directory):
    """Puts the preferences' module directory first on the path, and lets the
    next load_module() try again."""
    global _module, _module_error
    directory = bpy.path.abspath(directory) if directory else ""
    if directory and directory not in sys.path:
        sys.path.insert(0, directory)
    if _module is None:
        _module_error = None


def load_module():
    """(module, None), or (None, what went wrong) when it cannot be imported."""
    global _module, _module_error
    if _module is None and _module_error is None:
        try:
            _module = importlib.import_module("stlgeoutils")
        except ImportError as error:
            _module_error = "the stlgeoutils module is not installed (%s)" % error
    return _module, _module_error


def forget_all():
    _checks.clear()
    _shown.clear()


def show_body(obj, rank):
    _shown[obj.name] = rank


def shown_body(obj):
    return _shown.get(obj.name, 1)


class Check:
    """One check of an object's mesh, as the panel shows it."""

    def __init__(self, result, modifiers, seconds, polygons, counts):
        self.result = result
        self.modifiers = modifiers
        self.seconds = seconds
        self.polygons = polygons
        # The stored mesh's vertices, edges and faces when checked: a cheap
        # sign that it has changed since (a move of vertices changes no body,
        # only the figures).
        self.counts = counts


def topology_counts(obj):
    """Vertices, edges and faces of obj's mesh as the user sees it, in edit
    mode too (where obj.data lags behind), without copying anything."""
    mesh = obj.data
    if obj.mode == "EDIT" and mesh.is_editmode:
        import bmesh

        edit = bmesh.from_edit_mesh(mesh)
        return len(edit.verts), len(edit.edges), len(edit.faces)
    return len(mesh.vertices), len(mesh.edges), len(mesh.polygons)


def ints(collection, attribute, count):
    """An int32 array of an integer attribute. Blender keeps indices as
    unsigned ints: foreach_get copies into a uint32 buffer in one go, and
    goes element by element into any other (15 times slower)."""
    values = np.empty(count, dtype=np.uint32)
    if count:
        collection.foreach_get(attribute, values)
    return values.view(np.int32)


def polygon_loops(mesh):
    """(loop starts, loop totals, loop vertices) of a mesh."""
    return (ints(mesh.polygons, "loop_start", len(mesh.polygons)),
            ints(mesh.polygons, "loop_total", len(mesh.polygons)),
            ints(mesh.loops, "vertex_index", len(mesh.loops)))


def _read(mesh):
    """(vertices, loop starts, loop totals, loop vertices) of a mesh."""
    vertices = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
    mesh.vertices.foreach_get("co", vertices)
    return (vertices.reshape(-1, 3),) + polygon_loops(mesh)


def sync_edit_mode(obj):
    """Edit mode keeps its changes in its own mesh until it is left or
    flushed: flush them, so that obj.data is what the user sees."""
    if obj.mode == "EDIT":
        obj.update_from_editmode()


def check_object(context, obj, modifiers=False):
    """Checks obj's mesh (the evaluated one, modifiers applied, when
    `modifiers`), keeps the check for the panel and returns it."""
    module, error = load_module()
    if module is None:
        raise RuntimeError(error)
    sync_edit_mode(obj)
    begin = time.perf_counter()
    if modifiers:
        evaluated = obj.evaluated_get(context.evaluated_depsgraph_get())
        mesh = evaluated.to_mesh()
        try:
            arrays = _read(mesh)
        finally:
            evaluated.to_mesh_clear()
    else:
        arrays = _read(obj.data)
    result = bodies.MeshBodies(module, *arrays)
    seconds = time.perf_counter() - begin
    check = Check(result, modifiers, seconds, len(arrays[1]), topology_counts(obj))
    _checks[obj.name] = check
    return check


def last_check(obj):
    return _checks.get(obj.name) if obj is not None else None


def _mask(collection, attribute, count):
    values = np.empty(count, dtype=bool)
    if count:
        collection.foreach_get(attribute, values)
    return values


class EditModeLeft:
    """Leaves edit mode for the time of a change written through obj.data
    (edit mode would write its own mesh over it), and comes back."""

    def __init__(self, obj):
        self.obj = obj
        self.was_editing = obj.mode == "EDIT"

    def __enter__(self):
        if self.was_editing:
            bpy.ops.object.mode_set(mode="OBJECT")
        return self

    def __exit__(self, *exc):
        if self.was_editing:
            bpy.ops.object.mode_set(mode="EDIT")
        return False


def select_polygons(obj, polygons, extend=False, loops=None):
    """Selects the polygons of the mask (hidden ones left alone) with their
    edges and vertices, and deselects everything else unless `extend`.
    `loops` is polygon_loops(obj.data), when the caller has it. Returns the
    number of polygons selected."""
    mesh = obj.data
    with EditModeLeft(obj):
        nv, ne, npoly, nl = len(mesh.vertices), len(mesh.edges), len(mesh.polygons), len(mesh.loops)
        starts, totals, loop_vertices = loops if loops is not None else polygon_loops(mesh)
        polygons = np.asarray(polygons, dtype=bool) & ~_mask(mesh.polygons, "hide", npoly)
        chosen = bodies.loops_of(np.flatnonzero(polygons), starts, totals)
        loop_edges = ints(mesh.loops, "edge_index", nl)
        vertices = np.zeros(nv, dtype=bool)
        vertices[loop_vertices[chosen]] = True
        edges = np.zeros(ne, dtype=bool)
        edges[loop_edges[chosen]] = True
        _set_selection(mesh, polygons, edges, vertices, extend)
    return int(np.count_nonzero(polygons))


def _set_selection(mesh, polygons, edges, vertices, extend):
    """Writes the masks as the mesh's selection, added to what was selected
    when `extend`. The masks take what was selected in that case."""
    if extend:
        polygons |= _mask(mesh.polygons, "select", len(polygons))
        edges |= _mask(mesh.edges, "select", len(edges))
        vertices |= _mask(mesh.vertices, "select", len(vertices))
    mesh.polygons.foreach_set("select", polygons)
    mesh.edges.foreach_set("select", edges)
    mesh.vertices.foreach_set("select", vertices)
    mesh.update()


def select_edges(obj, keys, vertex_count, extend=False):
    """Selects the mesh's edges whose keys (bodies.edge_keys) are given, and
    the vertices of every key, also of the edges that are no edge of the mesh
    (a diagonal of a polygon, a repeated corner). Returns (edges selected,
    keys that are no edge of the mesh)."""
    mesh = obj.data
    with EditModeLeft(obj):
        nv, ne, npoly = len(mesh.vertices), len(mesh.edges), len(mesh.polygons)
        pairs = ints(mesh.edges, "vertices", ne * 2)
        mesh_keys = bodies.edge_keys(pairs, vertex_count)
        keys = np.asarray(keys, dtype=np.int64)
        edges = np.isin(mesh_keys, keys) & ~_mask(mesh.edges, "hide", ne)
        vertices = np.zeros(nv, dtype=bool)
        vertices[bodies.key_vertices(keys, vertex_count)] = True
        vertices &= ~_mask(mesh.vertices, "hide", nv)
        polygons = np.zeros(npoly, dtype=bool)
        _set_selection(mesh, polygons, edges, vertices, extend)
    missing = len(keys) - int(np.count_nonzero(np.isin(keys, mesh_keys)))
    return int(np.count_nonzero(edges)), missing


def _body_mesh(source, polygons, name, starts, totals, loop_vertices):
    polygons = np.asarray(polygons, dtype=np.int64)
    loops = bodies.loops_of(polygons, starts, totals)
    used, corners = np.unique(loop_vertices[loops], return_inverse=True)
    co = np.empty(len(source.vertices) * 3, dtype=np.float32)
    source.vertices.foreach_get("co", co)

    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(len(used))
    mesh.vertices.foreach_set("co", co.reshape(-1, 3)[used].ravel())
    mesh.loops.add(len(loops))
    mesh.loops.foreach_set("vertex_index", corners.astype(np.uint32))
    mesh.polygons.add(len(polygons))
    new_totals = totals[polygons]
    mesh.polygons.foreach_set("loop_start", (np.cumsum(new_totals) - new_totals).astype(np.uint32))
    mesh.polygons.foreach_set("loop_total", new_totals.view(np.uint32))
    for attribute, dtype in (("material_index", np.int32), ("use_smooth", bool)):
        values = np.empty(len(source.polygons), dtype=dtype)
        source.polygons.foreach_get(attribute, values)
        mesh.polygons.foreach_set(attribute, values[polygons])
    for material in source.materials:
        mesh.materials.append(material)
    for layer in source.uv_layers:
        uv = np.empty(len(source.loops) * 2, dtype=np.float32)
        layer.data.foreach_get("uv", uv)
        mesh.uv_layers.new(name=layer.name).data.foreach_set("uv", uv.reshape(-1, 2)[loops].ravel())
    mesh.update(calc_edges=True)
    return mesh


def separate(context, obj, result):
    """One object per body: obj keeps the largest, copies of obj (its
    transform, modifiers, material slots) get the others, named
    <name>.body-002, -003, ... in the table's order. Returns the objects."""
    source = obj.data
    starts, totals, loop_vertices = polygon_loops(source)

    labels = result.polygon_bodies
    order = np.argsort(labels, kind="stable")
    bounds = np.searchsorted(labels[order], np.arange(len(result.table) + 1))
    meshes = []
    for rank in range(len(result.table)):
        polygons = order[bounds[rank]:bounds[rank + 1]]
        name = source.name if rank == 0 else "%s.body-%03d" % (source.name, rank + 1)
        meshes.append(_body_mesh(source, polygons, name, starts, totals, loop_vertices))

    objects = [obj]
    collections = list(obj.users_collection) or [context.scene.collection]
    for rank in range(1, len(meshes)):
        part = obj.copy()
        part.data = meshes[rank]
        part.name = "%s.body-%03d" % (obj.name, rank + 1)
        for collection in collections:
            collection.objects.link(part)
        objects.append(part)
    obj.data = meshes[0]
    if source.users == 0:
        bpy.data.meshes.remove(source)
    return objects
