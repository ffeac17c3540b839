"""Many threads calling at once get the answers of one thread calling alone:
the module keeps nothing between calls, and the library holds no state."""

import concurrent.futures

import numpy as np

import stlgeoutils
from conftest import EXAMPLES, MESHES


STRIP = next(m for m in MESHES["soups"] if m["name"] == "Strip1000")["triangles"]


def strips(count):
    # Strips 500 units long, 600 apart: `count` bodies of 1000 triangles.
    return np.concatenate([STRIP + [600.0 * j, 0, 0] for j in range(count)])


def work(soup, report):
    labels, table = stlgeoutils.bodies(soup)
    faces = np.unique(soup.reshape(-1, 3), axis=0, return_inverse=True)[1].reshape(-1, 3)
    return (
        stlgeoutils.is_single_body(soup),
        stlgeoutils.is_single_body_indexed(faces),
        stlgeoutils.write_report(soup, report),
        labels.tolist(),
        table,
        stlgeoutils.read(EXAMPLES / "two-cubes.stl").tolist(),
    )


def test_threads_calling_at_once(tmp_path):
    soups = [m["triangles"] for m in MESHES["soups"]] + [strips(k + 1) for k in range(8)]
    jobs = [(soup, tmp_path / f"report-{k}.stl") for k, soup in enumerate(soups)]
    alone = [work(soup, tmp_path / "alone.stl") for soup, _ in jobs]
    assert [len(result[4]) for result in alone[-8:]] == list(range(1, 9))
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            together = list(pool.map(lambda job: work(*job), jobs))
            # repr: NaN figures (of NaN corners) compare equal as text.
            assert repr(together) == repr(alone)
    for k, (soup, report) in enumerate(jobs):
        assert report.read_text().count("endfacet") == alone[k][2]
