"""One worker process of check_files: checks the files it is sent, one at a
time, and sends back each file's rows.

Started as `python -c ... PACKAGE_PARENT BODIES MERGE MAX_MEMORY PARENT` by the
parent (stlgeoutils._batch), with two pipes: requests on standard input, a
path as 4 bytes of length (little-endian) and its bytes; answers on standard
output, the rows as 8 bytes of length and their text (JSON objects, one a
line, as `stlgeoutils check --json` prints them). Anything else the process
writes to its standard output goes to its standard error instead, so that it
cannot garble an answer.

Only the compiled module is needed here: the worker never imports numpy, so
that a small --max-memory (its address space) is left to the checks.
"""

import ctypes
import os
import resource
import signal
import sys

# The exit status of a worker that ran out of memory outside a check (the
# check itself makes that a row), as the tool's workers have it.
OUT_OF_MEMORY = 3


def data_bytes():
    """The data this process has mapped (VmData), 0 when unknown."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmData:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def read_exactly(stream, size):
    data = b""
    while len(data) < size:
        got = stream.read(size - len(data))
        if not got:
            return None
        data += got
    return data


def write_all(stream, data):
    # A pipe takes a large answer in parts.
    view = memoryview(data)
    while view:
        view = view[stream.write(view) :]


def end_with_parent(parent):
    """Asks the kernel to kill this worker when its parent ends (Linux's
    PR_SET_PDEATHSIG), so that a parent killed outright leaves no worker
    behind, a hung one least of all. The parent is compared after the
    request: one that ended before it would not be seen. (The signal comes
    when the parent's thread that started the worker ends: check_files keeps
    its workers no longer than the thread that iterates it.)"""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass  # not Linux: the worker ends at the end of its requests only
    if os.getppid() != parent:
        os._exit(0)


def main(argv):
    bodies, merge_positions, max_memory = argv[0] == "1", argv[1] == "1", int(argv[2])
    end_with_parent(int(argv[3]))
    from stlgeoutils import _native

    answers = os.fdopen(os.dup(1), "wb", buffering=0)
    os.dup2(2, 1)
    requests = os.fdopen(os.dup(0), "rb", buffering=0)
    if max_memory > 0:
        # On top of what the worker holds once its imports are done, as the
        # tool's workers do: the limit is the checks' own.
        limit = data_bytes() + max_memory * 1024 * 1024
        _, hard = resource.getrlimit(resource.RLIMIT_DATA)
        if hard != resource.RLIM_INFINITY:
            limit = min(limit, hard)
        resource.setrlimit(resource.RLIMIT_DATA, (limit, hard))
    try:
        return serve(requests, answers, bodies, merge_positions, _native)
    except MemoryError:
        os._exit(OUT_OF_MEMORY)


def serve(requests, answers, bodies, merge_positions, _native):
    while True:
        head = read_exactly(requests, 4)
        if head is None:
            return 0
        path = read_exactly(requests, int.from_bytes(head, "little"))
        if path is None:
            return 0
        rows = _native.check_rows(path, bodies, merge_positions)
        write_all(answers, len(rows).to_bytes(8, "little") + rows)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
