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
    """The colour-bar label: the long name with the unit in parentheses; a
    long name that ends in its own parenthesis takes the unit inside it."""
    name = str(da.attrs.get("long_name", da.name))
    units = da.attrs.get("units", "")
    if not units or units == "1":
        return name
    if name.endswith(")"):
        return f"{name[:-1]}, {units})"
    return f"{name} ({units})"


def format_time(value):
    """A date as a person writes it: ``2026-12-25`` at midnight, else with
    the UT time of day to the minute (or second); a decimal year as given."""
    if isinstance(value, str):
        try:
            value = np.datetime64(value)
        except ValueError:
            return value
    v = np.asarray(value)
    if not np.issubdtype(v.dtype, np.datetime64):
        return f"{float(v):g}"
    if np.isnat(v):
        return "NaT"
    seconds = int((v.astype("datetime64[s]") - v.astype("datetime64[D]")).astype(np.int64))
    day = str(v.astype("datetime64[D]"))
    if seconds == 0:
        return day
    if seconds % 60 == 0:
        return f"{day} {seconds // 3600:02d}:{seconds // 60 % 60:02d} UT"
    return f"{day} {seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d} UT"


def _format_coordinate(name, value, units):
    if name in ("time", "year"):
        return format_time(value)
    v = np.asarray(value)
    text = str(v.item()) if v.dtype.kind in "USO" else f"{float(v):g}"
    if name == "height":
        return f"{text} {units or 'km'}"
    if v.dtype.kind in "USO":
        return text if name == "point" else f"{name} {text}"
    return f"{name} {text} {units}".rstrip()


# The dimensions of the rows of one point (cgm's point, conjugate and
# footprints): drawn at their first value unless one is chosen.  Any other
# dimension (time, height, the hours of a series) gives one panel per value,
# up to _MAX_PANELS.
_ROW_DIMENSIONS = ("point", "row")
_MAX_PANELS = 12


def _default_height(command):
    """The height a subcommand takes when none is given (dip: 300 km)."""
    import inspect
    import kolve
    try:
        p = inspect.signature(getattr(kolve, command)).parameters.get("height")
    except (AttributeError, TypeError, ValueError):
        return None
    if p is None or isinstance(p.default, bool) or not isinstance(p.default, (int, float)):
        return None
    return float(p.default)


def map(dataset, variable, ax=None, cmap="viridis", equator=True, coast=True, title=None,
        vmin=None, vmax=None, center=None, **selection):
    """Draws `variable` of a gridded Dataset (from :func:`kolve.grid`) as a
    global map: the values in colour with a colour bar naming their units,
    the coastlines, and the magnetic equator (dip = 0) for the subcommands of
    the main field.

    Parameters
    ----------
    dataset : xarray.Dataset
        With dimensions ``lat`` and ``lon``.  The ``point`` dimension of
        ``cgm`` is drawn at its first row unless `selection` names one
        (``point="footprint"``).  One further dimension (``time``,
        ``height``, the ``hour`` of ``series``) gives one panel per value,
        at most 12; values of the others must be chosen, by `selection`
        (``height=300``) or with ``dataset.sel(...)``.
    variable : str
        The variable to draw (``"modip"``, ``"total"``, ``"cgm_lat"``, ...).
    ax : matplotlib Axes or sequence of Axes, optional
        Where to draw, one Axes per panel (default: a new figure).
    cmap : str or Colormap
        The colour map; with a diverging one give `center` as well.
    equator : bool
        Draw the dip equator where it applies (a dark dashed line with a
        light edge, visible on any colour map), for each panel at its own
        time and height.
    coast : bool
        Draw Natural Earth's coastlines.
    title : str, optional
        The title (of every panel); by default the variable, the subcommand,
        the date or year, the height in km and the coefficient set.
    vmin, vmax : float, optional
        The colour range, the same on every panel (default: the range of
        all panels' values).
    center : float, optional
        A value for the middle of the colour map (0 for the declination on
        ``"RdBu_r"``): the range is made symmetric about it.
    **selection
        Values of dimensions to draw, as for ``DataArray.sel``.

    Returns
    -------
    matplotlib.axes.Axes, or a numpy array of Axes when there are several
    panels.

    Raises
    ------
    ValueError
        For a variable with two or more dimensions of several values beside
        ``lat``, ``lon`` and the rows, or with more than 12 values of one
        (the message names ``.sel``), for a
        selection of a dimension it does not have, and when `ax` holds
        another number of Axes than there are panels.
    """
    import matplotlib.pyplot as plt

    da = dataset[variable]
    for dim, value in selection.items():
        if dim not in da.dims:
            raise ValueError(f"kolve.plot.map: {variable} has no dimension {dim!r} "
                             f"(its dimensions: {', '.join(da.dims)})")
        da = da.sel({dim: value})
    for dim in da.dims:
        if dim in _ROW_DIMENSIONS:
            da = da.isel({dim: 0})
    panel_dims = [d for d in da.dims if d not in ("lat", "lon")]
    if len(panel_dims) > 1:
        keep = ", ".join(f"{d}=..." for d in panel_dims[1:])
        raise ValueError(
            f"kolve.plot.map: {variable} has the dimensions {', '.join(panel_dims)} beside lat and lon; "
            f"a map has panels along one of them only: choose values of the others with "
            f"dataset.sel({keep}) or kolve.plot.map(..., {keep})")
    if panel_dims and da.sizes[panel_dims[0]] > _MAX_PANELS:
        d = panel_dims[0]
        raise ValueError(f"kolve.plot.map: {variable} has {da.sizes[d]} values of {d}, more panels than "
                         f"{_MAX_PANELS}: choose some with dataset.sel({d}=...) or dataset.isel({d}=...)")
    if panel_dims:
        panels = [da.isel({panel_dims[0]: k}) for k in range(da.sizes[panel_dims[0]])]
    else:
        panels = [da]
    lat = dataset["lat"].values
    lon = dataset["lon"].values
    if ax is None:
        n = len(panels)
        ncols = 1 if n <= 3 else 2
        nrows = (n + ncols - 1) // ncols
        size = (11, 5.5 * nrows) if ncols == 1 else (16, 4.2 * nrows + 0.4)
        fig, grid_axes = plt.subplots(nrows, ncols, figsize=size, layout="constrained", squeeze=False)
        axes = grid_axes.reshape(-1)
        for extra in axes[n:]:
            extra.remove()
        axes = axes[:n]
    else:
        axes = np.atleast_1d(np.asarray(ax, dtype=object)).reshape(-1)
        if len(axes) != len(panels):
            raise ValueError(f"kolve.plot.map: {len(panels)} panels ({panel_dims[0]} has {len(panels)} values) "
                             f"but {len(axes)} Axes given; choose one value with dataset.sel(...)"
                             if panel_dims else
                             f"kolve.plot.map: one panel but {len(axes)} Axes given")
    values = np.concatenate([np.asarray(p.transpose("lat", "lon").values, dtype=float).reshape(-1)
                             for p in panels])
    finite = values[np.isfinite(values)]
    lo = vmin if vmin is not None else (float(finite.min()) if finite.size else 0.0)
    hi = vmax if vmax is not None else (float(finite.max()) if finite.size else 1.0)
    if center is not None:
        half = max(abs(hi - center), abs(center - lo))
        lo, hi = center - half, center + half
    command = dataset.attrs.get("kolve_command")
    coast_lines = _wrap_lines(coastlines(), float(lon.min()), float(lon.max())) if coast else []
    for a, panel in zip(axes, panels):
        a.set_facecolor("0.8")  # where the values are missing (NaN)
        mesh = a.pcolormesh(lon, lat, panel.transpose("lat", "lon").values, cmap=cmap, shading="auto",
                            vmin=lo, vmax=hi)
        a.figure.colorbar(mesh, ax=a, label=_label(da), shrink=0.85, pad=0.02)
        for line in coast_lines:
            a.plot(line[:, 0], line[:, 1], color="black", linewidth=0.6)
        if equator and command in _MAIN_FIELD:
            dip = _dip_of(dataset, panel)
            if dip is None:
                import warnings
                warnings.warn("kolve.plot.map: the dip equator is not drawn: the grid names no year "
                              "(give year= to kolve.grid, or equator=False)", stacklevel=2)
            else:
                _draw_equator(a, lon, lat, dip)
        a.set_xlim(lon.min(), lon.max())
        a.set_ylim(lat.min(), lat.max())
        a.set_xlabel("longitude (degrees east)")
        a.set_ylabel("latitude (degrees north)")
        a.set_aspect("equal")
        a.set_title(title if title is not None else _title(dataset, panel))
    return axes[0] if len(axes) == 1 else axes


def _draw_equator(ax, lon, lat, dip):
    """The dip equator: a dark dashed line on a light edge, so that it shows
    on the dark and the light parts of any colour map."""
    import matplotlib.patheffects as pe
    from matplotlib.lines import Line2D

    finite = np.asarray(dip)[np.isfinite(dip)]
    if finite.size == 0 or not finite.min() < 0.0 < finite.max():
        return  # the equator does not cross this part of the globe
    edge = [pe.Stroke(linewidth=3.4, foreground="white"), pe.Normal()]
    cs = ax.contour(lon, lat, dip, levels=[0.0], colors="0.08", linewidths=1.5, linestyles="--")
    for artist in getattr(cs, "collections", [cs]):
        artist.set_path_effects(edge)
    handle = Line2D([], [], color="0.08", linewidth=1.5, linestyle="--", path_effects=edge,
                    label="magnetic equator (dip = 0)")
    ax.legend(handles=[handle], loc="lower left", fontsize=8, framealpha=0.85)


def _fixed(dataset, panel, name):
    """A point argument of the panel: its coordinate, else the Dataset's
    fixed argument."""
    dim = "time" if name == "year" else name
    if dim in panel.coords and panel[dim].ndim == 0:
        return panel[dim].values
    return dataset.attrs.get(name)


def _title(dataset, panel):
    command = dataset.attrs.get("kolve_command")
    parts = [str(panel.attrs.get("long_name", panel.name))]
    if command:
        parts.append(f"kolve {command}")
    year = _fixed(dataset, panel, "year")
    if command == "series" and "date" in dataset.attrs:
        # The instant of the map (hours from 00:00 UT of the date), then the
        # time of validity of the coefficient files.
        day = _series_day(dataset.attrs["date"])
        hour = panel["hour"].values if "hour" in panel.coords and panel["hour"].ndim == 0 else None
        if hour is None and dataset.attrs.get("from_") is not None \
                and dataset.attrs.get("from_") == dataset.attrs.get("to"):
            hour = dataset.attrs["from_"]
        if hour is not None:
            parts.append(format_time(day + np.timedelta64(int(round(float(hour) * 3600.0)), "s")))
        if "time" in dataset.attrs:
            hhmm = int(str(dataset.attrs["time"]).replace(":", ""))
            tov = day + np.timedelta64(hhmm // 100 * 3600 + hhmm % 100 * 60, "s")
            parts.append(f"validity {format_time(tov)}")
        if year is not None:
            parts.append(f"modip of {format_time(year)}")
    elif year is not None:
        parts.append(format_time(year))
    height = _fixed(dataset, panel, "height")
    if height is None and command:
        height = _default_height(command)
    if height is not None:
        units = panel["height"].attrs.get("units", "km") if "height" in panel.coords else "km"
        parts.append(_format_coordinate("height", height, units))
    for dim in panel.coords:
        if dim in ("lat", "lon", "time", "height", "hour") or panel[dim].ndim != 0:
            continue
        parts.append(_format_coordinate(dim, panel[dim].values, panel[dim].attrs.get("units", "")))
    if dataset.attrs.get("model") in ("igrf14", "legacy"):
        parts.append(dataset.attrs["model"])
    return ", ".join(parts)


def _series_day(date):
    """00:00 UT of a series date, YYYYMMDD or YYYY-MM-DD."""
    d = str(date).replace("-", "")
    return np.datetime64(f"{d[:4]}-{d[4:6]}-{d[6:8]}T00:00:00", "s")


def _dip_of(dataset, panel):
    """The dip on the panel's grid: the Dataset's own, else computed for the
    panel's year and height."""
    if "dip" in dataset:
        d = dataset["dip"]
        for dim in d.dims:
            if dim in ("lat", "lon"):
                continue
            if dim in panel.coords and panel[dim].ndim == 0:
                d = d.sel({dim: panel[dim].values})
            else:
                d = d.isel({dim: 0})
        return d.transpose("lat", "lon").values
    year = _fixed(dataset, panel, "year")
    if year is None and dataset.attrs.get("kolve_command") == "series" and "date" in dataset.attrs:
        year = _series_day(dataset.attrs["date"])
    if year is None:
        return None
    if isinstance(year, str):
        try:
            year = np.datetime64(year)
        except ValueError:
            return None
    import kolve
    height = _fixed(dataset, panel, "height")
    height = 300.0 if height is None else float(height)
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
