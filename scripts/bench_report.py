#!/usr/bin/env python3
"""Turns one benchmark run into docs/performance.md and its log-log plot.

usage: bench_report.py RESULTS.csv RESULTS.md PLOT.png PERFORMANCE.md [ANALYSIS.md]

ANALYSIS.md, hand-written (bench/analysis.md), follows the goal table: where
the time goes and why a goal is missed.
"""
import csv
import datetime
import os
import platform
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# The approaches that answer the whole question, drawn on the plot.
PLOTTED = ["IsSingleBody", "IsSingleBodyQuick", "ordered-maps", "admesh", "meshopt+uf", "cgal",
           "read-floor"]


def machine():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
        compiler = compiler.splitlines()[0]
    except (OSError, IndexError):
        compiler = "unknown compiler"
    return f"{model}, {os.cpu_count()} cores; {compiler}; {platform.system()}"


def plot(rows, path):
    fig, axes = plt.subplots(1, 2, figsize=(12, 5), sharey=True)
    for ax, mesh in zip(axes, ["torus", "torus-shuffled"]):
        for approach in PLOTTED:
            points = sorted((int(r["triangles"]), float(r["ns_per_triangle"]))
                            for r in rows if r["mesh"] == mesh and r["approach"] == approach)
            if points:
                xs, ys = zip(*points)
                ax.plot(xs, ys, marker="o", label=approach,
                        linestyle="--" if approach == "read-floor" else "-")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(f"closed {mesh.replace('-', ', ')}")
        ax.set_xlabel("triangles")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per triangle (whole call)")
    axes[1].legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    csv_path, md_path, png_path, out_path = sys.argv[1:5]
    with open(csv_path) as f:
        rows = list(csv.DictReader(f))
    with open(md_path) as f:
        tables = f.read()
    analysis = ""
    if len(sys.argv) > 5 and os.path.exists(sys.argv[5]):
        with open(sys.argv[5]) as f:
            analysis = f.read()
    # The goals first, then the analysis, then every case.
    goals, _, cases = tables.partition("## Every case")
    tables = goals + analysis + ("\n## Every case" + cases if cases else "")
    plot(rows, png_path)
    today = datetime.date.today().isoformat()
    text = f"""# Performance

Written by `scripts/bench.sh` from one run of `qstlgeo_bench` on {today}:
{machine()}.

Every figure below comes from that one run; ratios compare approaches
measured side by side on the same generated meshes, never absolute times.

## What is measured

- **Time** is the wall-clock time of one whole call (input in, answer out),
  averaged over the iterations Google Benchmark chose; calls of about a
  second or less are measured in five rounds that take the approaches of a
  mesh in turn, and the median is kept (the ordered maps, CGAL, shuffled
  ADMesh and everything at 4M run once). It is shown as
  milliseconds per call and as nanoseconds per triangle. `walk-only`
  (`IsConnected`), `report-text-only` (`WriteUnConnectedTri3s`) and
  `format-floor` (the same report text formatted straight from the soup)
  time one part of a call on a mesh built untimed.
- **Peak bytes/triangle** is the highest amount of heap in use during the
  call minus the amount in use when it began, divided by the triangle count:
  the caller's input, made before the call, is not in it; everything the call
  allocates, including what it frees again before it returns, is. The
  benchmark wraps `malloc`, `calloc`, `realloc`, `free` and the aligned
  allocators of the C library (so `operator new`, the C peer and every shared
  library are seen) and adds up `malloc_usable_size` of the live blocks. It
  counts heap that was asked for, touched or not; stacks are not counted.
  Repeated cases show the median of their rounds' peaks, as the slack of the
  allocator's blocks depends on what the approaches before left behind.
- **Approaches.** `IsSingleBody`, `IsSingleBodyQuick` (the same mesh as node
  indices) and `IsSingleBodyDebug` (report written to `/dev/null`) are the
  library's entry points. `ordered-maps` is the reference model of the tests:
  the straightforward design of ordered maps of heap entities. The peers get
  the same soup of doubles: `admesh` copies it to its float32 facets, runs its
  exact edge hashing and counts the parts over the neighbour table it built;
  `meshopt+uf` welds the corners with meshoptimizer's vertex remap (hashing
  the 24 bytes of a corner) and joins triangles through an edge hash with a
  union-find; `cgal` repairs the polygon soup (merging equal points), orients
  it, converts it to a halfedge mesh and counts its connected components.
  `read-floor` reads every double once. The peers follow their own merging
  rules (no snapping; float32 for ADMesh, which collapses the `colliding`
  coordinates and then removes every facet as degenerate), so their answers
  can differ from the library's on odd meshes; the `answer` column shows it.
- **Meshes.** Closed tori and UV spheres (a fan of triangles at each pole) at
  10k, 100k, 1M and 4M triangles, in generation order and shuffled; two and
  eight disjoint tori; a book of 100,000 triangles on one edge; a closed fan
  of 1,000,000 triangles around one node; a torus whose coordinates all share
  sign, exponent and high mantissa bits, differing only in their lowest bits
  (`colliding`); a soup of disjoint triangles (3T nodes and 3T edges).

![ns per triangle against the triangle count](performance.png)

{tables}"""
    with open(out_path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
