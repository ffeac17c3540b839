"""check_files: many files checked in worker processes, one row per file (per
object of a 3MF, AMF or glTF file), as `stlgeoutils check --json` prints them.

A worker is a process of its own (stlgeoutils._worker), started with this
interpreter's program, so that a check that crashes the native code, or one
that does not end, takes only that worker with it: the file gets its error
row, and another worker takes its place. A worker checks its files one at a
time in the order they were sent, so a crash or a timeout is always the
first unanswered one's; the files sent after it go to another worker.
"""

import collections
import json
import os
import re
import selectors
import subprocess
import sys
import time

from . import _native, _worker

# The rows a run holds beyond the one it waits to yield, per job: as the
# tool's own window, enough to keep every worker busy behind a large file.
_WINDOW_PER_JOB = 64
# The files sent to a worker at a time: the one it checks and those that
# wait in its pipe, so that it goes on to the next without a round trip.
_QUEUE = 8

_PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_START = "import sys; sys.path.insert(0, sys.argv[1]); from stlgeoutils._worker import main; sys.exit(main(sys.argv[2:]))"


def _interpreter():
    """This interpreter's program, for the workers. sys.executable is not
    always it: in a program that embeds Python (Blender) it is whatever
    python3.X is first on PATH, or the program itself; the interpreter of
    the running prefix (a venv's too) is its bin/pythonX.Y."""
    own = os.path.join(sys.exec_prefix, "bin", "python%d.%d" % sys.version_info[:2])
    return own if os.access(own, os.X_OK) else sys.executable


_SURROGATE = re.compile("[\udc80-\udcff]")


def row_json(row):
    """A row as `stlgeoutils check --json` prints it, without its newline.

    json.dumps with the tool's separators, non-ASCII text as it is, and each
    byte of a path that is not UTF-8 as \\udcNN (the tool's escape, which
    json.loads read as the surrogate U+DCNN). The figures print as the tool
    prints them: the shortest text that reads back as the same double.
    """
    text = json.dumps(row, ensure_ascii=False, separators=(",", ":"))
    return _SURROGATE.sub(lambda m: "\\u%04x" % ord(m.group()), text)


def _rows(text):
    return [json.loads(line) for line in text.decode("utf-8").splitlines()]


def check_file(path, bodies=False, merge_positions=False):
    """The rows of one file, checked in this process: check_files without a worker.

    A list of the file's rows (one per object), as check_files yields them,
    error rows included; nothing is raised for the file. Quicker than a worker
    for many small files, but a crash of the native code (which the tool's
    readers are tested not to have) ends this process, and nothing stops a
    check that does not end: where that matters, check_files.
    """
    (encoded,) = _paths([path])
    return _rows(_native.check_rows(encoded, bodies, merge_positions))


class _Worker:
    """One worker process and the files sent to it, oldest first: the first
    is the one it is checking, the others wait in its pipe, so that it never
    waits for this process between two files. A crash or a timeout is the
    first file's; the files behind it go to another worker."""

    def __init__(self, options, selector):
        self.process = subprocess.Popen(
            [_interpreter(), "-c", _START, _PACKAGE_PARENT, *options],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            close_fds=True,
        )
        self.fd = self.process.stdout.fileno()
        self.selector = selector
        selector.register(self.fd, selectors.EVENT_READ, self)
        self.files = collections.deque()  # (index, path)
        self.started = 0.0  # when the first of them began
        self.received = b""

    def send(self, items):
        if not self.files:
            self.started = time.monotonic()
        self.files.extend(items)
        try:
            self.process.stdin.write(b"".join(len(path).to_bytes(4, "little") + path for _, path in items))
            self.process.stdin.flush()
        except BrokenPipeError:
            pass  # it died: the end of its answers shows that

    def answers(self):
        """The rows' text of each file it has finished since the last call,
        with its (index, path); None when the process ended."""
        got = os.read(self.fd, 1 << 20)
        if not got:
            return None
        self.received += got
        done = []
        while len(self.received) >= 8:
            size = int.from_bytes(self.received[:8], "little")
            if len(self.received) < 8 + size:
                break
            done.append((self.files.popleft(), self.received[8 : 8 + size]))
            self.received = self.received[8 + size :]
        if done:
            self.started = time.monotonic()
        return done

    def end(self, kill):
        """Stops the process; its wait status."""
        self.selector.unregister(self.fd)
        if kill:
            self.process.kill()
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        while True:
            try:
                _, status = os.waitpid(self.process.pid, 0)
                break
            except ChildProcessError:
                status = 0
                break
            except InterruptedError:
                continue
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.process.stdout.close()
        return status

    def lost_row(self, status):
        """The row of the file it was checking when it ended: out of memory
        (its own exit status for a MemoryError of the interpreter, the check
        itself makes its own a row), crashed by a signal, or ended by some
        other exit of its own. (The tool's workers also count a signal at
        nine tenths of the limit as memory; a worker here holds the whole
        interpreter, whose peak says little of the check.)"""
        path = self.files[0][1]
        if os.WIFEXITED(status) and os.WEXITSTATUS(status) == _worker.OUT_OF_MEMORY:
            return _native.memory_row(path)
        if os.WIFSIGNALED(status):
            return _native.crashed_row(path, os.WTERMSIG(status))
        return _native.ended_row(path, os.WEXITSTATUS(status))


def _paths(paths):
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError("check_files takes an iterable of paths, not one path")
    for path in paths:
        encoded = os.fsencode(path)
        if not encoded or b"\0" in encoded:
            raise ValueError("path: empty" if not encoded else "path: contains a NUL character")
        yield encoded


def check_files(paths, jobs=None, timeout=None, max_memory=None, bodies=False, merge_positions=False):
    """Checks files in worker processes; yields their rows in the order of `paths`.

    paths: an iterable of file paths (str, bytes or os.PathLike), taken as it
    is consumed. Each file gives one row per object (one for the single-mesh
    formats), a dict with the fields and values of its line of
    `stlgeoutils check --json` (with bodies=True, `--bodies`: "body_list";
    with merge_positions=True, `--merge-positions`); row_json(row) prints it
    as the tool does. A file that cannot be checked gives one error row:
    {"path": PATH, "error": "what is wrong", "class": CLASS}, CLASS one of
    "io" (the system refused), "format" (no mesh, or a damaged one), "limit"
    (past a limit of the library), "memory" (a check past max_memory),
    "crashed" (the check ended its worker process) and "timeout" (it ran past
    `timeout` seconds: its worker is killed). The run goes on after each; a
    worker that ended is replaced.

    jobs: the worker processes (default: the number of CPUs). max_memory:
    the memory in MB that each worker may take for its checks beyond what it
    holds when it starts (its data limit, RLIMIT_DATA, as the tool's
    --max-memory), None for no limit.
    Rows come in input order, so that a run is reproducible and zip()s with
    its paths; a file that is slow to check holds back the rows after it, while
    the workers go on with up to 64 files per job ahead of it.

    Closing the generator (or leaving a for loop early) stops the workers.
    """
    if jobs is None:
        jobs = os.cpu_count() or 1
    if jobs < 1:
        raise ValueError(f"jobs: {jobs}, at least 1 is needed")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"timeout: {timeout}, a number of seconds above 0 is needed")
    if max_memory is not None and (int(max_memory) != max_memory or max_memory < 1):
        raise ValueError(f"max_memory: {max_memory}, a whole number of MB above 0 is needed")
    options = ["1" if bodies else "0", "1" if merge_positions else "0", str(int(max_memory or 0)), str(os.getpid())]
    pending = enumerate(_paths(paths))
    again = collections.deque()  # files of a worker that ended, to send first
    window = _WINDOW_PER_JOB * jobs
    selector = selectors.DefaultSelector()
    workers = []
    done = {}  # index -> rows of a file finished out of turn
    taken = 0  # the files handed out
    wanted = 0  # the index of the next file to yield
    exhausted = False

    def take(count):
        nonlocal taken, exhausted
        items = []
        while again and len(items) < count:
            items.append(again.popleft())
        while not exhausted and len(items) < count and taken - wanted < window:
            item = next(pending, None)
            if item is None:
                exhausted = True
            else:
                items.append(item)
                taken += 1
        return items

    def lost(worker, row):
        # The first file's error row; the others are checked again.
        (index, _), *rest = worker.files
        done[index] = _rows(row)
        again.extend(rest)
        workers.remove(worker)

    try:
        while True:
            # Work for the workers, a file at a time to the one that holds
            # the fewest (a new one while there are fewer than `jobs`), up to
            # _QUEUE each; one write to each.
            given = {}
            while True:
                worker = min(workers, key=lambda w: len(w.files) + len(given.get(w, ())), default=None)
                if worker is not None and len(worker.files) + len(given.get(worker, ())) >= _QUEUE:
                    break
                items = take(1)
                if not items:
                    break
                if worker is None or ((worker.files or worker in given) and len(workers) < jobs):
                    worker = _Worker(options, selector)
                    workers.append(worker)
                given.setdefault(worker, []).extend(items)
            for worker, items in given.items():
                worker.send(items)
            while wanted in done:
                for row in done.pop(wanted):
                    yield row
                wanted += 1
            busy = [w for w in workers if w.files]
            if not busy:
                if exhausted and not again:
                    return
                continue
            wait = None
            if timeout is not None:
                wait = max(0.0, min(w.started + timeout for w in busy) - time.monotonic())
            for key, _ in selector.select(wait):
                worker = key.data
                answers = worker.answers()
                if answers is not None:
                    for (index, _), text in answers:
                        done[index] = _rows(text)
                    continue
                status = worker.end(kill=False)
                if worker.files:
                    lost(worker, worker.lost_row(status))
                else:
                    workers.remove(worker)  # ended between two files
            if timeout is not None:
                now = time.monotonic()
                for worker in [w for w in workers if w.files and now - w.started >= timeout]:
                    worker.end(kill=True)
                    lost(worker, _native.timeout_row(worker.files[0][1], float(timeout)))
    finally:
        for worker in workers:
            worker.end(kill=True)
        selector.close()
