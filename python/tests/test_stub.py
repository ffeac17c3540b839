"""The type stub names what the package has, with the same parameters, and
the package's functions are plain Python functions that pickle by name."""

import ast
import inspect
import pickle

import pytest

import stlgeoutils
from conftest import SOURCE_DIR

STUB = SOURCE_DIR / "python" / "stlgeoutils" / "__init__.pyi"


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {
        node.name: [a.arg for a in node.args.args]
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


def stub_names():
    tree = ast.parse(STUB.read_text())
    constants = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    classes = {node.name for node in tree.body if isinstance(node, ast.ClassDef)}
    return constants, classes


def package_functions():
    return {
        name: list(inspect.signature(value).parameters)
        for name, value in vars(stlgeoutils).items()
        if inspect.isfunction(value) and value.__module__.startswith("stlgeoutils") and not name.startswith("__")
    }


def test_stub_matches_package():
    assert stub_functions() == package_functions()
    constants, classes = stub_names()
    public = {n for n in vars(stlgeoutils) if not n.startswith("_") or n == "__version__"}
    # Submodules are no names of the interface.
    public -= {n for n in public if inspect.ismodule(getattr(stlgeoutils, n))}
    # Body is a type of the hints only (the dicts of bodies()).
    assert {n for n in constants | classes | set(stub_functions()) if not n.startswith("_")} - {"Body"} == public - {
        "__version__"
    }
    assert "__version__" in constants
    assert public - {"__version__"} == set(stlgeoutils.__all__)


def test_every_function_has_a_docstring():
    for name in package_functions():
        doc = getattr(stlgeoutils, name).__doc__
        assert len(doc.splitlines()) >= 3, name


def test_stub_runs():
    # Executing it evaluates every annotation: each names a real type.
    namespace = {}
    exec(compile(STUB.read_text(), str(STUB), "exec"), namespace)
    assert set(stub_functions()) <= set(namespace)


def picklers():
    yield pytest.param(pickle, id="pickle")
    try:
        import cloudpickle
    except ImportError:
        return
    yield pytest.param(cloudpickle, id="cloudpickle")


@pytest.mark.parametrize("pickler", list(picklers()))
def test_functions_and_errors_pickle_by_name(pickler):
    # By name: what comes back is the package's own object, not a copy, so
    # that a process that unpickles it (a Dask worker, a multiprocessing
    # child) calls the compiled module of its own.
    for name in stlgeoutils.__all__:
        value = getattr(stlgeoutils, name)
        if callable(value):
            assert pickle.loads(pickler.dumps(value)) is value, name
    error = pickle.loads(pickler.dumps(stlgeoutils.MeshFormatError("a.stl: line 1: bad number 'x'")))
    assert type(error) is stlgeoutils.MeshFormatError and str(error) == "a.stl: line 1: bad number 'x'"
    mesh = stlgeoutils.read(SOURCE_DIR / "examples" / "cube.obj")
    back = pickle.loads(pickler.dumps(mesh))
    assert type(back) is stlgeoutils.Mesh and (back.faces == mesh.faces).all()


def test_the_package_imports_without_numpy():
    # The worker processes of check_files never load numpy: a small
    # max_memory is left to the checks.
    import subprocess
    import sys

    code = "import sys, stlgeoutils; print('numpy' in sys.modules)"
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert result.stdout == "False\n"
