"""The library's debug messages, heard on this process's channel: each module
call is one library call, a refused one none, and write_report returns the
FreeTri3s of the library's own report message."""

import os
import re
import socket

import numpy as np
import pytest

import stlgeoutils
from conftest import EXAMPLES, MESHES


@pytest.fixture
def channel():
    # The listener recipe of the README, for this process.
    directory = "/tmp/STLGeoUtils-%d" % os.geteuid()
    os.makedirs(directory, mode=0o700, exist_ok=True)
    path = "%s/DebugOutput.%d" % (directory, os.getpid())
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    listener.bind(path)
    listener.setblocking(False)

    def heard():
        # Delivery is synchronous: a call's messages are queued when it returns.
        messages = []
        while True:
            try:
                messages.append(listener.recv(4096).decode())
            except BlockingIOError:
                return messages

    try:
        yield heard
    finally:
        listener.close()
        os.unlink(path)


TIMING = r"STLGeoUtils {call}\(tri3s: {count}\)={answer} :\d+\.\d{{6}} s"


@pytest.mark.parametrize("mesh", [pytest.param(m, id=m["name"]) for m in MESHES["soups"]])
def test_report_count_is_the_library_s(mesh, channel, tmp_path):
    report = tmp_path / "report.stl"
    free = stlgeoutils.write_report(mesh["triangles"], report)
    timing, counted = channel()
    triangles = len(mesh["triangles"])
    assert re.fullmatch(TIMING.format(call="IsSingleBody", count=triangles, answer=int(free == 0)), timing)
    assert counted == f"STLGeoUtils FreeTri3s:{free}, Output: {report}"


def test_one_library_call_per_module_call(channel):
    soup = stlgeoutils.read(EXAMPLES / "two-cubes.stl").triangles()
    vertices, faces = stlgeoutils.read(EXAMPLES / "cube.obj")
    assert channel() == []  # reading calls nothing
    stlgeoutils.is_single_body(soup.astype(np.float32))
    stlgeoutils.is_single_body_indexed(faces)
    heard = channel()
    assert len(heard) == 2
    assert re.fullmatch(TIMING.format(call="IsSingleBody", count=24, answer=0), heard[0])
    assert re.fullmatch(TIMING.format(call="IsSingleBodyQuick", count=12, answer=1), heard[1])
    # The table comes from the mesh code, not from an entry point.
    stlgeoutils.bodies(soup)
    stlgeoutils.bodies(vertices, faces)
    assert channel() == []


def test_refused_calls_reach_no_library(channel, tmp_path):
    refused = [
        lambda: stlgeoutils.is_single_body(np.zeros((0, 9))),
        lambda: stlgeoutils.is_single_body(np.zeros((2, 8))),
        lambda: stlgeoutils.is_single_body_indexed(np.array([[0, 1, 2**40]])),
        lambda: stlgeoutils.write_report(np.zeros((1, 9)), tmp_path / "missing" / "r.stl"),
    ]
    for call in refused:
        with pytest.raises((ValueError, OSError)):
            call()
    assert channel() == []
