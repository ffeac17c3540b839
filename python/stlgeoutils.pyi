"""Is a triangle mesh a single body? Type hints of the compiled module."""

import os
from typing import List, Optional, Tuple, TypedDict, Union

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

def read(
    path: _Path, merge_positions: bool = False
) -> Union[npt.NDArray[np.float64], Tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]]]:
    """Triangles (T, 3, 3) for STL (and merge_positions=True), else (vertices, faces)."""

def read_objects(
    path: _Path, merge_positions: bool = False
) -> List[Tuple[str, Union[npt.NDArray[np.float64], Tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]]]]]:
    """(label, mesh) per object, as the tool checks them; one entry for single-mesh formats."""

def _data_address(array: npt.ArrayLike, faces: bool = False) -> int: ...
