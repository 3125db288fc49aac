"""Builds the Python package kolve for pip with the project's CMake build.

The compiled core (kolve._core) is the CMake target kolve_python_core; it is
built in build-pip/ of the source tree by the interpreter that runs pip (a
virtual environment's too), with CMake's options for a package build: no
tests, no benchmarks, every prerequisite of the core required.  The wheel
carries the data files in kolve/data, where kolve.data_dir() finds them.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The VERSION of project(kolve ...) in CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(\s*kolve\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if m is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return m.group(1)


# The field-model files of both coefficient sets, the sample KOLVE files of
# 23 May 2016 and the coastlines of the maps.
DATA_PATTERNS = ("*.dat", "KOLVE_*_COEFFS_*.ASC", "coastlines_110m.json")


class CMakeBuild(build_ext):
    """Configures and builds kolve_python_core, then puts the module where
    setuptools expects the extension kolve._core."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("kolve: CMake is needed to build the compiled core (apt-get install cmake)")
        build_dir = os.path.join(ROOT, "build-pip")
        configure = [cmake, "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DKOLVE_BUILD_TESTS=OFF", "-DKOLVE_BUILD_BENCH=OFF", "-DKOLVE_PYTHON=ON",
                     "-DKOLVE_REQUIRE_DEV_TOOLS=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 4))
        subprocess.run([cmake, "--build", build_dir, "--target", "kolve_python_core", "-j", jobs],
                       check=True)
        built = glob.glob(os.path.join(build_dir, "python", "kolve", "_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"kolve: expected one compiled core in {build_dir}/python/kolve, found {built}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


class BuildPackage(build_py):
    """The Python files, then what the CMake install would add: the version,
    where the data files lie (kolve/data, beside the package's modules) and
    the data files themselves."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "kolve")
        with open(os.path.join(package, "_version.py"), "w", encoding="utf-8") as f:
            f.write(f'"""The version of the kolve project."""\n__version__ = "{project_version()}"\n')
        with open(os.path.join(package, "_install.py"), "w", encoding="utf-8") as f:
            f.write("# Written by setup.py: the data files lie in data/ of the package.\n"
                    'DATA_FROM_PACKAGE = "data"\n')
        data = os.path.join(package, "data")
        os.makedirs(data, exist_ok=True)
        for pattern in DATA_PATTERNS:
            for path in sorted(glob.glob(os.path.join(ROOT, "data", pattern))):
                shutil.copyfile(path, os.path.join(data, os.path.basename(path)))


setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["kolve", "kolve.plot"],
    ext_modules=[Extension("kolve._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPackage},
    zip_safe=False,
    # setuptools' own work files beside the CMake build, not in build/ (where
    # a developer's CMake build lives).
    options={"build": {"build_base": "build-pip/setuptools"}},
)
