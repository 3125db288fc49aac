"""The dask path: the point arguments as dask arrays, evaluated block by
block (each block by the numpy path, so the numbers are the same) on
whatever scheduler runs the graph: threads, processes, a distributed
cluster."""
import functools
import os
import warnings

import numpy as np

from . import _api
from ._errors import KolveValueError, KolveWarning

# The fast CGM tables this process has received, by (model, year, cache):
# each worker process checks a shipment once, whatever the number of its
# blocks.
_received = set()


def _calendar_year(value):
    """The calendar year the services take from a year value (a decimal
    year by its integer part, a date by its year), or None when it cannot
    be told here (the tables are then had by the worker as before)."""
    from . import _core, _inputs
    try:
        if _inputs.is_date(value) or np.asarray(value).dtype.kind in "MUS":
            us, nat = _inputs.instants("year", value, "cgm")
            if nat is not None and np.any(nat):
                return None
            return int(np.asarray(_core.calendar_year(np.asarray(us).reshape(-1)))[0])
        return int(np.floor(np.float32(np.asarray(value, dtype=np.float64).reshape(-1)[0])))
    except (TypeError, ValueError, KolveValueError):
        return None


def _cgm_tables(fixed, first):
    """For cgm(..., fast=True): the tables of the call's year as the cache
    file's bytes, had by this process (the first point had them already),
    with the key the workers keep them under; None without fast."""
    from . import _core
    if not fixed.get("fast"):
        return None
    year = _calendar_year(first["year"] if "year" in first else fixed.get("year"))
    if year is None:
        return None
    model = str(fixed.get("model") or "igrf14")
    cache = fixed.get("cache")
    cache = os.fsencode(cache) if cache is not None else b""
    content, said = _core.cgm_tables_file(model, year, cache)
    for w in said:
        warnings.warn(w, KolveWarning, stacklevel=4)
    return (model, year, cache), content


def _receive(key, content):
    """Keeps tables shipped with the graph for this process's blocks, so that
    no worker reads or writes a cache directory for them."""
    from . import _core
    if key in _received:
        return
    _core.cgm_tables_receive(*key, content)
    _received.add(key)


def _block(name, names, fixed, threads, data_dir, nfields, rows, *blocks, block_info=None,
           tables_key=None, tables=None):
    if tables is not None:
        _receive(tables_key, tables)
    arguments = dict(fixed)
    arguments.update(zip(names, blocks))
    arguments["threads"] = threads
    arguments["data_dir"] = data_dir
    shape = np.broadcast_shapes(*(b.shape for b in blocks))
    start = None
    if block_info is not None:
        start = [lo for lo, _ in block_info[0]["array-location"]]
    try:
        # The indices of warnings and errors in the whole array rather than in the block.
        res = _api.evaluate(name, arguments, origin=start)
    except KolveValueError as e:
        if e.index is not None and start is not None:
            e = KolveValueError(e.function, e.argument, tuple(int(i) + s for i, s in zip(e.index, start)),
                                e.reason)
        raise e from None
    out = np.empty(tuple(shape) + (rows, nfields), dtype=np.float64)
    mask = None
    for k, v in enumerate(res.values()):
        out[..., k] = np.ma.getdata(v).reshape(tuple(shape) + (rows,))
        if np.ma.isMaskedArray(v):  # masked input: the same mask for every field
            if mask is None:
                mask = np.zeros(out.shape, dtype=bool)
            mask[..., k] = np.ma.getmaskarray(v).reshape(tuple(shape) + (rows,))
    return out if mask is None else np.ma.masked_array(out, mask=mask)


def evaluate(name, arguments, threads=None, data_dir=None):
    """The lazy form of a call: a Result of dask arrays."""
    import dask.array as da
    from dask.array.core import unify_chunks

    cmd = _api.REGISTRY[name]
    point_names = {_api.python_name(o["name"]) for o in cmd["options"] if o["point"]}
    names = [k for k, v in arguments.items() if k in point_names and v is not None]
    fixed = {k: v for k, v in arguments.items() if k not in names}
    arrays = da.broadcast_arrays(*(da.asarray(arguments[k]) for k in names))
    ndim = arrays[0].ndim if arrays else 0
    # One chunking for all, so that the blocks pair up point by point.
    if len(arrays) > 1:
        index = tuple(range(ndim))
        _, arrays = unify_chunks(*[x for a in arrays for x in (a, index)])
    if arrays and arrays[0].size == 0:
        # No point to probe: the numpy path gives the empty result.
        empty = _api.evaluate(name, dict(fixed, **{k: np.asarray(a.compute()) for k, a in zip(names, arrays)},
                                         threads=1, data_dir=data_dir))
        res = _api.Result({k: da.from_array(v) for k, v in empty.items()})
        res.rows = empty.rows
        return res
    # The first point, evaluated now, gives the rows per point and the kind
    # of each field (the same for every point of a call).
    # A masked first point keeps its mask: it is not evaluated, the fields
    # of the call are learnt without it.
    first = {k: np.ma.asarray(v) if np.ma.isMaskedArray(v) else np.asarray(v)
             for k, v in ((k, a[(0,) * ndim].compute()) for k, a in zip(names, arrays))}
    try:
        probe = _api.evaluate(name, dict(fixed, **first, threads=1, data_dir=data_dir))
    except KolveValueError as e:
        # The probe saw a single value: its index is the first of the array.
        if e.index is not None:
            e = KolveValueError(e.function, e.argument, (0,) * ndim, e.reason)
        raise e from None
    fields = list(probe)
    rows = max(1, int(np.prod(np.shape(next(iter(probe.values()))))))
    block = functools.partial(_block, name, names, fixed, 1 if threads is None else threads, data_dir,
                              len(fields), rows)
    # The fast CGM tables go with the graph, one object of it: the
    # scheduler hands them to each worker process once (the threaded
    # scheduler's blocks find them in this process already), and no worker
    # needs the cache directory.
    extra = {}
    shipped = _cgm_tables(fixed, first) if name == "cgm" else None
    if shipped is not None:
        import dask
        key, content = shipped
        extra = {"tables_key": key, "tables": dask.delayed(content, pure=True)}
    stacked = da.map_blocks(block, *arrays, dtype=np.float64, new_axis=[ndim, ndim + 1],
                            chunks=arrays[0].chunks + ((rows,), (len(fields),)),
                            meta=np.empty((0,) * (ndim + 2), dtype=np.float64), **extra)
    res = _api.Result()
    for k, field in enumerate(fields):
        column = stacked[..., k]
        if rows == 1 and np.ndim(probe[field]) == 0:
            column = column[..., 0]
        res[field] = column.astype(np.asarray(probe[field]).dtype)
    res.rows = probe.rows
    return res
