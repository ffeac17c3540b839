"""A Blender mesh's bodies by shared edges, as numpy arrays.

Nothing here imports bpy, so that the system interpreter can test it beside
the module: the polygons become triangles the way the tool's OBJ, OFF and PLY
readers make them, the module's bodies() joins them, and the rest only maps
its answer back onto polygons, edges and vertices.
"""

import numpy as np

# The table's fields that every row has; "orientation" and "kind" are shown
# only when the module's rows carry them.
OPTIONAL_FIELDS = ("orientation", "kind")


def fan_triangles(loop_starts, loop_totals, loop_vertices):
    """(faces, polygon_of): each polygon c0 c1 ... c(n-1) as the fan of
    triangles (c0, ck, ck+1) for k = 1 .. n-2, the readers' triangulation, so
    that a mesh checked here and its OBJ export checked by the tool give the
    same triangles. faces is (T, 3) int32, polygon_of (T,) the polygon of each
    triangle."""
    starts = np.asarray(loop_starts, dtype=np.int64)
    totals = np.asarray(loop_totals, dtype=np.int64)
    loops = np.asarray(loop_vertices, dtype=np.int32)
    if len(loops) == 3 * len(totals) and np.all(totals == 3) and np.array_equal(starts, np.arange(0, len(loops), 3)):
        # Triangles only, their loops in order (an imported STL): the loops are the faces.
        return loops.reshape(-1, 3), np.arange(len(totals), dtype=np.int64)
    fans = np.maximum(totals - 2, 0)
    polygon_of = np.repeat(np.arange(len(totals), dtype=np.int64), fans)
    # k of each triangle within its polygon's fan, from 1.
    first_of_polygon = np.cumsum(fans) - fans
    k = np.arange(len(polygon_of), dtype=np.int64) - first_of_polygon[polygon_of] + 1
    corner0 = starts[polygon_of]
    faces = np.empty((len(polygon_of), 3), dtype=np.int32)
    faces[:, 0] = loops[corner0]
    faces[:, 1] = loops[corner0 + k]
    faces[:, 2] = loops[corner0 + k + 1]
    return faces, polygon_of


def polygon_labels(labels, polygon_of, polygon_count):
    """Each polygon's body: that of its first triangle. The triangles of one
    fan share their diagonals, so a polygon never spans two bodies."""
    result = np.full(polygon_count, -1, dtype=np.int32)
    polygon_of = np.asarray(polygon_of)
    if len(polygon_of):
        first = np.ones(len(polygon_of), dtype=bool)
        first[1:] = polygon_of[1:] != polygon_of[:-1]
        result[polygon_of[first]] = np.asarray(labels)[first]
    return result


def edge_keys(pairs, vertex_count):
    """One int64 per vertex pair, the same in either order."""
    pairs = np.asarray(pairs, dtype=np.int64).reshape(-1, 2)
    low = pairs.min(axis=1)
    high = pairs.max(axis=1)
    return low * np.int64(max(vertex_count, 1)) + high


def edge_tallies(faces, vertex_count, repeats=True):
    """(keys, counts): every edge of the triangles (edge_keys) with the number
    of distinct triangles on it, as the library counts them: a repeated
    triangle (the same three vertices in any order) is left out, a triangle
    that holds an edge twice counts once on it, and a repeated corner makes
    an edge from that vertex to itself. repeats=False: the caller knows that
    no triangle repeats (the table's distinct triangles are all of them)."""
    t = np.sort(np.asarray(faces, dtype=np.int64).reshape(-1, 3), axis=1)
    if len(t) == 0:
        return np.empty(0, np.int64), np.empty(0, np.int64)
    if repeats:
        order = np.lexsort((t[:, 2], t[:, 1], t[:, 0]))
        ranked = t[order]
        repeat = np.zeros(len(t), dtype=bool)
        repeat[1:] = np.all(ranked[1:] == ranked[:-1], axis=1)
        t = ranked[~repeat]
    a, b, c = t[:, 0], t[:, 1], t[:, 2]
    v = np.int64(max(vertex_count, 1))
    ab, bc, ac = a * v + b, b * v + c, a * v + c
    keys = np.concatenate([ab, bc[bc != ab], ac[(ac != ab) & (ac != bc)]])
    return np.unique(keys, return_counts=True)


def open_and_nonmanifold_keys(faces, vertex_count, repeats=True):
    """The keys of the edges with one triangle and of those with three or
    more: the edges whose numbers are the table's open_edges and
    nonmanifold_edges."""
    keys, counts = edge_tallies(faces, vertex_count, repeats)
    return keys[counts == 1], keys[counts >= 3]


def key_vertices(keys, vertex_count):
    """The vertices of the edges behind the keys."""
    v = np.int64(max(vertex_count, 1))
    keys = np.asarray(keys, dtype=np.int64)
    return np.unique(np.concatenate([keys // v, keys % v]))


def loops_of(polygons, loop_starts, loop_totals):
    """The loop indices of the polygons, in their order."""
    polygons = np.asarray(polygons, dtype=np.int64)
    starts = np.asarray(loop_starts, dtype=np.int64)[polygons]
    totals = np.asarray(loop_totals, dtype=np.int64)[polygons]
    offsets = np.cumsum(totals) - totals
    return np.repeat(starts - offsets, totals) + np.arange(int(totals.sum()), dtype=np.int64)


class MeshBodies:
    """The check of one mesh: the module's labels and table, and what the
    add-on needs to act on them (each polygon's body)."""

    def __init__(self, module, vertices, loop_starts, loop_totals, loop_vertices):
        self.vertex_count = len(vertices)
        self.polygon_count = len(loop_starts)
        self.loop_starts = np.asarray(loop_starts, dtype=np.int32)
        self.loop_totals = np.asarray(loop_totals, dtype=np.int32)
        self.loop_vertices = np.asarray(loop_vertices, dtype=np.int32)
        self.faces, self.polygon_of = fan_triangles(self.loop_starts, self.loop_totals, self.loop_vertices)
        if len(self.faces) == 0:
            self.labels = np.empty(0, dtype=np.int32)
            self.table = []
        else:
            vertices = np.ascontiguousarray(np.asarray(vertices, dtype=np.float64).reshape(-1, 3))
            self.labels, self.table = module.bodies(vertices, self.faces)
        self.polygon_bodies = polygon_labels(self.labels, self.polygon_of, self.polygon_count)
        self._edges = None

    @property
    def triangles(self):
        return len(self.faces)

    @property
    def open_edges(self):
        return sum(row["open_edges"] for row in self.table)

    @property
    def nonmanifold_edges(self):
        return sum(row["nonmanifold_edges"] for row in self.table)

    def optional_fields(self):
        """Those of OPTIONAL_FIELDS that the table's rows have."""
        return [f for f in OPTIONAL_FIELDS if self.table and all(f in row for row in self.table)]

    def polygons_in(self, body):
        """A mask of the polygons of body `body` (0 is the largest)."""
        return self.polygon_bodies == body

    def edge_lookup(self):
        """(open keys, non-manifold keys), computed once per check."""
        if self._edges is None:
            repeats = sum(row["triangles"] for row in self.table) != self.triangles
            self._edges = open_and_nonmanifold_keys(self.faces, self.vertex_count, repeats)
        return self._edges

    def loops(self):
        """The polygons' loops as checked: (starts, totals, vertices)."""
        return self.loop_starts, self.loop_totals, self.loop_vertices
