"""The dask path: the point arguments as dask arrays, evaluated block by
block (each block by the numpy path, so the numbers are the same) on
whatever scheduler runs the graph: threads, processes, a distributed
cluster."""
import functools

import numpy as np

from . import _api
from ._errors import KolveValueError


def _block(name, names, fixed, threads, data_dir, nfields, rows, *blocks, block_info=None):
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
    stacked = da.map_blocks(block, *arrays, dtype=np.float64, new_axis=[ndim, ndim + 1],
                            chunks=arrays[0].chunks + ((rows,), (len(fields),)),
                            meta=np.empty((0,) * (ndim + 2), dtype=np.float64))
    res = _api.Result()
    for k, field in enumerate(fields):
        column = stacked[..., k]
        if rows == 1 and np.ndim(probe[field]) == 0:
            column = column[..., 0]
        res[field] = column.astype(np.asarray(probe[field]).dtype)
    res.rows = probe.rows
    return res
