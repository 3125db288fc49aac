"""Shared fixtures: the kolve program built beside the package, run on the
same points as the Python functions."""
import csv
import io
import os
import shutil
import subprocess

import numpy as np
import pytest

import kolve


def _find_program():
    path = os.environ.get("KOLVE_BIN")
    if path and os.access(path, os.X_OK):
        return path
    # The program of the build tree whose package is imported.
    here = os.path.dirname(kolve.__file__)
    guess = os.path.normpath(os.path.join(here, "..", "..", "src", "cli", "kolve"))
    if os.access(guess, os.X_OK):
        return guess
    return shutil.which("kolve")


@pytest.fixture(scope="session")
def program():
    path = _find_program()
    if path is None:
        pytest.skip("the kolve program is not built (set KOLVE_BIN)")
    return path


def cli_text(value):
    """A number as the program reads it back to the same 32-bit float."""
    if isinstance(value, np.datetime64):
        return str(value.astype("datetime64[s]"))
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    return repr(float(np.float32(value)))


def run_program(program, args, lines=None, cwd=None):
    """Runs kolve with --format csv (a batch when lines are given); returns
    the header and the rows as lists of texts, and stderr."""
    cmd = [program] + list(args) + ["--format", "csv"]
    stdin = None
    if lines is not None:
        cmd.append("--batch")
        stdin = "".join(" ".join(cli_text(v) for v in line) + "\n" for line in lines)
    r = subprocess.run(cmd, input=stdin, capture_output=True, text=True, cwd=cwd,
                       env={k: v for k, v in os.environ.items() if k != "KOLVE_DATA"})
    assert r.returncode == 0, f"{cmd}: status {r.returncode}: {r.stderr}"
    rows = list(csv.reader(io.StringIO(r.stdout)))
    return rows[0], rows[1:], r.stderr


def column(header, rows, name):
    """A numeric column of the program's CSV as float32 (empty: NaN)."""
    k = header.index(name)
    return np.array([np.float32(r[k]) if r[k] != "" else np.float32("nan") for r in rows],
                    dtype=np.float32)


@pytest.fixture(scope="session")
def source_data():
    d = os.environ.get("KOLVE_SOURCE_DATA") or kolve.data_dir()
    if not os.path.exists(os.path.join(d, "KOLVE_foF2_COEFFS_20160523_1200.ASC")):
        pytest.skip("the sample KOLVE files are not found")
    return d
