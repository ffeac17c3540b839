#!/usr/bin/env python3
"""Writes the bundled example meshes in examples/ (run from anywhere).

cube.stl (ASCII) and cube.obj / cube.off / cube.ply: one closed unit cube.
two-cubes.stl (binary): two cubes apart. cube-and-loose-triangle.stl
(binary): the cube and a triangle that touches nothing. broken.stl (ASCII):
a letter O typed for a zero on line 5, which the tool refuses. parts.3mf: a
print plate of three objects, a cube named "bracket" (moved and turned on the
plate by its build item), two cubes apart in one object named "clips" and an
unnamed loose triangle (object 3).
"""
import os
import struct
import zipfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

VERTICES = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
            (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
# Outward-facing, counter-clockwise seen from outside.
FACES = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
         (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]


def cube(dx=0.0):
    return [tuple((VERTICES[i][0] + dx, VERTICES[i][1], VERTICES[i][2]) for i in f) for f in FACES]


def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    n = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
    length = sum(c * c for c in n) ** 0.5 or 1.0
    return tuple(c / length for c in n)


def write_ascii_stl(path, name, triangles):
    with open(path, "w", newline="\n") as f:
        f.write(f"solid {name}\n")
        for t in triangles:
            f.write("  facet normal %g %g %g\n    outer loop\n" % normal(t))
            for v in t:
                f.write("      vertex %g %g %g\n" % v)
            f.write("    endloop\n  endfacet\n")
        f.write(f"endsolid {name}\n")


def write_binary_stl(path, header, triangles):
    with open(path, "wb") as f:
        f.write(header.encode().ljust(80, b" "))
        f.write(struct.pack("<I", len(triangles)))
        for t in triangles:
            f.write(struct.pack("<3f", *normal(t)))
            for v in t:
                f.write(struct.pack("<3f", *v))
            f.write(b"\0\0")


def write_obj(path):
    with open(path, "w", newline="\n") as f:
        f.write("# unit cube, quads\n")
        for v in VERTICES:
            f.write("v %g %g %g\n" % v)
        for a, b, c, d in [(1, 4, 3, 2), (5, 6, 7, 8), (1, 2, 6, 5),
                           (2, 3, 7, 6), (3, 4, 8, 7), (4, 1, 5, 8)]:
            f.write(f"f {a} {b} {c} {d}\n")


def write_off(path):
    with open(path, "w", newline="\n") as f:
        f.write(f"OFF\n{len(VERTICES)} {len(FACES)} 0\n")
        for v in VERTICES:
            f.write("%g %g %g\n" % v)
        for face in FACES:
            f.write("3 %d %d %d\n" % face)


def write_ply(path):
    with open(path, "wb") as f:
        f.write(("ply\nformat binary_little_endian 1.0\ncomment unit cube\n"
                 f"element vertex {len(VERTICES)}\nproperty float x\nproperty float y\n"
                 f"property float z\nelement face {len(FACES)}\n"
                 "property list uchar int vertex_indices\nend_header\n").encode())
        for v in VERTICES:
            f.write(struct.pack("<3f", *v))
        for face in FACES:
            f.write(struct.pack("<B3i", 3, *face))


def write_broken_stl(path):
    with open(path, "w", newline="\n") as f:
        f.write("solid broken\n  facet normal 0 0 -1\n    outer loop\n"
                "      vertex 0 0 0\n      vertex 1 O 0\n      vertex 0 1 0\n"
                "    endloop\n  endfacet\nendsolid broken\n")


def model_object(object_id, name, dx_list, extra=()):
    """A 3MF <object> of cubes moved by each dx, then the extra triangles."""
    vertices, triangles = [], []
    for dx in dx_list:
        base = len(vertices)
        vertices += [(x + dx, y, z) for x, y, z in VERTICES]
        triangles += [tuple(base + i for i in f) for f in FACES]
    for t in extra:
        base = len(vertices)
        vertices += list(t)
        triangles.append((base, base + 1, base + 2))
    named = f' name="{name}"' if name else ""
    lines = [f'  <object id="{object_id}" type="model"{named}>', "   <mesh>", "    <vertices>"]
    lines += ['     <vertex x="%g" y="%g" z="%g"/>' % v for v in vertices]
    lines += ["    </vertices>", "    <triangles>"]
    lines += ['     <triangle v1="%d" v2="%d" v3="%d"/>' % t for t in triangles]
    lines += ["    </triangles>", "   </mesh>", "  </object>"]
    return "\n".join(lines)


def write_3mf(path):
    model = "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<model unit="millimeter" xml:lang="en-US" '
        'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">',
        " <resources>",
        model_object(1, "bracket", [0.0]),
        model_object(2, "clips", [0.0, 2.0]),
        model_object(3, "", [], [((3, 0, 0), (4, 0, 0), (3, 1, 0))]),
        " </resources>",
        " <build>",
        '  <item objectid="1" transform="0 1 0 -1 0 0 0 0 1 40 25 0"/>',
        '  <item objectid="2" transform="1 0 0 0 1 0 0 0 1 10 60 0"/>',
        '  <item objectid="3"/>',
        " </build>",
        "</model>", ""])
    parts = [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8"?>\n'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>'
         "</Types>\n"),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8"?>\n'
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Target="/3D/3dmodel.model" Id="rel0" '
         'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>\n'),
        ("3D/3dmodel.model", model),
    ]
    # Fixed times, so that the file is the same on every run.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


def main():
    os.makedirs(HERE, exist_ok=True)
    write_ascii_stl(os.path.join(HERE, "cube.stl"), "cube", cube())
    write_binary_stl(os.path.join(HERE, "two-cubes.stl"), "two unit cubes, 1 apart",
                     cube() + cube(2.0))
    loose = [((3, 0, 0), (4, 0, 0), (3, 1, 0))]
    write_binary_stl(os.path.join(HERE, "cube-and-loose-triangle.stl"),
                     "unit cube and a loose triangle", cube() + loose)
    write_obj(os.path.join(HERE, "cube.obj"))
    write_off(os.path.join(HERE, "cube.off"))
    write_ply(os.path.join(HERE, "cube.ply"))
    write_broken_stl(os.path.join(HERE, "broken.stl"))
    write_3mf(os.path.join(HERE, "parts.3mf"))


if __name__ == "__main__":
    main()
