"""The machinery under the functions of kolve._services (one per
subcommand of the kolve program): the program's own registry of
subcommands, options and output fields, the reading of the arguments, and
the results."""
import inspect
import keyword
import os
import re
import warnings

import numpy as np

from . import _core, _inputs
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


def _as_values(name, opt, value, command):
    """A point or option value as (values, mask): float64 numbers, or Dates
    for a year argument given dates; the mask of a masked array or None.
    A date given for any other argument, a boolean, a complex number or a
    time span is a TypeError naming the argument."""
    a, mask = _inputs.array_of(name, value, command)
    if isinstance(a, _inputs.Dates):
        dates = a
    else:
        if opt["kind"] == "year" and a.dtype.kind in "US":
            a = _inputs.instants_of_texts(name, a, command)
        if not np.issubdtype(a.dtype, np.datetime64):
            if not np.issubdtype(a.dtype, np.number):
                raise KolveValueError(command, name, None, f"values of dtype {a.dtype} are not numbers")
            return a.astype(np.float64, copy=False), mask
        dates = None
    if opt["kind"] != "year":
        raise TypeError(f"kolve.{command}: {name}: takes {_NUMBER_OF.get(opt['kind'], 'numbers')}, "
                        f"not dates (dates are for a year argument)")
    return (dates if dates is not None else _inputs.dates_of(name, a, command)), mask


_NUMBER_OF = {"real": "numbers", "integer": "whole numbers"}

# An option of the program (--lat, --from) in a message, and the program's
# name of a subcommand (kolve series).
_OPTION = re.compile(r"(?<![\w-])--([a-z][a-z0-9-]*)")
_COMMAND = re.compile(r"\bkolve (" + "|".join(map(re.escape, REGISTRY)) + r")\b")


def in_python_terms(cmd, text, argument=None):
    """A message of the services in the words of a Python call: the option
    --lat becomes the argument lat=, "kolve series" the function
    kolve.series; a leading "--name: " is dropped where the error already
    names that argument."""
    known = {o["name"] for o in cmd["options"]}
    if argument is not None:
        for o in cmd["options"]:
            if python_name(o["name"]) == argument and text.startswith(f"--{o['name']}: "):
                text = text[len(o["name"]) + 4:]
                break
    text = _OPTION.sub(lambda m: f"{python_name(m[1])}=" if m[1] in known else m[0], text)
    return _COMMAND.sub(lambda m: f"kolve.{m[1]}", text)


def _raise(cmd, error, shape, kept=None):
    """Raises the exception of the core's error (kind, point index, option
    or None, message): the option names the argument.  kept: the indices
    (into the whole flattened shape) of the points that were evaluated,
    when masked points were left out."""
    kind, index, option, message = error
    name = cmd["name"]
    argument = python_name(option) if option is not None else None
    if kind == "fatal":
        raise DataFileError(f"kolve.{name}: {in_python_terms(cmd, message)}")
    message = in_python_terms(cmd, message, argument)
    if kind == "usage":
        raise KolveValueError(name, argument, None, message)
    if kept is not None:
        index = int(kept[index])
    where = tuple(int(i) for i in np.unravel_index(index, shape)) if shape else ()
    raise KolveValueError(name, argument, where, message)


def _warn(cmd, warned, shape, stacklevel, origin=None, kept=None):
    for message, first, count in warned:
        text = in_python_terms(cmd, message)
        if first is not None and (shape or count > 1):
            if kept is not None:
                first = int(kept[first])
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
    if isinstance(threads, (bool, np.bool_)):
        raise TypeError(f"kolve.{name}: threads: booleans are not numbers")
    threads = int(threads)
    if not 1 <= threads <= 1024:
        raise KolveValueError(name, "threads", None, "must be from 1 to 1024")
    directory = _find_data_dir(given_dir)

    points, settings, arg_names, masks = [], {}, [], []
    for opt in cmd["options"]:
        py = python_name(opt["name"])
        value = arguments.get(py)
        if opt["point"]:
            if value is None:
                points.append(None)
                continue
            arg_names.append(py)
            values, mask = _as_values(py, opt, value, name)
            points.append(values)
            if mask is not None:
                masks.append(mask)
            continue
        points.append(None)
        if value is None:
            continue
        if opt["kind"] == "flag":
            # A switch is True or False: a text such as "no" is not taken as True.
            if not isinstance(value, (bool, np.bool_)) and not (
                    isinstance(value, (int, np.integer)) and value in (0, 1)):
                raise TypeError(f"kolve.{name}: {py}: takes True or False, not {value!r}")
            settings[opt["name"]] = bool(value)
        elif opt["kind"] == "text":
            if _inputs.is_date(value):  # a date option given as a date: its day
                settings[opt["name"]] = _inputs.day_of(name, py, value)
                continue
            # Texts as the file system's bytes, so that a path of any encoding
            # (bytes, or str with its undecodable bytes escaped) reaches the core.
            is_text = isinstance(value, (str, bytes, os.PathLike))
            settings[opt["name"]] = os.fsencode(value) if is_text else str(value)
        else:
            v, _ = _as_values(py, opt, value, name)
            if np.ndim(v.us if isinstance(v, _inputs.Dates) else v) != 0:
                raise KolveValueError(name, py, None, "takes one value, not an array")
            if isinstance(v, _inputs.Dates):  # the date as the program reads it
                _inputs.check_dates(name, py, v, (), None)
                settings[opt["name"]] = str(np.datetime64(int(v.us), "us"))
            else:
                settings[opt["name"]] = float(v)

    given = [p for p in points if p is not None]
    try:
        shape = np.broadcast_shapes(*(p.shape for p in given), *(m.shape for m in masks)) if given else ()
    except ValueError:
        shapes = ", ".join(f"{n} {p.shape}" for n, p in zip(arg_names, given))
        raise KolveValueError(name, None, None, f"the point arguments do not broadcast: {shapes}") from None
    # Masked points are left out of the evaluation; kept lists the others.
    masked = None
    if masks:
        masked = np.zeros(shape, dtype=bool)
        for m in masks:
            masked = masked | m
        masked = masked.reshape(-1)
    keep = None if masked is None else ~masked
    for opt, p in zip(cmd["options"], points):
        if isinstance(p, _inputs.Dates):
            _inputs.check_dates(name, python_name(opt["name"]), p, shape, keep)
    flat = [None if p is None else _flat(p, shape, keep) for p in points]
    if not given:
        flat = [None] * len(points)
    kept = None if keep is None else np.flatnonzero(keep)
    out = _core.evaluate(name, flat, settings, threads, os.fsencode(directory))
    _warn(cmd, out["warnings"], shape, stacklevel + 1, origin, kept)
    if out["error"] is not None:
        _raise(cmd, out["error"], shape, kept)
    evaluated = int(np.prod(shape)) if kept is None else kept.size
    if evaluated == 0:
        _probe_rows(cmd, out, [p is not None for p in points], settings, directory)
    return _result(cmd, out, shape, masked)


def _flat(values, shape, keep=None):
    """The values of a point argument for every point evaluated, one-dimensional."""
    if isinstance(values, _inputs.Dates):
        us = values.us if values.us.shape == shape else np.broadcast_to(values.us, shape)
        us = us.reshape(-1)
        return ("dates", np.ascontiguousarray(us if keep is None else us[keep], dtype=np.int64))
    if values.shape != shape:
        values = np.broadcast_to(values, shape)
    values = values.reshape(-1)
    return np.ascontiguousarray(values if keep is None else values[keep], dtype=np.float64)


# Values at which every service gives its rows, for learning the rows per
# point and the kind of each field of a call without points.
_PROBE = {"lat": 45.0, "lon": 0.0, "height": 300.0, "year": 2020.0, "doy": 1.0, "hour": 0.0, "minute": 0.0,
          "second": 0.0, "degree": 1.0, "r": 1.0, "colat": 90.0}


def _probe_rows(cmd, out, given, settings, directory):
    """For a call without points: the rows per point, the fields present
    and which hold integers, from one point of the same options (its numbers
    and warnings are dropped), so that an empty call has the shape and
    dtypes of any other."""
    points = [_PROBE.get(o["name"]) if g else None for o, g in zip(cmd["options"], given)]
    points = [None if v is None else np.array([v]) for v in points]
    try:
        probe = _core.evaluate(cmd["name"], points, settings, 1, os.fsencode(directory))
    except Exception:  # noqa: BLE001  (no probe: the empty call keeps one row of every field)
        return
    if probe["error"] is not None:
        return
    out["rows"] = probe["rows"]
    out["integer"] = probe["integer"]
    out["labels"] = probe["labels"]
    out["columns"] = {k: np.zeros((0, probe["rows"]), dtype=np.float32) for k in probe["columns"]}


def _result(cmd, out, shape, masked=None):
    """The Result of the core's output: arrays of the broadcast shape (and
    the axis of rows).  Where points were masked (masked: a flat bool array)
    every array is a masked array with their mask, NaN under it (-1 in an
    integer field)."""
    rows = max(out["rows"], 1)  # 0: a call without points whose rows could not be learnt
    size = int(np.prod(shape)) if shape else 1
    row_axis = (rows,) if rows != 1 else ()
    res = Result()
    for field in cmd["fields"]:
        if field["text"] or field["name"] not in out["columns"]:
            continue
        col = out["columns"][field["name"]]
        integer = out["integer"].get(field["name"]) and not np.isnan(col).any()
        if integer:
            col = col.astype(np.int32)
        if masked is not None:
            full = np.full((size, rows), -1 if integer else np.nan, dtype=col.dtype)
            full[~masked] = col.reshape(-1, rows)
            mask = np.broadcast_to(masked[:, None], full.shape).reshape(tuple(shape) + row_axis)
            col = np.ma.masked_array(full.reshape(tuple(shape) + row_axis), mask=mask)
        else:
            col = col.reshape(tuple(shape) + row_axis)
        # A scalar call gives numpy scalars; a masked one 0-d masked arrays
        # (which keep their dtype, as numpy's masked constant does not).
        res[field["name"]] = col[()] if col.ndim == 0 and masked is None else col
    labels = [out["labels"][f["name"]] for f in cmd["fields"] if f["text"] and f["name"] in out["labels"]]
    if rows != 1 and labels:
        res.rows = tuple(labels[0])
    return res


def call(name, arguments):
    """The body of every public function of ``kolve._services``: `arguments`
    (the function's locals, keyed by the names of ``signature_of``) go to
    the registry's checking and the services.  A required point argument
    still holding its marker default is a TypeError naming it."""
    for key, value in arguments.items():
        if value is _REQUIRED or value is REQUIRED:
            raise TypeError(f"kolve.{name}: missing a required argument: '{key}'")
    # Frames: warnings.warn in _warn, evaluate, call, the public function:
    # the warning names the caller's line.
    return evaluate(name, arguments, stacklevel=4)
