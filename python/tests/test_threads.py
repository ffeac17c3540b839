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
        stlgeoutils.read(EXAMPLES / "two-cubes.stl").triangles().tolist(),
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


class Scribbler:
    """Writes into an array from another thread, in a loop, while the
    module works on it with the interpreter unlocked."""

    def __init__(self, array, value):
        import threading

        self.flat = array.reshape(-1)
        self.value = value
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        k = 0
        while not self.stop.is_set():
            self.flat[::7] = self.value(k)
            k += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def test_arrays_changed_during_calls_never_crash(tmp_path):
    # Every function, on arrays another thread keeps changing: answers may
    # be wrong, nothing may be read or written outside the arrays and the
    # library's tables. Indices drift below the smallest the call first saw.
    faces = np.arange(3 * 20000, dtype=np.int32).reshape(-1, 3) // 3
    faces += np.arange(3, dtype=np.int32)
    with Scribbler(faces, lambda k: -1 - (k // 10) % 39000):
        for _ in range(200):
            stlgeoutils.is_single_body_indexed(faces)
    vertices = np.zeros((20002, 3))
    good = faces.copy()
    good[:] = np.arange(3 * 20000, dtype=np.int32).reshape(-1, 3) // 3 + np.arange(3, dtype=np.int32)
    with Scribbler(good, lambda k: k % 20002):
        for _ in range(50):
            stlgeoutils.bodies(vertices, good)
    soup = strips(4).astype(np.float64)
    values = [0.0, 1.0, float("nan"), -0.0, 1e-10, 5.0]
    with Scribbler(soup, lambda k: values[k % len(values)]):
        for _ in range(50):
            stlgeoutils.is_single_body(soup)
            stlgeoutils.bodies(soup)
            stlgeoutils.write_report(soup, tmp_path / "report.stl")
