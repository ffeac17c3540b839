#!/usr/bin/env python3
"""Turns one benchmark run into docs/performance.md and its log-log plot.

usage: bench_report.py RESULTS.csv RESULTS.md PLOT.png PERFORMANCE.md [ANALYSIS.md [SECONDS [REAL.csv]]]

RESULTS.md holds the benchmark's tables, the goals first. ANALYSIS.md,
hand-written (bench/analysis.md), follows the goal table: where the time goes
and why a goal is missed. SECONDS is the run time of scripts/bench.sh. REAL.csv
(one line per real mesh file) adds the real-mesh panel to the plot.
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
PLOTTED = ["IsSingleBody", "IsSingleBodyQuick", "weld+join", "ordered-maps", "admesh", "meshopt+uf", "cgal",
           "read-floor"]
REAL_PLOTTED = ["IsSingleBody", "meshopt+uf", "admesh"]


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


def plot(rows, real_rows, path):
    panels = 3 if real_rows else 2
    fig, axes = plt.subplots(1, panels, figsize=(6 * panels, 5), sharey=True)
    for ax, mesh in zip(axes, ["torus", "torus-shuffled"]):
        for approach in PLOTTED:
            points = sorted((int(r["triangles"]), float(r["ns_per_triangle"]))
                            for r in rows if r["mesh"] == mesh and r["approach"] == approach)
            if points:
                xs, ys = zip(*points)
                ax.plot(xs, ys, marker="o", label=approach,
                        linestyle="--" if approach == "read-floor" else "-")
        ax.set_title(f"closed {mesh.replace('-', ', ')}, warm")
    if real_rows:
        ax = axes[2]
        for approach in REAL_PLOTTED:
            points = [(int(r["triangles"]), float(r[f"{approach}_warm_s"]) * 1e9 / int(r["triangles"]))
                      for r in real_rows if r.get(f"{approach}_warm_s")]
            if points:
                xs, ys = zip(*points)
                ax.scatter(xs, ys, s=6, label=approach, alpha=0.6)
        ax.set_title("real mesh files, warm")
        ax.legend(fontsize=8)
    for ax in axes:
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("triangles")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per triangle (whole call)")
    axes[1].legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    csv_path, md_path, png_path, out_path = sys.argv[1:5]
    analysis_path = sys.argv[5] if len(sys.argv) > 5 else ""
    seconds = sys.argv[6] if len(sys.argv) > 6 else ""
    real_path = sys.argv[7] if len(sys.argv) > 7 else ""
    with open(csv_path) as f:
        rows = list(csv.DictReader(f))
    real_rows = []
    if real_path and os.path.exists(real_path):
        with open(real_path) as f:
            real_rows = list(csv.DictReader(f))
    with open(md_path) as f:
        tables = f.read()
    analysis = ""
    if analysis_path and os.path.exists(analysis_path):
        with open(analysis_path) as f:
            analysis = f.read()
    # The goals first, then the analysis, then the other tables.
    head = "## Goals\n"
    cut = tables.find("\n## ", tables.find(head) + len(head))
    goals, rest = (tables, "") if cut < 0 else (tables[:cut], tables[cut:])
    tables = goals + "\n" + analysis + rest
    plot(rows, real_rows, png_path)
    today = datetime.date.today().isoformat()
    took = f" The whole run of `scripts/bench.sh` took {seconds} s." if seconds else ""
    text = f"""# Performance

Written by `scripts/bench.sh` from one run of `qstlgeo_bench` on {today}:
{machine()}.{took}

Every figure below comes from that one run; ratios compare approaches
measured side by side on the same meshes, never absolute times. The run is
pinned to one core (`taskset`), but the machine is shared: other builds run
beside it, and the same binary varies by 20-50 % from one minute to the next,
which is why every short figure is a median of rounds that take the
approaches in turn. Per-file figures are in `performance-real.csv`.

## What is measured

- **Warm** is the wall-clock time of one whole call (input in, answer out) in
  a process that has made calls before, as an application calls it. On the
  generated meshes it is the median of five rounds of Google Benchmark runs of
  at least 0.1 s each, the approaches of a mesh taking turns (the ordered
  maps, CGAL, shuffled ADMesh and ADMesh at 4M run once; at 4M only the
  library, weld+join, meshopt+uf and ADMesh in generation order run, each
  round after an untimed call of its own). On a real mesh
  file it is the median of 5 to 101 calls after an untimed one, the
  approaches taking turns (the ordered maps and CGAL three calls).
- **Cold** is the first call in a fresh process: the benchmark spawns itself
  in a child mode that makes or reads the mesh, then times one call of one
  approach and prints it. Every approach so pays alike for its first call:
  loading its code, binding its symbols, its first allocations; the library is
  linked as a shared library, as users link it. A cold figure is the median of
  three children (nine for the one-triangle mesh, one for the ordered maps and
  CGAL).
- **Kernel share** is the system time over user plus system time
  (`getrusage`) of 200 warm calls on the 100k torus in a fresh process (after
  one untimed call), with the page faults per call: an application's repeated
  calls, on a heap that no other case has shaped.
- **Order.** The real-mesh suite runs first, so that its warm calls run on a
  heap that only real files have shaped; the tool's section, in child
  processes, follows, then the generated meshes (up to 4M triangles, whose
  freed blocks change what the allocator keeps).
- **Peak resident bytes/triangle** is how far the first call in a fresh
  process raises the process's peak resident set (`VmHWM`, reset through
  `/proc/self/clear_refs` just before the call) above the resident set it
  had before it, the input made, divided by the triangle count: memory
  touched, whether from the heap or mapped, huge pages counted whole.
- **Peak heap bytes/triangle** is the highest amount of heap in use during the
  call minus the amount in use when it began, divided by the triangle count:
  the caller's input, made before the call, is not in it; everything the call
  allocates, including what it frees again before it returns, is. The
  benchmark wraps `malloc`, `calloc`, `realloc`, `free` and the aligned
  allocators of the C library (so `operator new`, the C peer and every shared
  library are seen) and adds up `malloc_usable_size` of the live blocks. It
  counts heap that was asked for, touched or not; stacks are not counted.
  Repeated cases show the median of their rounds' peaks.
- **Approaches.** `IsSingleBody`, `IsSingleBodyQuick` (the same mesh as node
  indices) and `IsSingleBodyDebug` (report written to `/dev/null`) are the
  library's entry points. `ordered-maps` is the reference model of the tests:
  the straightforward design of ordered maps of heap entities. `weld+join`
  (`bench/Straight.cpp`) is a straightforward single-thread program of the
  usual tuned design, the bar the library is held to: the snapped positions
  welded exactly in an open-addressing table of positions (probes prefetched
  sixteen corners ahead), the edges filed under their larger node by one
  counting sort, a union-find of triangles, its large arrays aligned for
  huge pages and marked for them. It follows the library's merging rules, and the
  benchmark fails when its answer differs. The peers get
  the same soup of doubles: `admesh` copies it to its float32 facets, runs its
  exact edge hashing and counts the parts over the neighbour table it built;
  `meshopt+uf` welds the corners with meshoptimizer's vertex remap (hashing
  the 24 bytes of a corner) and joins triangles through an edge hash with a
  union-find; `cgal` repairs the polygon soup (merging equal points), orients
  it, converts it to a halfedge mesh and counts its connected components
  (real files of at most 50,000 triangles). `read-floor` reads every double
  once. `walk-only` (`IsConnected`), `report-text-only`
  (`WriteUnConnectedTri3s`) and `format-floor` (the same report text formatted
  straight from the soup) time one part of a call on a mesh built untimed;
  on a real file, `format-floor` formats the triangles of that file's report
  (found by `weld+join`) the same way, and `IsSingleBodyDebug` takes its
  turn in the file's warm rounds. The
  peers follow their own merging rules (no snapping; float32 for ADMesh), so
  their answers can differ from the library's on odd meshes; the `answer`
  column and the real suite's "answers differ" column show it.
- **Real-mesh suite.** The STL, OBJ, PLY, OFF and 3MF files shipped as sample data
  by the Debian packages of `scripts/setup.sh --mesh-packages` (3D-format test
  models, slicers' bed models and shape galleries, CAD kernels' samples,
  robot and body geometry, CFD and particle cases, game models), found
  through the packages' file lists; compressed ones are unpacked first. Each
  is read with the tool's readers and given to every approach as the soup of
  doubles a user passes (indexed formats expanded corner by corner). Files
  the readers do not take, and files with the same triangles as an earlier
  one, are left out.
- **The tool** (its own section): `stlgeoutils` as users run it, each
  command a child process started through a small static program that
  reaps it with `wait4` (so that its peak resident set is its own, not the
  benchmark's) and on every core, not pinned: wall time from spawn to exit,
  user and system time, peak resident set; the medians of runs that take
  the commands in turn. `admesh` is ADMesh's program from Debian with the
  checks that give its count of parts (`--exact --normal-directions`). The
  real-mesh suite is given as STL files, which ADMesh reads: the STL files
  as shipped, every other file written as a binary STL of its triangles.
  The many-file runs take the suite's STL files copied several times over
  as distinct files (at least 5,000): `check --json -j 10` and `xargs -n 100
  -P 10` on the list of their paths, and the batch run `check -j 10 --output
  rows.jsonl DIR` (worker processes, the rows to a file, the directory
  walked) next to its `-j 1`; and 10,000 one-triangle files. The
  Python module is timed in its own process on the suite's largest file.
- **Generated meshes.** Closed tori and UV spheres (a fan of triangles at each
  pole) at every decade from 100 to 1M triangles and at 4M, in generation
  order and shuffled; the 100k and 1M tori with float32 coordinates widened
  to double, as from a binary STL; a CAD-like stepped shaft in three sizes,
  float32, written face by face as an exporter writes a solid, with its end
  caps fanned from one rim node (high valence, slivers) and its shoulders long
  thin triangles; one triangle; two and eight disjoint tori; a book of
  100,000 triangles on one edge; a closed fan of 1,000,000 triangles around
  one node; a torus whose coordinates all share sign, exponent and high
  mantissa bits (`colliding`); a soup of disjoint triangles (3T nodes and 3T
  edges).

![ns per triangle against the triangle count](performance.png)

{tables}"""
    with open(out_path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
