"""The type stub names what the module has, with the same parameters."""

import ast
import inspect
import re

import stlgeoutils
from conftest import SOURCE_DIR

STUB = SOURCE_DIR / "python" / "stlgeoutils.pyi"


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {
        node.name: [a.arg for a in node.args.args]
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


def stub_constants():
    tree = ast.parse(STUB.read_text())
    return {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}


def module_functions():
    functions = {}
    for name, value in vars(stlgeoutils).items():
        if callable(value) and not inspect.isclass(value) and not name.startswith("__"):
            # pybind11 puts the signature on the docstring's first line.
            first = value.__doc__.splitlines()[0]
            params = re.match(rf"{name}\((.*)\) ->", first).group(1)
            functions[name] = [p.split(":")[0].strip() for p in params.split(",") if p.strip()]
    return functions


def test_stub_matches_module():
    assert stub_functions() == module_functions()
    names = {n for n in vars(stlgeoutils) if not n.startswith("_") or n == "__version__"}
    assert stub_constants() | set(stub_functions()) >= names - {"__doc__"}
    assert {n for n in stub_constants()} <= set(vars(stlgeoutils))


def test_every_function_has_a_docstring():
    for name in module_functions():
        doc = getattr(stlgeoutils, name).__doc__
        assert len(doc.splitlines()) >= 3, name


def test_stub_runs():
    # Executing it evaluates every annotation: each names a real type.
    namespace = {}
    exec(compile(STUB.read_text(), str(STUB), "exec"), namespace)
    assert set(stub_functions()) <= set(namespace)
