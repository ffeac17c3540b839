"""Builds the compiled half of the package (stlgeoutils._native) with the
project's CMake build, and installs it inside the package stlgeoutils/ with
the package's Python files and type stub. The version is the project's own
(project() in the top CMakeLists.txt)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*QuelvarSTLGeoutils\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQSTLGEO_BUILD_TESTS=OFF",
            # Only the module is built: the tool's page is no reason to stop.
            "-DQSTLGEO_VIEWER_OPTIONAL=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        jobs = os.environ.get("JOBS", str(os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "stlgeoutils_python", "-j", jobs])
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "python" / "stlgeoutils" / target.name, target)


setup(
    version=project_version(),
    packages=["stlgeoutils"],
    # The stub and the marker that the package has hints, for type checkers.
    package_data={"stlgeoutils": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("stlgeoutils._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
