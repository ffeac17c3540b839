"""C-contiguous float64 and int32 arrays reach the library as they are; other
arrays are converted, once, into a buffer of their own."""

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES

SOUP = stlgeoutils.read(EXAMPLES / "two-cubes.stl").triangles()
VERTICES, FACES = stlgeoutils.read(EXAMPLES / "cube.obj")


def passed(array, faces=False):
    return stlgeoutils._data_address(array, faces=faces)


@pytest.mark.parametrize(
    "array",
    [SOUP, SOUP.reshape(-1, 9), SOUP[3:7], np.ascontiguousarray(SOUP[::-1])],
    ids=["(T,3,3)", "(T,9)", "row slice", "reversed copy"],
)
def test_contiguous_soup_is_not_copied(array):
    assert array.flags.c_contiguous
    assert passed(array) == array.ctypes.data


def test_read_only_soup_is_not_copied():
    array = SOUP.copy()
    array.flags.writeable = False
    assert passed(array) == array.ctypes.data


@pytest.mark.parametrize("array", [FACES, FACES[2:5]], ids=["faces", "row slice"])
def test_contiguous_faces_are_not_copied(array):
    assert array.dtype == np.int32 and array.flags.c_contiguous
    assert passed(array, faces=True) == array.ctypes.data


@pytest.mark.parametrize(
    "array",
    [
        SOUP.astype(np.float32),
        np.asfortranarray(SOUP),
        SOUP[::2],
        SOUP.astype(">f8"),
    ],
    ids=["float32", "Fortran order", "every other row", "big-endian"],
)
def test_other_soups_are_converted(array):
    address = passed(array)
    assert address != array.ctypes.data
    assert stlgeoutils.is_single_body(array) is False


def test_unaligned_soup_is_converted():
    raw = np.zeros(SOUP.nbytes + 1, dtype=np.uint8)
    unaligned = raw[1:].view(np.float64).reshape(SOUP.shape)
    unaligned[...] = SOUP
    assert not unaligned.flags.aligned
    assert passed(unaligned) % 8 == 0
    assert stlgeoutils.is_single_body(unaligned) is False


@pytest.mark.parametrize("dtype", [np.int64, np.uint16, np.int8])
def test_other_faces_are_converted(dtype):
    array = FACES.astype(dtype)
    assert passed(array, faces=True) != array.ctypes.data
    assert stlgeoutils.is_single_body_indexed(array)


def test_read_hands_over_its_buffers():
    # The reader's (or the weld's) vectors become the arrays: contiguous,
    # owned, writable, of the types the calls take without a copy.
    stl = stlgeoutils.read(EXAMPLES / "two-cubes.stl")
    for array in (*stl, VERTICES, FACES):
        assert array.flags.c_contiguous and array.flags.writeable
        assert array.base is not None
    assert passed(stl.faces, faces=True) == stl.faces.ctypes.data
    assert stl.vertices.dtype == np.float64 and stl.vertices.shape == (16, 3) and stl.faces.shape == (24, 3)
    assert VERTICES.shape == (8, 3) and FACES.shape == (12, 3) and FACES.dtype == np.int32
