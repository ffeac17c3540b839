"""The Python module's bodies() against is_single_body() on one mesh file.

    PYTHONPATH=<build>/python python3 bench/python_bodies.py FILE [ROUNDS]

Reads FILE as a soup (stlgeoutils.read with merge_positions=True, its
triangles(), so that both calls take the same (T, 3, 3) array), makes one
untimed call of each, then times them in ROUNDS rounds that take the two in
turn, and prints
"TRIANGLES IS_SINGLE_BODY_SECONDS BODIES_SECONDS" (medians).
"""

import statistics
import sys
import time

import stlgeoutils


def main():
    path = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    triangles = stlgeoutils.read(path, merge_positions=True).triangles()
    stlgeoutils.is_single_body(triangles)
    stlgeoutils.bodies(triangles)
    single, bodies = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        stlgeoutils.is_single_body(triangles)
        single.append(time.perf_counter() - start)
        start = time.perf_counter()
        stlgeoutils.bodies(triangles)
        bodies.append(time.perf_counter() - start)
    print(len(triangles), statistics.median(single), statistics.median(bodies))


if __name__ == "__main__":
    main()
