"""`pip install .` from a copy of the source tree, offline, into a virtual
environment that sees Debian's packages: the package it installs imports
outside the tree, finds its own data files, has the program's version and
computes the program's numbers."""
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _copy_tree(dest):
    """The files a fresh clone would have (with the working tree's changes),
    else the tree without its build directories."""
    if os.path.isdir(os.path.join(ROOT, ".git")) or os.path.isfile(os.path.join(ROOT, ".git")):
        r = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           capture_output=True, check=True)
        for rel in r.stdout.decode().split("\0"):
            if rel and os.path.isfile(os.path.join(ROOT, rel)):
                os.makedirs(os.path.dirname(os.path.join(dest, rel)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, rel), os.path.join(dest, rel))
    else:
        shutil.copytree(ROOT, dest, ignore=shutil.ignore_patterns("build*", "*.egg-info", "__pycache__"),
                        dirs_exist_ok=True)


def test_pip_install_from_the_source_tree(tmp_path, program):
    if shutil.which("cmake") is None or shutil.which("git") is None:
        pytest.skip("cmake and git are needed")
    pytest.importorskip("ensurepip", reason="python3-venv is not installed")
    src = tmp_path / "src"
    _copy_tree(src)
    assert (src / "pyproject.toml").exists()
    venv = tmp_path / "V"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    # Nothing of the build tree or of the caller's data directory may help.
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "KOLVE_DATA", "KOLVE_BIN")}
    r = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--no-build-isolation", "."],
                       cwd=src, capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]
    shutil.rmtree(src)  # the installed package must not lean on the tree
    code = ("import json, kolve; r = kolve.field(50, 10, 0, 2026.5); "
            "print(json.dumps([kolve.__version__, kolve.__file__, kolve.data_dir(), "
            "{k: float(v) for k, v in r.items()}]))")
    out = subprocess.run([str(venv / "bin" / "python"), "-c", code], cwd=tmp_path,
                         capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stderr
    version, where, data, field = json.loads(out.stdout)
    assert where.startswith(str(venv))
    assert os.path.commonpath([data, where]) == os.path.dirname(where)
    assert os.path.exists(os.path.join(data, "g14_2025s.dat"))
    # The version and the numbers are those of the program built from the
    # same tree.
    prog = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
    assert prog == f"kolve {version}\n"
    ref = subprocess.run([program, "field", "--lat", "50", "--lon", "10", "--height", "0",
                          "--year", "2026.5", "--format", "json"], capture_output=True, text=True, check=True)
    expected = json.loads(ref.stdout)
    assert set(field) == set(expected)
    for name, value in expected.items():
        # The program writes 9 significant digits: the float32 read back.
        assert np.float32(field[name]) == np.float32(value), name
    # The field is that of the Earth at 50 N: some 49 000 nT, dipping ~66 degrees.
    assert 45000.0 < field["total"] < 52000.0 and 60.0 < field["inc"] < 70.0
