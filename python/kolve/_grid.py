"""A subcommand evaluated on a latitude-longitude grid, as an xarray Dataset."""
import numpy as np

from . import _api, _core, _inputs

# The dimension of a point argument given as a 1-D array.
_DIMENSION = {"year": "time"}


def grid(name, lat, lon, **fixed):
    """Evaluates subcommand `name` on a grid of latitudes and longitudes.

    Parameters
    ----------
    name : str
        The subcommand (``"dip"``, ``"field"``, ``"cgm"``, ...).
    lat, lon : array_like, one-dimensional
        The grid's latitudes and longitudes, degrees.
    **fixed
        The other arguments of the subcommand.  A point argument given as a
        one-dimensional array adds a dimension before ``lat`` and ``lon``:
        ``height`` a dimension ``height``, ``year`` (decimal years or
        ``numpy.datetime64``) a dimension ``time``, any other its own name.
        Options (``inverse=``, ``date=``, ``threads=``, ...) are passed on.

    Returns
    -------
    xarray.Dataset
        One variable per numeric output field with dimensions (extra
        dimensions..., ``lat``, ``lon``) and, for a subcommand that gives
        several rows per point, a last dimension (``point`` for ``cgm``,
        ``hour`` for a ``series`` range); an output named like a coordinate
        gets the subcommand's name appended (``lat_cgm``); ``units`` and ``long_name``
        attributes on every variable and coordinate; the subcommand, the
        coefficient set (``model``) and the fixed arguments in the
        Dataset's attributes.

    Raises
    ------
    ValueError
        `name` is not one of the services (the message lists them), or
        `lat`/`lon` are not one-dimensional; the errors of the service's
        function (``KolveValueError``, ``TypeError``, ``DataFileError``).

    Examples
    --------
    >>> ds = kolve.grid("dip", lat=np.arange(-89, 90, 2.0), lon=np.arange(-180, 180, 2.0),
    ...                 year=2016.6, height=300)
    >>> ds.modip.dims
    ('lat', 'lon')
    """
    import xarray as xr

    if name not in _api.REGISTRY:
        import difflib
        close = difflib.get_close_matches(str(name), _api.REGISTRY, n=1)
        hint = f"did you mean '{close[0]}'? " if close else ""
        raise ValueError(f"kolve.grid: no service {name!r}: {hint}the services are {', '.join(_api.REGISTRY)}")
    cmd = _api.REGISTRY[name]
    point_names = [_api.python_name(o["name"]) for o in cmd["options"] if o["point"]]
    lat = np.asarray(lat)
    lon = np.asarray(lon)
    if lat.ndim != 1 or lon.ndim != 1:
        raise ValueError("kolve.grid: lat and lon must be one-dimensional")
    year_names = {_api.python_name(o["name"]) for o in cmd["options"] if o["point"] and o["kind"] == "year"}
    extra = []  # (dimension, argument, values)
    for arg, value in fixed.items():
        if arg in point_names and np.ndim(value) == 1:
            values = np.asarray(value)
            if arg in year_names and (values.dtype == object or getattr(getattr(value, "dtype", None), "tz", None)):
                # Date objects (datetime, pandas values with a time zone): the
                # axis is their UTC instants, which the call is then given.
                try:
                    dates, _ = _inputs.array_of(arg, value, "grid")
                except (TypeError, ValueError):
                    dates = None  # the call reports it
                if isinstance(dates, _inputs.Dates) and dates.outside is None:
                    values = dates.us.view("datetime64[us]")
                elif isinstance(dates, np.ndarray) and np.issubdtype(dates.dtype, np.datetime64):
                    values = dates
            if arg in year_names and values.dtype.kind in "US":
                # ISO texts are instants: the axis is a time coordinate (a
                # text that is no date is reported by the call itself).
                try:
                    values = values.astype("datetime64[s]")
                except ValueError:
                    pass
            extra.append((_DIMENSION.get(arg, arg), arg, values))
        elif arg in point_names and np.ndim(value) > 1:
            raise ValueError(f"kolve.grid: {arg} must be a scalar or one-dimensional")
    dims = [d for d, _, _ in extra] + ["lat", "lon"]
    ndim = len(dims)

    def along(axis, values):
        shape = [1] * ndim
        shape[axis] = values.shape[0]
        return values.reshape(shape)

    arguments = dict(fixed)
    for axis, (_, arg, values) in enumerate(extra):
        arguments[arg] = along(axis, values)
    arguments["lat"] = along(ndim - 2, lat)
    arguments["lon"] = along(ndim - 1, lon)
    res = getattr(__import__("kolve"), name)(**arguments)

    coords = {"lat": ("lat", lat, _cf(dict(zip(("units", "long_name"), _core.axis_quantity("lat"))),
                                      "latitude")),
              "lon": ("lon", lon, _cf(dict(zip(("units", "long_name"), _core.axis_quantity("lon"))),
                                      "longitude"))}
    for dim, arg, values in extra:
        units, long_name = _core.axis_quantity(arg) or ("", arg)
        if np.issubdtype(values.dtype, np.datetime64):
            units, long_name = None, "time"
        attrs = {"long_name": long_name}
        if units is not None:
            attrs["units"] = units
        coords[dim] = (dim, values, _cf(attrs, _standard_name(cmd, dim, fixed)))
    row_dim = None
    some = next(iter(res.values()))
    if np.ndim(some) == ndim + 1:
        if res.rows:
            row_dim = next(f["name"] for f in cmd["fields"] if f["text"])
            coords[row_dim] = (row_dim, np.array(res.rows), {"long_name": "row of each point"})
        elif "hour" in res and "hour" in point_names:
            row_dim = "hour"
            hours = np.asarray(res["hour"]).reshape(-1, some.shape[-1])[0]
            coords["hour"] = ("hour", hours, dict(zip(("units", "long_name"), _core.axis_quantity("hour"))))
        else:
            row_dim = "row"
            coords["row"] = ("row", np.arange(some.shape[-1]), {"long_name": "row of each point"})
    data_vars = {}
    for field, values in res.items():
        if row_dim == "hour" and field == "hour":
            continue
        vdims = dims + ([row_dim] if row_dim else [])
        # An output named like a coordinate (the lat and lon of each cgm
        # row, the dipole lat and lon of geodip) gets the subcommand's name.
        key = f"{field}_{name}" if field in coords else field
        data_vars[key] = (vdims, np.asarray(values), _cf(_api.field_attributes(cmd, field)))
    model_opt = next((o for o in cmd["options"] if o["name"] == "model"), None)
    if model_opt is not None:
        model = fixed.get("model") or model_opt["default"]
    else:
        model = cmd["model"] or ""
    kolve = __import__("kolve")
    attrs = {"Conventions": "CF-1.8", "title": f"kolve {name}: {cmd['summary']}",
             "history": f"{_now()} kolve.grid({name!r}, ...) of kolve {kolve.__version__}",
             "source": f"kolve {kolve.__version__}", "kolve_command": name, "model": str(model)}
    for arg, value in fixed.items():
        if np.ndim(value) == 0 and arg not in ("threads", "data_dir"):
            v = np.asarray(value)
            # Attributes a netCDF file can hold: texts and numbers (a switch
            # as 0 or 1, a date as its ISO text).
            if np.issubdtype(v.dtype, np.datetime64) or v.dtype.kind in "OUS":
                attrs[arg] = str(v)
            elif v.dtype == np.bool_:
                attrs[arg] = int(v)
            else:
                attrs[arg] = v.item()
    attrs["data_dir"] = kolve.data_dir(fixed.get("data_dir"))
    return xr.Dataset(data_vars, coords={k: (d, v, a) for k, (d, v, a) in coords.items()}, attrs=attrs)


# Units as UDUNITS spells them, where the registry's own wording (kept for
# the program's help) is not a UDUNITS unit.
_UDUNITS = {"Earth radii": "6371.2 km"}

# CF standard names are given to the coordinates; the geomagnetic
# quantities of the outputs are described by long names and units (the
# package gives no standard name it cannot check against the CF table).


def _cf(attrs, standard_name=None):
    """The attributes of a variable as CF expects them: units in UDUNITS
    spelling, the standard name where there is one."""
    out = dict(attrs)
    if out.get("units") in _UDUNITS:
        out["units"] = _UDUNITS[out["units"]]
    if standard_name:
        out["standard_name"] = standard_name
    return out


def _standard_name(cmd, dim, fixed):
    """The CF standard name of an extra dimension of a grid of cmd."""
    if dim == "time":
        return "time"
    if dim == "height":
        # Geodetic places: the height above the generation's ellipsoid;
        # cgm with geocentric=True takes the height above its sphere.
        geodetic = cmd["name"] in ("field", "dip", "lshell") or (
            cmd["name"] == "cgm" and not fixed.get("geocentric", False))
        return "height_above_reference_ellipsoid" if geodetic else "height"
    return None


def _now():
    import datetime
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
