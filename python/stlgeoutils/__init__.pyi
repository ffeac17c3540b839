"""Is a triangle mesh a single body? Type hints of the package."""

import os
from typing import Any, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str
MAX_SOUP_TRIANGLES: int
MAX_INDEXED_TRIANGLES: int

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# (T, 3, 3) or (T, 9) coordinates; float64 C-contiguous arrays go without a copy.
_Triangles = npt.ArrayLike
# (T, 3) integer indices that fit int32; int32 C-contiguous arrays go without a copy.
_Faces = npt.ArrayLike

class MeshFormatError(ValueError): ...

class Mesh(NamedTuple):
    vertices: npt.NDArray[np.float64]
    faces: npt.NDArray[np.int32]
    def triangles(self) -> npt.NDArray[np.float64]: ...

class Body(TypedDict):
    triangles: int
    first_triangle: int
    bbox: List[List[float]]
    area: float
    volume: Optional[float]
    open_edges: int
    nonmanifold_edges: int

def is_single_body(triangles: _Triangles) -> bool:
    """True when the triangle soup is a single body."""

def is_single_body_indexed(faces: _Faces) -> bool:
    """True when the indexed triangles are a single body."""

def write_report(triangles: _Triangles, path: _Path) -> int:
    """Writes the triangles not reached from the first one to path; returns their number."""

def bodies(
    triangles: npt.ArrayLike, faces: Optional[_Faces] = None
) -> Tuple[npt.NDArray[np.int32], List[Body]]:
    """(labels, table): bodies(triangles) or bodies(vertices, faces)."""

def read(path: _Path, merge_positions: bool = False) -> Mesh:
    """Mesh(vertices, faces) for every format; an STL's vertices welded as the library welds them."""

def read_objects(path: _Path, merge_positions: bool = False) -> List[Tuple[str, Mesh]]:
    """(label, mesh) per object, as the tool checks them; one entry for single-mesh formats."""

# A row of `stlgeoutils check --json`: the check's fields, or path, error and class.
_Row = Dict[str, Any]

def check_files(
    paths: Iterable[_Path],
    jobs: Optional[int] = None,
    timeout: Optional[float] = None,
    max_memory: Optional[int] = None,
    bodies: bool = False,
    merge_positions: bool = False,
) -> Iterator[_Row]:
    """The rows of the files, checked in worker processes, in the order of paths."""

def check_file(path: _Path, bodies: bool = False, merge_positions: bool = False) -> List[_Row]:
    """The rows of one file, checked in this process."""

def row_json(row: _Row) -> str:
    """A row as `stlgeoutils check --json` prints it, without its newline."""

def _data_address(array: npt.ArrayLike, faces: bool = False) -> int: ...
