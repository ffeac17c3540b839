"""How long the add-on's steps take in Blender, next to Blender's own
separate by loose parts, on triangle meshes made here: a torus with twelve
tetrahedra beside it (13 bodies) at about 13,000 and 1,000,000 triangles.

  blender -b --factory-startup --python-use-system-env \\
      --python blender/bench/time_addon.py [-- ROUNDS]

with the module on PYTHONPATH (PYTHONPATH=build/release/python). Prints the
median of ROUNDS (default 7) runs of each step, in milliseconds."""

import pathlib
import statistics
import sys
import time

import bpy
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import stlgeoutils_blender  # noqa: E402

ROUNDS = int(sys.argv[sys.argv.index("--") + 1]) if "--" in sys.argv[:-1] else 7


def torus(rings, sides):
    """Vertices and triangles of a closed torus of 2 * rings * sides triangles."""
    u, v = np.meshgrid(np.arange(rings), np.arange(sides), indexing="ij")
    a, b = 2 * np.pi * u / rings, 2 * np.pi * v / sides
    vertices = np.stack([(3 + np.cos(b)) * np.cos(a), (3 + np.cos(b)) * np.sin(a), np.sin(b)], -1).reshape(-1, 3)
    i = (u * sides + v).ravel()
    right = (((u + 1) % rings) * sides + v).ravel()
    up = (u * sides + (v + 1) % sides).ravel()
    diagonal = (((u + 1) % rings) * sides + (v + 1) % sides).ravel()
    triangles = np.concatenate([np.stack([i, right, diagonal], 1), np.stack([i, diagonal, up], 1)])
    return vertices, triangles


def scene_mesh(rings, sides):
    vertices, triangles = torus(rings, sides)
    tetra = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=float) * 0.5
    faces = [triangles]
    for k in range(12):
        base = len(vertices)
        vertices = np.concatenate([vertices, tetra + (8 + k, 0, 0)])
        faces.append(np.array([[0, 2, 1], [0, 1, 3], [1, 2, 3], [0, 3, 2]]) + base)
    faces = np.concatenate(faces).astype(np.int32)
    mesh = bpy.data.meshes.new("bench")
    mesh.vertices.add(len(vertices))
    mesh.vertices.foreach_set("co", vertices.astype(np.float32).ravel())
    mesh.loops.add(faces.size)
    mesh.loops.foreach_set("vertex_index", faces.ravel())
    mesh.polygons.add(len(faces))
    mesh.polygons.foreach_set("loop_start", np.arange(0, faces.size, 3, dtype=np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(len(faces), 3, dtype=np.int32))
    mesh.update(calc_edges=True)
    obj = bpy.data.objects.new("bench", mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    return obj


def median_ms(step, setup=None):
    times = []
    for _ in range(ROUNDS):
        if setup:
            setup()
        begin = time.perf_counter()
        step()
        times.append(time.perf_counter() - begin)
        if setup:
            bpy.ops.ed.undo()
    return 1e3 * statistics.median(times)


def clear():
    if bpy.context.object is not None and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def loose_parts():
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.mesh.separate(type="LOOSE")
    bpy.ops.object.mode_set(mode="OBJECT")


def main():
    stlgeoutils_blender.register()
    bpy.ops.ed.undo_push(message="start")
    print("rounds: %d (median ms)" % ROUNDS)
    for rings, sides in ((78, 84), (1000, 500)):
        clear()
        obj = scene_mesh(rings, sides)
        bpy.ops.ed.undo_push(message="mesh")
        faces = len(obj.data.polygons)
        blender_mesh = stlgeoutils_blender.blender_mesh
        figures = {
            "check (foreach_get, fans, bodies)": median_ms(lambda: blender_mesh.check_object(bpy.context, obj)),
            "select outside largest, object mode": median_ms(bpy.ops.stlgeoutils.select_outside_largest),
            "select open edges": median_ms(bpy.ops.stlgeoutils.select_open_edges),
        }
        bpy.ops.object.mode_set(mode="EDIT")
        figures["select outside largest, edit mode"] = median_ms(bpy.ops.stlgeoutils.select_outside_largest)
        bpy.ops.object.mode_set(mode="OBJECT")
        bodies = len(blender_mesh.check_object(bpy.context, obj).result.table)

        def separate():
            bpy.ops.stlgeoutils.separate_bodies()

        figures["separate bodies into objects"] = median_ms(separate, setup=lambda: bpy.ops.ed.undo_push(message="s"))
        figures["Blender's separate by loose parts"] = median_ms(
            loose_parts, setup=lambda: bpy.ops.ed.undo_push(message="l"))
        print("%d triangles, %d bodies:" % (faces, bodies))
        for name, ms in figures.items():
            print("  %-38s %9.2f ms" % (name, ms))
    stlgeoutils_blender.unregister()


main()
