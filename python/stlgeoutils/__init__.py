"""Is a triangle mesh a single body?

A mesh is a single body when every triangle can be reached from the first one
by stepping across shared edges. Corners are one node when their coordinates
are equal after snapping (a coordinate of magnitude below 1e-9 becomes 0.0);
there is no other tolerance. Triangles that share only a corner are not
connected; an edge used by three or more triangles connects all of them.

Arrays: triangles are (T, 3, 3) or (T, 9) float64 (anything numpy turns into
numbers is converted); faces are (T, 3) integers that fit int32. C-contiguous
float64 and int32 arrays are used without a copy. Calls release the GIL.

Files: read() and read_objects() give a Mesh(vertices, faces) for every
format; check_files() checks many files in worker processes and yields the
rows of `stlgeoutils check --json` (check_file(), one file in this process).

The functions are plain Python functions around the compiled
stlgeoutils._native, so that they pickle by name (for multiprocessing, Dask
and the like); the package imports without numpy, which the first call that
takes or gives an array imports.
"""

from typing import Any as _Any
from typing import NamedTuple as _NamedTuple

from . import _native
from ._batch import check_file, check_files, row_json
from ._native import MAX_INDEXED_TRIANGLES, MAX_SOUP_TRIANGLES, MeshFormatError, __version__

__all__ = [
    "MAX_INDEXED_TRIANGLES",
    "MAX_SOUP_TRIANGLES",
    "Mesh",
    "MeshFormatError",
    "bodies",
    "check_file",
    "check_files",
    "is_single_body",
    "is_single_body_indexed",
    "read",
    "read_objects",
    "row_json",
    "write_report",
]


class Mesh(_NamedTuple):
    """A mesh as read(): vertices (V, 3) float64 and faces (T, 3) int32, 0-based.

    For an STL file (and any file read with merge_positions=True) the vertices
    are the distinct corner positions as the library welds them: snapped
    (|x| < 1e-9 is 0.0), each once, in the order of its first corner. So
    bodies(mesh.vertices, mesh.faces) and is_single_body_indexed(mesh.faces)
    give the answer of the triangles mesh.vertices[mesh.faces]. For OBJ, OFF,
    PLY, 3MF, AMF and glTF they are the file's vertices, joined by index as the
    tool joins them.
    """

    vertices: _Any
    faces: _Any

    def triangles(self):
        """The mesh as a soup, (T, 3, 3) float64: vertices[faces], a new array."""
        return self.vertices[self.faces]


def is_single_body(triangles):
    """True when the triangle soup is a single body.

    triangles: (T, 3, 3) or (T, 9) coordinates, corner by corner, x y z each.
    Corners join by position (after the snap of |x| < 1e-9 to 0.0), triangles by
    shared edges. Raises ValueError for a wrong shape or dtype, no triangles, or
    more than MAX_SOUP_TRIANGLES triangles.
    """
    return _native.is_single_body(triangles)


def is_single_body_indexed(faces):
    """True when the indexed triangles are a single body.

    faces: (T, 3) integers that fit int32. An index is only a key: equal values
    are one node, any value (negative too) is allowed, and positions play no
    part. Raises ValueError for a wrong shape or dtype, an index outside int32, no
    triangles, or more than MAX_INDEXED_TRIANGLES triangles.
    """
    return _native.is_single_body_indexed(faces)


def write_report(triangles, path):
    """Writes the triangles not reached from the first one to `path`.

    The report is the library's ASCII STL solid "UnConnectedTri3s", one facet per
    distinct unreached triangle. Returns their number: 0 for a single body.
    Raises ValueError for bad triangles (as is_single_body) and OSError when the
    report cannot be written.
    """
    return _native.write_report(triangles, path)


def bodies(triangles, faces=None):
    """The bodies of a mesh: (labels, table).

    bodies(triangles) joins corners by position, as is_single_body does;
    bodies(vertices, faces) joins them by index, as is_single_body_indexed does,
    and takes positions from vertices (V, 3) for the figures only.

    labels: int32 array of T entries, the index in `table` of each triangle's
    body (a repeated triangle has its first occurrence's). table: one dict per
    body, largest first (ties: the earlier first triangle), with the fields of
    `stlgeoutils check --json --bodies`: triangles (distinct), first_triangle
    (1-based index of its first triangle in the input), bbox
    ([[minx, miny, minz], [maxx, maxy, maxz]]), area, volume (None unless every
    edge of the body has exactly two triangles), open_edges (one triangle) and
    nonmanifold_edges (three or more).
    """
    return _native.bodies(triangles, faces)


def read(path, merge_positions=False):
    """Reads an STL, OBJ, OFF, PLY, 3MF, AMF or glTF file, told apart by content.

    Every format gives a Mesh(vertices, faces): (V, 3) float64 and (T, 3) int32,
    0-based, polygons split into fans, and bodies(*mesh) gives the answer that
    `stlgeoutils check` gives for the file. An STL's vertices are its distinct
    corner positions as the library welds them (see Mesh); so are those of any
    format with merge_positions=True, so that vertices at equal positions join
    (the tool's --merge-positions). 3MF, AMF and glTF give all their objects as
    one mesh, each object's vertices after the last's (read_objects gives them
    one by one, as the tool checks them).

    Raises, with the reader's message: OSError (its errno subclass, with
    filename, when the system refused: FileNotFoundError, PermissionError,
    IsADirectoryError, ...) when the file cannot be read; MeshFormatError
    (a ValueError) when it is no mesh file or a damaged one, or holds no
    triangle; ValueError when it is past a limit of the library; MemoryError.
    """
    return Mesh(*_native.read(path, merge_positions))


def read_objects(path, merge_positions=False):
    """Reads a file object by object, as the tool checks it.

    A list of (label, mesh): for 3MF, AMF and glTF one entry per object with
    triangles, in the file's order, labelled by its name (or, without one, its
    id); for the other formats one entry labelled "". Each mesh is a Mesh, as
    read() gives it. Raises as read() does.
    """
    return [(label, Mesh(*mesh)) for label, mesh in _native.read_objects(path, merge_positions)]


def _data_address(array, faces=False):
    """The address of the buffer a call would pass to the library for `array`.

    Equal to array.ctypes.data when nothing would be copied; for the tests of
    the no-copy rule.
    """
    return _native.data_address(array, faces)
