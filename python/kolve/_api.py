"""One function per subcommand of the kolve program, built from the
program's own registry of subcommands, options and output fields."""
import inspect
import keyword
import os
import warnings

import numpy as np

from . import _core
from ._data import data_dir as _find_data_dir
from ._errors import DataFileError, KolveValueError, KolveWarning

REGISTRY = {c["name"]: c for c in _core.commands()}
_CORES = _core.hardware_threads()

_REQUIRED = inspect.Parameter.empty


class _Required:
    """The default of a required argument that follows one with a default."""

    def __repr__(self):
        return "<required>"


REQUIRED = _Required()

def python_name(option_name):
    """The keyword of an option: dashes become underscores
    (``coordinates_only``), a Python keyword gets an underscore (``from_``)."""
    name = option_name.replace("-", "_")
    return name + "_" if keyword.iskeyword(name) else name


def field_attributes(cmd, field):
    """The units and long name of an output field, from the registry (a
    field it does not know gets its name as long name and no unit)."""
    for f in cmd["fields"]:
        if f["name"] == field:
            return {"units": f["unit"], "long_name": f["long_name"]}
    return {"units": "", "long_name": field}


def _default_of(opt):
    if opt["kind"] == "flag":
        return False
    d = opt["default"]
    if d is None:
        if opt["point"] and not opt["optional"]:
            return _REQUIRED
        if not opt["point"] and opt["kind"] in ("real", "integer") and not opt["optional"]:
            return _REQUIRED
        return None
    if opt["kind"] == "real":
        return float(d)
    if opt["kind"] == "integer":
        return int(d)
    return d


def signature_of(cmd):
    """The Python signature of a subcommand: the point options positional in
    their batch order, the other options keyword-only, then ``threads`` and
    ``data_dir``."""
    params = []
    seen_default = False
    for opt in cmd["options"]:
        default = _default_of(opt)
        if opt["point"]:
            kind = inspect.Parameter.POSITIONAL_OR_KEYWORD
            # A required value after one with a default keeps its place in
            # the batch order; it is checked when the function is called.
            if default is _REQUIRED and seen_default:
                default = REQUIRED
            seen_default = seen_default or default is not _REQUIRED
        else:
            kind = inspect.Parameter.KEYWORD_ONLY
        params.append(inspect.Parameter(python_name(opt["name"]), kind, default=default))
    params.sort(key=lambda p: p.kind)  # keyword-only after the positional ones (stable)
    params.append(inspect.Parameter("threads", inspect.Parameter.KEYWORD_ONLY, default=None))
    params.append(inspect.Parameter("data_dir", inspect.Parameter.KEYWORD_ONLY, default=None))
    return inspect.Signature(params)


class Result(dict):
    """The outputs of one call: numpy arrays keyed by the subcommand's output
    field names.  ``rows`` names the rows of a subcommand that gives several
    rows per point (the last axis of every array), else it is empty."""

    rows = ()


def _is_dask(x):
    return type(x).__module__.startswith("dask.") and hasattr(x, "dask")


class _Dates:
    """Instants for a year option, in microseconds since 1970-01-01 UTC: the
    core reads them as the program reads the same dates written as text."""

    def __init__(self, us):
        self.us = us
        self.shape = us.shape


def _as_values(name, opt, value, command):
    """A point or option value as float64 numbers (dates to years), or as
    _Dates for a year option given dates."""
    a = np.asarray(value)
    if a.dtype == np.float64:
        return a
    if opt["kind"] == "year" and a.dtype.kind in "US":
        # Read by the program's own date grammar, to the microsecond.
        try:
            texts = [t.decode("utf-8", "replace") if isinstance(t, bytes) else str(t) for t in a.reshape(-1)]
            a = _core.instants(texts).reshape(a.shape).astype("datetime64[us]")
        except ValueError as e:
            raise KolveValueError(command, name, None, str(e)) from None
    if np.issubdtype(a.dtype, np.datetime64):
        if np.isnat(a).any():
            raise KolveValueError(command, name, None, "a date is NaT")
        us = a.astype("datetime64[us]").astype(np.int64)
        if opt["kind"] == "year":
            return _Dates(us)
        if opt["kind"] == "integer":
            return _core.calendar_year(us)
        return _core.decimal_year(us)
    if a.dtype == object or not (np.issubdtype(a.dtype, np.number) or a.dtype == np.bool_):
        raise KolveValueError(command, name, None, f"values of dtype {a.dtype} are not numbers")
    return a.astype(np.float64, copy=False)


def _raise(cmd, error, shape):
    """Raises the exception of the core's error (kind, point index, option
    or None, message): the option names the argument."""
    kind, index, option, message = error
    name = cmd["name"]
    if kind == "fatal":
        raise DataFileError(f"kolve.{name}: {message}")
    argument = python_name(option) if option is not None else None
    if kind == "usage":
        raise KolveValueError(name, argument, None, message)
    where = tuple(int(i) for i in np.unravel_index(index, shape)) if shape else ()
    raise KolveValueError(name, argument, where, message)


def _warn(cmd, warned, shape, stacklevel, origin=None):
    for message, first, count in warned:
        text = message
        if first is not None and (shape or count > 1):
            index = np.unravel_index(first, shape) if shape else ()
            if origin is not None:  # a block of a larger array
                index = [int(i) + o for i, o in zip(index, origin)]
            where = ", ".join(str(int(i)) for i in index)
            text += f" (point [{where}]" + (f" and {count - 1} more)" if count > 1 else ")")
        warnings.warn(KolveWarning(f"kolve.{cmd['name']}: {text}"), stacklevel=stacklevel)


def evaluate(name, arguments, stacklevel=3, origin=None):
    """Evaluates subcommand `name` for a mapping of Python argument names to
    values (numpy arrays, scalars, dates; dask arrays give a lazy result).
    `origin`: for a block of a larger array, the index of its first point,
    so that the warnings name points of the whole array."""
    cmd = REGISTRY[name]
    arguments = {k: v for k, v in arguments.items() if v is not REQUIRED}
    threads = arguments.pop("threads", None)
    given_dir = arguments.pop("data_dir", None)
    if any(_is_dask(v) for v in arguments.values()):
        from . import _dask
        return _dask.evaluate(name, arguments, threads=threads, data_dir=given_dir)
    if threads is None:
        threads = _CORES
    threads = int(threads)
    if not 1 <= threads <= 1024:
        raise KolveValueError(name, "threads", None, "must be from 1 to 1024")
    directory = _find_data_dir(given_dir)

    points, settings, arg_names = [], {}, []
    for opt in cmd["options"]:
        py = python_name(opt["name"])
        value = arguments.get(py)
        if opt["point"]:
            if value is None:
                points.append(None)
                continue
            arg_names.append(py)
            points.append(_as_values(py, opt, value, name))
            continue
        points.append(None)
        if value is None:
            continue
        if opt["kind"] == "flag":
            settings[opt["name"]] = bool(value)
        elif opt["kind"] == "text":
            if isinstance(value, np.datetime64):  # a date option given as a date
                value = np.datetime_as_string(value, unit="D")
            settings[opt["name"]] = os.fspath(value) if isinstance(value, os.PathLike) else str(value)
        else:
            v = _as_values(py, opt, value, name)
            if np.ndim(v.us if isinstance(v, _Dates) else v) != 0:
                raise KolveValueError(name, py, None, "takes one value, not an array")
            if isinstance(v, _Dates):  # the date as the program reads it
                settings[opt["name"]] = str(np.datetime64(int(v.us), "us"))
            else:
                settings[opt["name"]] = float(v)

    given = [p for p in points if p is not None]
    try:
        shape = np.broadcast_shapes(*(p.shape for p in given)) if given else ()
    except ValueError:
        shapes = ", ".join(f"{n} {p.shape}" for n, p in zip(arg_names, given))
        raise KolveValueError(name, None, None, f"the point arguments do not broadcast: {shapes}") from None
    flat = [None if p is None else _flat(p, shape) for p in points]
    if not given:
        flat = [None] * len(points)
    out = _core.evaluate(name, flat, settings, threads, directory)
    _warn(cmd, out["warnings"], shape, stacklevel + 1, origin)
    if out["error"] is not None:
        _raise(cmd, out["error"], shape)
    return _result(cmd, out, shape)


def _flat(values, shape):
    """The values of a point argument for every point, one-dimensional."""
    if isinstance(values, _Dates):
        us = values.us if values.us.shape == shape else np.broadcast_to(values.us, shape)
        return ("dates", np.ascontiguousarray(us, dtype=np.int64).reshape(-1))
    if values.shape != shape:
        values = np.broadcast_to(values, shape)
    return np.ascontiguousarray(values, dtype=np.float64).reshape(-1)


def _result(cmd, out, shape):
    rows = out["rows"]
    res = Result()
    for field in cmd["fields"]:
        if field["text"] or field["name"] not in out["columns"]:
            continue
        col = out["columns"][field["name"]]
        if out["integer"].get(field["name"]) and not np.isnan(col).any():
            col = col.astype(np.int32)
        size = int(np.prod(shape)) if shape else 1
        row_axis = (rows,) if rows != 1 and size > 0 else ()
        col = col.reshape(tuple(shape) + row_axis)
        res[field["name"]] = col[()] if col.ndim == 0 else col
    labels = [out["labels"][f["name"]] for f in cmd["fields"] if f["text"] and f["name"] in out["labels"]]
    if rows != 1 and labels:
        res.rows = tuple(labels[0])
    return res


def _doc_of(cmd):
    lines = [cmd["summary"][0].upper() + cmd["summary"][1:] + ".", "", cmd["description"].replace("\n", " "), ""]
    lines += ["Parameters", "----------"]
    for opt in cmd["options"]:
        kind = {"real": "float or array_like", "integer": "int or array_like", "flag": "bool",
                "text": "str", "year": "float, numpy.datetime64 or array_like"}.get(opt["kind"], "value")
        if not opt["point"] and opt["kind"] in ("real", "integer", "year"):
            kind = kind.replace(" or array_like", "")
        if opt["point"] and opt["name"] == "year":
            kind += " (or numpy.datetime64)"
        default = _default_of(opt)
        extra = "" if default is _REQUIRED or default is REQUIRED else f", default {default!r}"
        lines += [f"{python_name(opt['name'])} : {kind}{extra}", f"    {opt['help']}"]
    lines += ["threads : int, optional",
              "    Threads that evaluate the points (default: the number of cores); the",
              "    results do not depend on it.",
              "data_dir : str, optional",
              "    Directory of the field-model files (default: KOLVE_DATA, else the",
              "    installed or source data directory).", ""]
    lines += ["Returns", "-------", "Result",
              "    A mapping of arrays of the broadcast shape of the point arguments,",
              "    keyed " + ", ".join(f["name"] for f in cmd["fields"] if not f["text"]) + ";",
              "    values the library cannot compute are NaN.", ""]
    lines += ["Raises", "------",
              "KolveValueError (a ValueError)",
              "    A value outside the service's range, naming the argument and the first",
              "    offending point.",
              "DataFileError (an OSError)",
              "    A data file that cannot be read, naming the file and the record."]
    return "\n".join(lines)


def make_function(name):
    cmd = REGISTRY[name]
    sig = signature_of(cmd)

    params = list(sig.parameters.values())
    positional = [p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD]
    defaults = {p.name: p.default for p in params}

    def function(*args, **kwargs):
        # inspect.Signature.bind's rules, without its cost on scalar calls.
        if len(args) > len(positional):
            raise TypeError(f"kolve.{name}: takes {len(positional)} positional arguments "
                            f"but {len(args)} were given")
        arguments = dict(defaults)
        arguments.update(zip(positional, args))
        for key, value in kwargs.items():
            if key not in defaults:
                raise TypeError(f"kolve.{name}: got an unexpected keyword argument '{key}'")
            if key in positional[:len(args)]:
                raise TypeError(f"kolve.{name}: got multiple values for argument '{key}'")
            arguments[key] = value
        for key, value in arguments.items():
            if value is _REQUIRED or value is REQUIRED:
                raise TypeError(f"kolve.{name}: missing a required argument: '{key}'")
        return evaluate(name, arguments)

    function.__name__ = function.__qualname__ = name
    function.__module__ = "kolve"
    function.__signature__ = sig
    function.__doc__ = _doc_of(cmd)
    return function
