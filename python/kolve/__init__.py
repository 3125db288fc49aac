"""kolve: the geomagnetic services of the kolve library for numpy, xarray
and Dask.

One function per subcommand of the ``kolve`` program (series, dip, field,
lshell, cgm, refield, sun, dipole, geodip) with the point values as
positional arguments in the program's batch order and its other options as
keywords; the numbers are those of the program, bit for bit::

    >>> import kolve
    >>> kolve.dip(50.1, 10.2, 300, 2016.6)["modip"]
    54.935947

``kolve.grid`` evaluates a subcommand on a latitude-longitude grid into an
``xarray.Dataset``; ``kolve.plot`` draws maps and series.
"""
from . import _core
from ._api import REGISTRY as _REGISTRY, Result
from ._data import data_dir
from ._errors import DataFileError, KolveValueError, KolveWarning
from ._version import __version__

__all__ = ["DataFileError", "KolveValueError", "KolveWarning", "Result", "data_dir", "decimal_year",
           "grid", "subcommands", "build_cgm_tables"]

# The functions of the subcommands, written out from the registry by
# tools/generate/make_python_functions.py.
from ._services import *  # noqa: E402,F401,F403
from ._services import __all__ as _service_names

__all__ += _service_names


def subcommands():
    """The names of the subcommands, in the order of ``kolve --help``."""
    return list(_REGISTRY)


def decimal_year(dates):
    """The decimal years of dates: year + (day of year - 1 + seconds of the
    day / 86400) / days in the year, with the fraction of the second, in 64 bits (the
    library's calendar, as ``kolve`` computes the year of a date; the
    services take the nearest 32-bit float); NaN for NaT.

    `dates`: ``numpy.datetime64`` of any unit, ``datetime.datetime``,
    ``datetime.date``, ``pandas.Timestamp`` or pandas values (those with a
    time zone converted to UTC, naive ones taken as UTC), ISO texts, or
    arrays of them.  A date outside the years 1 to 9999 raises
    ``KolveValueError``."""
    from . import _inputs
    us, nat = _inputs.instants("dates", dates, "decimal_year")
    years = _core.decimal_year(us)
    if nat is not None and nat.any():
        years[nat] = float("nan")
    return years



def build_cgm_tables(year, model="igrf14", cache=None):
    """Builds (or checks) the tables of ``cgm(..., fast=True)`` for the
    calendar year of ``year`` and the coefficient set ``model`` in the cache
    directory (``cache``, else ``$KOLVE_CACHE``, else
    ``$XDG_CACHE_HOME/kolve``, else ``~/.cache/kolve``), as ``kolve cgm
    --build-tables`` does: for a cluster whose workers share the directory.
    A directory that cannot be written gives a ``KolveWarning``."""
    options = {"fast": True, "model": model}
    if cache is not None:
        options["cache"] = str(cache)
    globals()["cgm"](60.0, 0.0, 300.0, year, **options)


from ._grid import grid  # noqa: E402,F811  (the documented function itself)
