"""Pictures of kolve results with matplotlib: global maps of gridded
results and the time series of ``kolve.series``.

``python3 -m kolve.plot --help`` makes the same pictures from the shell.
"""
import json

import numpy as np

from .. import _api

# The subcommands whose values come from the file-driven main field, on
# whose maps the magnetic equator (dip = 0) is drawn.
_MAIN_FIELD = ("dip", "field", "lshell", "series")


def coastlines(data_dir=None):
    """Natural Earth's 110 m coastlines: a list of (lon, lat) arrays."""
    from .._data import data_file
    with open(data_file("coastlines_110m.json", data_dir), encoding="utf-8") as f:
        lines = json.load(f)["lines"]
    return [np.asarray(line, dtype=float).reshape(-1, 2) for line in lines]


def _wrap_lines(lines, lon_min, lon_max):
    """Coastlines shifted into the longitude range of a map, split where
    they cross its edge."""
    out = []
    for line in lines:
        lon = line[:, 0].copy()
        if lon_max > 180.0:
            lon = np.where(lon < lon_min, lon + 360.0, lon)
        jumps = np.nonzero(np.abs(np.diff(lon)) > 180.0)[0]
        for piece in np.split(np.column_stack([lon, line[:, 1]]), jumps + 1):
            if len(piece) > 1:
                out.append(piece)
    return out


def _label(da):
    name = da.attrs.get("long_name", da.name)
    units = da.attrs.get("units", "")
    return f"{name} ({units})" if units and units != "1" else str(name)


def map(dataset, variable, ax=None, cmap="viridis", equator=True, coast=True, title=None, **selection):
    """Draws `variable` of a gridded Dataset (from :func:`kolve.grid`) as a
    global map: the values in colour with a colour bar naming their units,
    the coastlines, and the magnetic equator (dip = 0) for the subcommands of
    the main field.

    Parameters
    ----------
    dataset : xarray.Dataset
        With dimensions ``lat`` and ``lon``; other dimensions are selected by
        `selection` (``height=300``, ``point="footprint"``) or else at their
        first value.
    variable : str
        The variable to draw (``"modip"``, ``"total"``, ``"cgm_lat"``, ...).
    ax : matplotlib Axes, optional
        Where to draw (default: a new figure).
    equator : bool
        Draw the dip equator where it applies.

    Returns
    -------
    matplotlib.axes.Axes
    """
    import matplotlib.pyplot as plt

    da = dataset[variable]
    chosen = []
    for dim in da.dims:
        if dim in ("lat", "lon"):
            continue
        da = da.sel({dim: selection[dim]}) if dim in selection else da.isel({dim: 0})
        chosen.append(f"{dim} {da[dim].values}")
    da = da.transpose("lat", "lon")
    lat = dataset["lat"].values
    lon = dataset["lon"].values
    if ax is None:
        _, ax = plt.subplots(figsize=(11, 5.5), layout="constrained")
    mesh = ax.pcolormesh(lon, lat, da.values, cmap=cmap, shading="auto")
    ax.figure.colorbar(mesh, ax=ax, label=_label(da), shrink=0.85, pad=0.02)
    if coast:
        for line in _wrap_lines(coastlines(), float(lon.min()), float(lon.max())):
            ax.plot(line[:, 0], line[:, 1], color="black", linewidth=0.6)
    command = dataset.attrs.get("kolve_command")
    if equator and command in _MAIN_FIELD:
        dip = _dip_of(dataset, da)
        if dip is not None:
            ax.contour(lon, lat, dip, levels=[0.0], colors="white", linewidths=1.6, linestyles="--")
            ax.plot([], [], color="white", linestyle="--", label="magnetic equator (dip = 0)")
            ax.legend(loc="lower left", fontsize=8, facecolor="0.5")
    ax.set_xlim(lon.min(), lon.max())
    ax.set_ylim(lat.min(), lat.max())
    ax.set_xlabel("longitude (degrees east)")
    ax.set_ylabel("latitude (degrees north)")
    ax.set_aspect("equal")
    if title is None:
        title = f"{_label(da)}, kolve {command}"
        if "year" in dataset.attrs:
            title += f", {dataset.attrs['year']}"
        if dataset.attrs.get("model") in ("igrf14", "legacy"):
            title += f" ({dataset.attrs['model']})"
        if chosen:
            title += " (" + ", ".join(chosen) + ")"
    ax.set_title(title)
    return ax


def _dip_of(dataset, da):
    """The dip on the map's grid: the Dataset's own, else computed for its
    year and height."""
    if "dip" in dataset:
        d = dataset["dip"]
        for dim in d.dims:
            if dim not in ("lat", "lon"):
                d = d.sel({dim: da[dim].values}) if dim in da.coords else d.isel({dim: 0})
        return d.transpose("lat", "lon").values
    year = dataset.attrs.get("year")
    if year is None or isinstance(year, str) and not year[:4].isdigit():
        return None
    import kolve
    height = float(da["height"].values) if "height" in da.coords else float(dataset.attrs.get("height", 300.0))
    if isinstance(year, str):
        year = np.datetime64(year)
    model = dataset.attrs.get("model")
    extra = {"model": model} if model in ("igrf14", "legacy") else {}
    g = kolve.grid("dip", lat=dataset["lat"].values, lon=dataset["lon"].values, year=year,
                   height=height, data_dir=dataset.attrs.get("data_dir"), **extra)
    return g["dip"].values


def series(result=None, axes=None, tov=None, title=None, **arguments):
    """Draws foF2, hmF2, B0 and B1 against the hour, as the report of
    ``kolve series`` tabulates them.

    Parameters
    ----------
    result : mapping, optional
        The result of ``kolve.series`` for one place and a range of hours;
        when not given, ``kolve.series(**arguments)`` is evaluated.
    axes : four matplotlib Axes, optional
    tov : float, optional
        The time of validity (UT hours) to mark; by default that of the
        ``time`` argument.

    Returns
    -------
    numpy array of the four Axes
    """
    import matplotlib.pyplot as plt

    if result is None:
        import kolve
        result = kolve.series(**arguments)
    hhmm = None
    if arguments.get("time") is not None:
        hhmm = int(str(arguments["time"]).replace(":", ""))  # HHMM or HH:MM
    if tov is None and hhmm is not None:
        tov = hhmm // 100 + hhmm % 100 / 60.0
    hour = np.asarray(result["hour"]).reshape(-1)
    if axes is None:
        fig, axes = plt.subplots(4, 1, figsize=(8, 9), sharex=True, layout="constrained")
    else:
        fig = axes[0].figure
    for ax, name in zip(axes, ("foF2", "hmF2", "B0", "B1")):
        units = _api.field_attributes(_api.REGISTRY["series"], name)["units"]
        ax.plot(hour, np.asarray(result[name]).reshape(-1), marker=".", linewidth=1.2)
        ax.set_ylabel(f"{name} ({units})" if units != "1" else name)
        ax.grid(alpha=0.3)
        if tov is not None:
            ax.axvline(tov, color="grey", linestyle=":", linewidth=1)
    axes[-1].set_xlabel("hour (UT, relative to 00:00 of the date)")
    if title is None and "lat" in arguments:
        title = f"KOLVE series at {arguments['lat']} N, {arguments['lon']} E"
        if "date" in arguments and hhmm is not None:
            title += f", validity {arguments['date']} {hhmm:04d} UT"
    if title:
        fig.suptitle(title)
    return np.asarray(axes)
