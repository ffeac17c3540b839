"""What the module adds to the library call, on a 1M-triangle soup.

Times stlgeoutils.is_single_body(soup) against the library's own exported
IsSingleBody on the same buffer (through ctypes, which adds a microsecond or
so), in interleaved rounds, and prints the medians and the ratio. Then the
fixed cost of a one-triangle call both ways, the cost of a converted (float32)
input, how much Python runs beside a call, and four threads against one.

    PYTHONPATH=build/release/python taskset -c 2-5 python3 python/bench/overhead.py [TRIANGLES [ROUNDS]]

Instruction counts, repeatable under load: run one call of each kind under
`valgrind --tool=callgrind` and compare the inclusive counts of
pybind11::cpp_function::dispatcher (the whole module call) and of the
library's IsSingleBodyInner in libQuelvarSTLGeoutils.so (callgrind_annotate
--inclusive=yes).
"""

import concurrent.futures
import ctypes
import os
import pathlib
import statistics
import sys
import threading
import time

import numpy as np

import stlgeoutils

BUILD = pathlib.Path(stlgeoutils.__file__).resolve().parents[2]


def grid(triangles, shift=0.0):
    """A grid surface of two triangles per quad, row by row as a mesher writes it: one body."""
    cols = 1000
    rows = max(1, triangles // (2 * cols))
    y, x = np.mgrid[0:rows, 0:cols].astype(np.float64)
    x = x.ravel() + shift
    y = y.ravel()
    z = np.zeros_like(x)
    a = np.stack([x, y, z], 1)
    b = np.stack([x + 1, y, z], 1)
    c = np.stack([x + 1, y + 1, z], 1)
    d = np.stack([x, y + 1, z], 1)
    soup = np.empty((rows * cols, 2, 3, 3))
    soup[:, 0] = np.stack([a, b, c], 1)
    soup[:, 1] = np.stack([a, c, d], 1)
    return soup.reshape(-1, 3, 3)


def plain_call():
    library = ctypes.CDLL(str(BUILD / "libQuelvarSTLGeoutils.so"))
    function = library["_ZN18QuelvarSTLGeoUtils12IsSingleBodyEjPd"]
    function.restype = ctypes.c_bool
    function.argtypes = [ctypes.c_uint32, ctypes.c_void_p]
    return lambda soup: function(soup.size, soup.ctypes.data)


def seconds(call, *args):
    start = time.perf_counter()
    answer = call(*args)
    return time.perf_counter() - start, answer


def main():
    triangles = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    soup = grid(triangles)
    plain = plain_call()
    print(f"soup: {len(soup)} triangles, {soup.nbytes / 1e6:.0f} MB float64; {rounds} interleaved rounds")
    module_times, plain_times = [], []
    for r in range(rounds + 1):
        # Each goes first in every other round: a call right after another
        # may find the heap in a different state.
        if r % 2 == 0:
            m, single_m = seconds(stlgeoutils.is_single_body, soup)
            p, single_p = seconds(plain, soup)
        else:
            p, single_p = seconds(plain, soup)
            m, single_m = seconds(stlgeoutils.is_single_body, soup)
        assert single_m and single_p
        if r > 0:  # the first round warms the heap and the page cache
            module_times.append(m)
            plain_times.append(p)
    module_median = statistics.median(module_times)
    plain_median = statistics.median(plain_times)
    print(f"library IsSingleBody (ctypes):   median {plain_median * 1e3:8.2f} ms")
    print(f"stlgeoutils.is_single_body:      median {module_median * 1e3:8.2f} ms")
    print(f"module / library:                {module_median / plain_median:.3f}")

    # The fixed cost of a call: one triangle, many times.
    one = soup[:1].copy()
    small_module, small_plain = [], []
    for _ in range(21):
        small_module.append(seconds(lambda: [stlgeoutils.is_single_body(one) for _ in range(1000)])[0] / 1000)
        small_plain.append(seconds(lambda: [plain(one) for _ in range(1000)])[0] / 1000)
    print(f"one triangle: module {statistics.median(small_module) * 1e6:.2f} us, "
          f"library through ctypes {statistics.median(small_plain) * 1e6:.2f} us per call")

    narrow = soup.astype(np.float32)
    narrow_times = [seconds(stlgeoutils.is_single_body, narrow)[0] for _ in range(5)]
    print(f"float32 input (one conversion):  median {statistics.median(narrow_times) * 1e3:8.2f} ms")

    # The GIL is released during the call: while another thread is in it,
    # this one keeps running Python (with the GIL held it would get about one
    # switch interval, 5 ms, of the call's time).
    done = threading.Event()
    inside = []

    def call():
        start = time.perf_counter()
        stlgeoutils.is_single_body(soup)
        inside.append(time.perf_counter() - start)
        done.set()

    worker = threading.Thread(target=call)
    spins = 0
    worker.start()
    start = time.perf_counter()
    while not done.is_set():
        spins += 1
    ran = time.perf_counter() - start
    worker.join()
    print(f"GIL: this thread ran {ran * 1e3:.1f} ms ({spins} loop turns) of a "
          f"{inside[0] * 1e3:.1f} ms call in another thread")

    meshes = [grid(triangles // 4, shift=2000.0 * k) for k in range(4)]
    serial = statistics.median(
        seconds(lambda: [stlgeoutils.is_single_body(m) for m in meshes])[0] for _ in range(5)
    )
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        threaded = statistics.median(
            seconds(lambda: list(pool.map(stlgeoutils.is_single_body, meshes)))[0] for _ in range(5)
        )
    cpus = len(os.sched_getaffinity(0))
    print(f"4 meshes of {triangles // 4}: one thread {serial * 1e3:.2f} ms, "
          f"four threads {threaded * 1e3:.2f} ms ({serial / threaded:.2f}x, {cpus} CPUs allowed)")

if __name__ == "__main__":
    main()
