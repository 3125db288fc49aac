"""cmake --install puts the package into the prefix's Python packages,
where it finds the prefix's data files without being told, also after the
prefix has been moved."""
import os
import shutil
import subprocess
import sys

import pytest

import kolve

BUILD = os.path.normpath(os.path.join(os.path.dirname(kolve.__file__), "..", ".."))


def test_installed_package_finds_its_data(tmp_path):
    cmake = shutil.which("cmake")
    if cmake is None or not os.path.exists(os.path.join(BUILD, "cmake_install.cmake")):
        pytest.skip("not a CMake build tree")
    prefix = tmp_path / "prefix"
    r = subprocess.run([cmake, "--install", BUILD, "--prefix", str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    moved = tmp_path / "moved"
    prefix.rename(moved)
    package = moved / "lib" / "python3" / "dist-packages"
    assert (package / "kolve" / "__init__.py").exists()
    env = {k: v for k, v in os.environ.items() if k not in ("KOLVE_DATA", "PYTHONPATH")}
    env["PYTHONPATH"] = str(package)
    code = ("import kolve, kolve.plot; print(kolve.__file__); print(kolve.data_dir()); "
            "print(repr(float(kolve.field(50.1, 10.2, 0, 2016.6)['total']))); "
            "from kolve._data import data_file; print(data_file('coastlines_110m.json'))")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    where, data, total, coast = r.stdout.split("\n")[:4]
    assert where.startswith(str(package))
    assert os.path.samefile(data, moved / "share" / "kolve")
    assert float(total) == float(kolve.field(50.1, 10.2, 0, 2016.6)["total"])
    assert os.path.samefile(coast, moved / "share" / "kolve" / "coastlines_110m.json")
