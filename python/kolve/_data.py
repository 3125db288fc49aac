"""Where the package finds the field-model and KOLVE data files."""
import os

from . import _core

try:
    from ._install import DATA_FROM_PACKAGE
except ImportError:  # a source checkout without a build
    DATA_FROM_PACKAGE = None


def data_dir(given=None):
    """The directory of the field-model files.

    The first of: `given`; the environment variable ``KOLVE_DATA`` (when
    set and not empty); the ``share/kolve`` of the prefix this package is
    installed in; the search of the ``kolve`` program (``share/kolve``
    beside the running program, the source tree's ``data/``, the configured
    install directory).
    """
    # A relative directory is taken as seen now: its absolute path is what
    # the prepared coefficient sets are kept for, so a later change of the
    # working directory cannot make them stand for another directory.
    if given is not None:
        given = os.fspath(given)
        if not given or not os.path.isdir(given):
            raise ValueError(f"data_dir: '{given}' is not a directory")
        return os.path.abspath(given)
    env = os.environ.get("KOLVE_DATA", "")
    if env:
        return os.path.abspath(env)
    if _found:
        return _found[0]
    _found.append(_search())
    return _found[0]


# The directory found without KOLVE_DATA (the files do not move while the
# process runs).
_found = []


def _search():
    if DATA_FROM_PACKAGE is not None:
        here = os.path.dirname(os.path.abspath(__file__))
        beside = os.path.normpath(os.path.join(here, DATA_FROM_PACKAGE))
        if _core.looks_like_data_dir(beside):
            return beside
    return _core.default_data_dir()


def data_file(name, given=None):
    """The path of a data file of the package (e.g. the coastlines), looked
    up in the data directory, else in the source tree's ``data/``."""
    for d in (data_dir(given), _core.default_data_dir()):
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(f"{name} is not in the kolve data directory {data_dir(given)}")
