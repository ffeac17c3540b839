"""Every way a call is refused: the module raises where the library would
only answer false, and says why."""

import errno
import os
import subprocess
import sys

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES, TOOL, tool_env

CUBE = stlgeoutils.read(EXAMPLES / "cube.stl").triangles()
CUBE_VERTICES, CUBE_FACES = stlgeoutils.read(EXAMPLES / "cube.obj")
MAX_SOUP = stlgeoutils.MAX_SOUP_TRIANGLES
MAX_INDEXED = stlgeoutils.MAX_INDEXED_TRIANGLES


def past_soup_limit():
    # One triangle repeated by a zero stride: the shape without the memory.
    return np.broadcast_to(CUBE[0].reshape(9), (MAX_SOUP + 1, 9))


def past_indexed_limit():
    return np.broadcast_to(np.array([0, 1, 2], dtype=np.int32), (MAX_INDEXED + 1, 3))


class Unreadable:
    """An array-like that numpy cannot turn into numbers: its conversion
    raises TypeError, as a tensor in a device's memory does."""

    def __array__(self, dtype=None, copy=None):
        raise TypeError("cannot give its memory to numpy")


BAD_TRIANGLES = [
    ("empty list", [], "expected shape (T, 3, 3) or (T, 9), got (0,)"),
    ("flat", np.zeros(9), "got (9,)"),
    ("corners of two", np.zeros((4, 3, 2)), "got (4, 3, 2)"),
    ("eight values", np.zeros((4, 8)), "got (4, 8)"),
    ("no triangles", np.zeros((0, 3, 3)), "no triangles"),
    ("no triangles flat", np.zeros((0, 9)), "no triangles"),
    ("complex", np.zeros((1, 9), dtype=complex), "dtype complex128"),
    ("bool", np.zeros((1, 9), dtype=bool), "dtype bool"),
    ("text", np.full((1, 9), "1"), "dtype <U1"),
    ("objects", np.array([[None] * 9], dtype=object), "dtype object"),
    ("ragged", [[0, 0, 0], [1, 1]], "not an array of numbers"),
    ("conversion raises TypeError", Unreadable(), "not an array of numbers (TypeError: cannot give its memory to numpy"),
    ("past the limit", past_soup_limit(), f"{MAX_SOUP + 1} triangles, more than the library takes in one call ({MAX_SOUP}"),
]

BAD_FACES = [
    ("empty", [], "expected shape (T, 3), got (0,)"),
    ("quads", np.zeros((2, 4), dtype=np.int32), "got (2, 4)"),
    ("no triangles", np.zeros((0, 3), dtype=np.int32), "no triangles"),
    ("floats", np.zeros((1, 3)), "expected integer indices, got dtype float64"),
    ("bool", np.zeros((1, 3), dtype=bool), "dtype bool"),
    ("above int32", np.array([[0, 1, 2**31]]), f"the index {2**31} does not fit a signed 32-bit integer"),
    ("below int32", np.array([[0, 1, -(2**31) - 1]]), f"the index {-(2**31) - 1} does not fit"),
    ("uint64", np.array([[0, 1, 2**64 - 1]], dtype=np.uint64), f"the index {2**64 - 1} does not fit"),
    ("conversion raises TypeError", Unreadable(), "not an array of numbers (TypeError: cannot give its memory to numpy"),
    ("past the limit", past_indexed_limit(), f"{MAX_INDEXED + 1} triangles, more than the library takes in one call ({MAX_INDEXED}"),
]


@pytest.mark.parametrize("value,message", [pytest.param(v, m, id=n) for n, v, m in BAD_TRIANGLES])
@pytest.mark.parametrize(
    "call",
    [
        pytest.param(stlgeoutils.is_single_body, id="is_single_body"),
        # The triangles are refused before the path is looked at: no file.
        pytest.param(lambda t: stlgeoutils.write_report(t, "/nonexistent/report.stl"), id="write_report"),
        pytest.param(stlgeoutils.bodies, id="bodies"),
        pytest.param(stlgeoutils._data_address, id="_data_address"),
    ],
)
def test_bad_triangles(call, value, message):
    with pytest.raises(ValueError) as raised:
        call(value)
    assert message in str(raised.value)
    assert str(raised.value).startswith("triangles: ")


@pytest.mark.parametrize("value,message", [pytest.param(v, m, id=n) for n, v, m in BAD_FACES])
@pytest.mark.parametrize(
    "call",
    [
        pytest.param(stlgeoutils.is_single_body_indexed, id="is_single_body_indexed"),
        pytest.param(lambda f: stlgeoutils.bodies(CUBE_VERTICES, f), id="bodies"),
    ],
)
def test_bad_faces(call, value, message):
    with pytest.raises(ValueError, match="^faces: ") as raised:
        call(value)
    assert message in str(raised.value)


@pytest.mark.parametrize(
    "vertices,faces,message",
    [
        (np.zeros((8, 2)), CUBE_FACES, "vertices: expected shape (V, 3), got (8, 2)"),
        (np.zeros((8, 3), dtype=complex), CUBE_FACES, "vertices: expected float64 coordinates, got dtype complex128"),
        (CUBE_VERTICES[:7], CUBE_FACES, "faces: the index 7 is not a vertex index (there are 7 vertices)"),
        (CUBE_VERTICES, CUBE_FACES - 1, "faces: the index -1 is not a vertex index (there are 8 vertices)"),
        (Unreadable(), CUBE_FACES, "vertices: not an array of numbers (TypeError: cannot give its memory to numpy"),
    ],
    ids=["vertex shape", "vertex dtype", "index past the vertices", "negative index", "vertex conversion raises TypeError"],
)
def test_bad_indexed_bodies(vertices, faces, message):
    with pytest.raises(ValueError) as raised:
        stlgeoutils.bodies(vertices, faces)
    assert str(raised.value).startswith(message)


def test_limits_are_the_library_s():
    # Nine doubles per triangle in an unsigned 32-bit count; three new ids per
    # triangle, signed 32-bit, counted from 1.
    assert MAX_SOUP == (2**32 - 1) // 9
    assert MAX_INDEXED == (2**31 - 2) // 3


def test_zero_strides_are_copied_not_refused():
    # One triangle a million times over: the same triangle, one body.
    faces = np.broadcast_to(np.array([0, 1, 2], dtype=np.int32), (10**6, 3))
    assert stlgeoutils.is_single_body_indexed(faces)


def test_report_paths(tmp_path):
    (tmp_path / "file").write_text("")
    cases = [
        (tmp_path / "missing" / "report.stl", FileNotFoundError),
        (tmp_path, IsADirectoryError),
        (tmp_path / "file" / "report.stl", NotADirectoryError),
        ("/dev/null", OSError),
    ]
    for path, error in cases:
        with pytest.raises(error) as raised:
            stlgeoutils.write_report(CUBE, path)
        assert str(path) in str(raised.value)
    for path in ["", "a\0b"]:
        with pytest.raises(ValueError, match="^path: "):
            stlgeoutils.write_report(CUBE, path)
    assert not (tmp_path / "missing").exists()


def test_report_path_forms(tmp_path):
    # str, bytes and os.PathLike name the same file.
    for path in [str(tmp_path / "a.stl"), os.fsencode(tmp_path / "b.stl"), tmp_path / "c.stl"]:
        assert stlgeoutils.write_report(CUBE, path) == 0
        assert os.path.getsize(path) == len("solid UnConnectedTri3s\nendsolid UnConnectedTri3s")


def tool_message(path):
    result = subprocess.run([str(TOOL), "check", str(path)], capture_output=True, text=True, env=tool_env())
    assert result.returncode == 2
    assert result.stderr.startswith("stlgeoutils: ")
    return result.stderr[len("stlgeoutils: ") :].rstrip("\n")


# name, how to make it, the exception, its errno (None: not an errno
# OSError), the class of its check_files row.
UNREADABLE = [
    ("short.stl", lambda p: p.write_bytes(b"garbage\n"), stlgeoutils.MeshFormatError, None, "format"),
    ("empty.obj", lambda p: p.write_text("v 0 0 0\n"), stlgeoutils.MeshFormatError, None, "format"),
    ("bad.off", lambda p: p.write_text("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"), stlgeoutils.MeshFormatError, None, "format"),
    (
        "huge.ply",
        lambda p: p.write_text("ply\nformat ascii 1.0\nelement vertex 3000000000\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"),
        ValueError,
        None,
        "limit",
    ),
    ("missing.stl", lambda p: None, FileNotFoundError, errno.ENOENT, "io"),
    ("directory.stl", lambda p: p.mkdir(), IsADirectoryError, errno.EISDIR, "io"),
    ("under-a-file.stl", lambda p: (p.parent / "plain").write_text("") or None, NotADirectoryError, errno.ENOTDIR, "io"),
    ("fifo.stl", lambda p: os.mkfifo(p), OSError, None, "io"),
]


@pytest.mark.parametrize(
    "name,make,error,number,kind", [pytest.param(*case, id=case[0]) for case in UNREADABLE]
)
def test_unreadable_files(tmp_path, name, make, error, number, kind):
    path = tmp_path / name
    make(path)
    if name == "under-a-file.stl":
        path = tmp_path / "plain" / name
    # The tool walks a directory for mesh files; the reader refuses it.
    message = f"{path}: is a directory" if path.is_dir() else tool_message(path)
    for merge in (False, True):
        for read in (stlgeoutils.read, stlgeoutils.read_objects):
            with pytest.raises(error) as raised:
                read(path, merge_positions=merge)
            # The class, and not a neighbour's: a format error is no OSError,
            # a system error no ValueError, a limit no format error.
            assert isinstance(raised.value, OSError) == (kind == "io")
            assert isinstance(raised.value, stlgeoutils.MeshFormatError) == (kind == "format")
            if number is not None:
                # The errno's own subclass: args (errno, what the tool says),
                # the path as given.
                assert (raised.value.errno, raised.value.filename) == (number, path)
                assert f"{path}: {raised.value.strerror}" == message
            else:
                # The reader's own message, as the tool prints it.
                assert str(raised.value) == message
    [row] = stlgeoutils.check_files([path], jobs=1)
    assert row == {"path": str(path), "error": message[len(str(path)) + 2 :], "class": kind}


def test_empty_path():
    with pytest.raises(ValueError, match="^path: "):
        stlgeoutils.read("")


def test_report_cut_short(tmp_path):
    # A file size limit below the report's size: the library's write fails
    # silently, and the module finds the report incomplete.
    two_cubes = EXAMPLES / "two-cubes.stl"
    report = tmp_path / "report.stl"
    code = (
        "import resource, signal, stlgeoutils\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "triangles = stlgeoutils.read(%r).triangles()\n"
        "print(stlgeoutils.write_report(triangles, %r))\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (100, resource.RLIM_INFINITY))\n"
        "try:\n"
        "    stlgeoutils.write_report(triangles, %r)\n"
        "except OSError as e:\n"
        "    print(e)\n" % (str(two_cubes), str(report), str(report))
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["12", f"{report}: the report was not written whole"]
    assert os.path.getsize(report) <= 100


def test_report_replaces_an_earlier_one(tmp_path):
    report = tmp_path / "report.stl"
    assert stlgeoutils.write_report(stlgeoutils.read(EXAMPLES / "two-cubes.stl").triangles(), report) == 12
    assert stlgeoutils.write_report(CUBE, report) == 0
    assert report.read_text() == "solid UnConnectedTri3s\nendsolid UnConnectedTri3s"


def test_messages_name_undecodable_paths(tmp_path):
    # A file name that is not UTF-8 comes back as os.fsdecode gives it.
    path = os.fsencode(tmp_path) + b"/\xff.stl"
    with open(path, "wb") as f:
        f.write(b"garbage\n")
    with pytest.raises(stlgeoutils.MeshFormatError) as raised:
        stlgeoutils.read(path)
    assert str(raised.value).startswith(os.fsdecode(path) + ": too short for a binary STL")
    with pytest.raises(FileNotFoundError) as raised:
        stlgeoutils.read(path + b"-missing")
    assert raised.value.filename == path + b"-missing"
