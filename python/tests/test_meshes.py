"""The C++ suites' table of small meshes, through every function of the module,
with the bodies checked against a union-find written here from the joining rules."""

import numpy as np
import pytest

import stlgeoutils
from conftest import MESHES, indexed_cases, soup_cases


def named(name):
    return next(m for m in MESHES["soups"] if m["name"] == name)["triangles"]


def snapped(triangles):
    t = np.asarray(triangles, dtype=np.float64).reshape(-1, 3, 3)
    return np.where(np.abs(t) < 1e-9, 0.0, t)


def oracle(node_keys):
    """Bodies of triangles given as rows of three hashable node keys.

    Returns (distinct triangle of each input triangle, component of each
    distinct triangle, triangle count of each edge keyed by node pair)."""
    nodes = {}
    tri_ids = {}
    tri_of_input = []
    tri_nodes = []
    for corners in node_keys:
        ids = [nodes.setdefault(k, len(nodes)) for k in corners]
        key = tuple(sorted(ids))
        if key not in tri_ids:
            tri_ids[key] = len(tri_ids)
            tri_nodes.append(ids)
        tri_of_input.append(tri_ids[key])
    parent = list(range(len(tri_nodes)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    edges = {}
    for t, (a, b, c) in enumerate(tri_nodes):
        for edge in {tuple(sorted(p)) for p in ((a, b), (b, c), (c, a))}:
            edges.setdefault(edge, []).append(t)
    for on in edges.values():
        for t in on[1:]:
            parent[find(t)] = find(on[0])
    return tri_of_input, [find(t) for t in range(len(tri_nodes))], edges, tri_nodes


def soup_keys(triangles):
    # Bytes of the snapped doubles: a NaN joins only the same bit pattern.
    return [[corner.tobytes() for corner in tri] for tri in snapped(triangles)]


def check_bodies(labels, table, node_keys):
    tri_of_input, component, edges, tri_nodes = oracle(node_keys)
    assert labels.dtype == np.int32 and labels.shape == (len(node_keys),)
    # The same partition of the input triangles.
    pairs = {}
    for label, tri in zip(labels.tolist(), tri_of_input):
        assert pairs.setdefault(label, component[tri]) == component[tri]
    assert len(set(pairs.values())) == len(pairs) == len(table)
    # Each row: its distinct triangles, its first triangle, its edges.
    for rank, body in enumerate(table):
        members = {tri_of_input[i] for i in np.flatnonzero(labels == rank)}
        assert body["triangles"] == len(members)
        assert body["first_triangle"] == int(np.flatnonzero(labels == rank)[0]) + 1
        on_counts = [len(on) for on in edges.values() if component[on[0]] == pairs[rank]]
        assert body["open_edges"] == on_counts.count(1)
        assert body["nonmanifold_edges"] == sum(1 for n in on_counts if n >= 3)
        assert (body["volume"] is None) == any(n != 2 for n in on_counts)
    # Largest first, ties to the earlier first triangle.
    order = [(-b["triangles"], b["first_triangle"]) for b in table]
    assert order == sorted(order)
    return tri_of_input, component


@pytest.mark.parametrize("mesh", soup_cases())
def test_soup_answers(mesh, tmp_path):
    triangles = mesh["triangles"]
    assert stlgeoutils.is_single_body(triangles) is mesh["single_body"]
    assert stlgeoutils.is_single_body(triangles.reshape(-1, 9)) is mesh["single_body"]
    assert stlgeoutils.is_single_body(triangles.tolist()) is mesh["single_body"]
    report = tmp_path / "report.stl"
    assert stlgeoutils.write_report(triangles, report) == mesh["free_tri3s"]
    text = report.read_text()
    assert text.startswith("solid UnConnectedTri3s\n") and text.endswith("endsolid UnConnectedTri3s")
    assert text.count("\tfacet\n") == mesh["free_tri3s"]


@pytest.mark.parametrize("mesh", soup_cases())
def test_soup_bodies(mesh):
    triangles = mesh["triangles"]
    labels, table = stlgeoutils.bodies(triangles)
    tri_of_input, component = check_bodies(labels, table, soup_keys(triangles))
    assert (len(table) == 1) is mesh["single_body"]
    unreached = len(component) - table[labels[0]]["triangles"]
    assert unreached == mesh["free_tri3s"]


# Figures of NaN corners are NaN: nothing to compare.
@pytest.mark.parametrize("mesh", [c for c in soup_cases() if not np.isnan(c.values[0]["triangles"]).any()])
def test_soup_figures(mesh):
    triangles = mesh["triangles"]
    labels, table = stlgeoutils.bodies(triangles)
    t = snapped(triangles)
    # Repeated triangles count once, in any corner order.
    keys = [tuple(sorted(map(tuple, tri))) for tri in t.tolist()]
    first_of = {}
    for i, key in enumerate(keys):
        first_of.setdefault(key, i)
    for rank, body in enumerate(table):
        mine = np.flatnonzero(labels == rank)
        corners = t[mine].reshape(-1, 3)
        assert body["bbox"] == [corners.min(axis=0).tolist(), corners.max(axis=0).tolist()]
        distinct = t[[i for i in mine if first_of[keys[i]] == i]]
        area = sum(0.5 * np.linalg.norm(np.cross(b - a, c - a)) for a, b, c in distinct)
        assert body["area"] == pytest.approx(area, rel=1e-12, abs=1e-12)
        if body["volume"] is not None:
            volume = sum(np.dot(a, np.cross(b, c)) for a, b, c in distinct) / 6
            assert body["volume"] == pytest.approx(abs(volume), rel=1e-12)


@pytest.mark.parametrize("mesh", indexed_cases())
def test_indexed_answers(mesh):
    faces = mesh["faces"]
    assert stlgeoutils.is_single_body_indexed(faces) is mesh["single_body"]
    assert stlgeoutils.is_single_body_indexed(faces.astype(np.int64)) is mesh["single_body"]
    assert stlgeoutils.is_single_body_indexed(faces.tolist()) is mesh["single_body"]


@pytest.mark.parametrize("mesh", indexed_cases())
def test_indexed_bodies(mesh):
    # Indices are only keys: renumbered from 0 they give the same bodies.
    values, renumbered = np.unique(mesh["faces"], return_inverse=True)
    renumbered = renumbered.reshape(-1, 3)
    vertices = np.arange(3 * len(values), dtype=np.float64).reshape(-1, 3)
    labels, table = stlgeoutils.bodies(vertices, renumbered)
    check_bodies(labels, table, renumbered.tolist())
    assert (len(table) == 1) is mesh["single_body"]


def test_edges_not_vertices():
    # Two cubes sharing a corner: one position, no edge, two bodies; the
    # same cubes as a soup and as vertices[faces] of one indexed mesh.
    soup = named("CubesSharingACorner")
    vertices, inverse = np.unique(soup.reshape(-1, 3), axis=0, return_inverse=True)
    faces = inverse.reshape(-1, 3).astype(np.int32)
    assert not stlgeoutils.is_single_body(vertices[faces])
    assert not stlgeoutils.is_single_body_indexed(faces)
    assert len(stlgeoutils.bodies(vertices, faces)[1]) == 2


def test_input_forms_agree():
    # float32, Fortran order, strided, read-only and byte-swapped input all
    # give the float64 answer.
    mesh = named("CubeAndLooseTriangle")
    wide = np.zeros((mesh.shape[0], 3, 6))
    wide[:, :, ::2] = mesh
    readonly = mesh.copy()
    readonly.flags.writeable = False
    forms = [
        mesh.astype(np.float32),
        np.asfortranarray(mesh),
        wide[:, :, ::2],
        readonly,
        mesh.astype(">f8"),
        mesh.astype(np.int64),
    ]
    expected = stlgeoutils.bodies(mesh)
    for form in forms:
        assert stlgeoutils.is_single_body(form) is False
        labels, table = stlgeoutils.bodies(form)
        assert labels.tolist() == expected[0].tolist() and table == expected[1]
