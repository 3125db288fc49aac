"""Dask arrays in, dask arrays out: the same numbers as the numpy path,
computed block by block on the worker processes of a local cluster."""
import numpy as np
import pytest

import kolve

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_dask_on_a_local_cluster_equals_numpy(client):
    rng = np.random.default_rng(3)
    lat = rng.uniform(-89, 89, (40, 30))
    lon = rng.uniform(-180, 180, 30)
    dlat = da.from_array(lat, chunks=(15, 10))
    dlon = da.from_array(lon, chunks=10)
    lazy = kolve.field(dlat, dlon, 450.0, 2005.5)
    assert isinstance(lazy["north"], da.Array) and lazy["north"].shape == (40, 30)
    with distributed.get_task_stream(client) as stream:
        got = client.compute(dict(lazy)).result()
    want = kolve.field(lat, lon, 450.0, 2005.5)
    for k in want:
        assert got[k].dtype == want[k].dtype
        np.testing.assert_array_equal(got[k], want[k])
    # The blocks ran on both worker processes.
    assert len({t["worker"] for t in stream.data}) == 2

    # Arguments chunked differently, and dates.
    days = np.arange("2001-01-01", "2001-01-31", dtype="datetime64[D]")
    lazy = kolve.dip(da.from_array(lat[:, :1], chunks=(7, 1)), da.from_array(lon, chunks=12), 120.0,
                     da.from_array(days[:30], chunks=9))
    want = kolve.dip(lat[:, :1], lon, 120.0, days[:30])
    np.testing.assert_array_equal(lazy["modip"].compute(), want["modip"])

    c = kolve.cgm(da.from_array(np.float32([60, -45, 10, 75]), chunks=2), 20.0, 300.0, 2010)
    assert c["cgm_lat"].shape == (4, 4)
    cgm = c["cgm_lat"].compute()
    np.testing.assert_array_equal(cgm, kolve.cgm(np.float32([60, -45, 10, 75]), 20.0, 300.0, 2010)["cgm_lat"])


def test_dask_errors_name_the_index_in_the_whole_array(client):
    lat = np.zeros(20)
    lat[13] = 95.0
    lazy = kolve.dip(da.from_array(lat, chunks=5), 0.0, 300.0, year=2016.6)
    with pytest.raises(ValueError) as e:
        lazy["modip"].compute()
    assert isinstance(e.value, kolve.KolveValueError) and e.value.index == (13,)


@pytest.mark.parametrize("shape,bad", [
    ((20,), (0,)),      # the first point, which is evaluated at once
    ((4, 5), (0, 0)),
    ((4, 5), (2, 3)),   # in a later block
])
def test_dask_bad_value_index_wherever_it_is(client, shape, bad):
    lat = np.zeros(shape)
    lat[bad] = 95.0
    with pytest.raises(kolve.KolveValueError) as e:
        kolve.dip(da.from_array(lat, chunks=2), 0.0, 300.0, year=2016.6)["modip"].compute()
    assert e.value.argument == "lat" and e.value.index == bad
    assert f"lat[{', '.join(map(str, bad))}]" in str(e.value)


@pytest.mark.parametrize("call", [
    lambda lat: kolve.field(lat, 10.0, 0.0, 2016.6),
    lambda lat: kolve.cgm(lat, 20.0, 300.0, 2010),
])
def test_dask_empty_input_gives_the_empty_numpy_result(client, call):
    want = call(np.zeros((0, 3)))
    lazy = call(da.from_array(np.zeros((0, 3)), chunks=2))
    assert list(lazy) == list(want)
    for k in want:
        got = lazy[k].compute()
        assert got.shape == want[k].shape and got.dtype == want[k].dtype, k


def test_dask_warnings_name_points_of_the_whole_array():
    # The threaded scheduler runs the blocks in this process, so their
    # warnings reach the caller: the index is that of the whole array.
    import dask
    years = np.array([2016.0, 2016.0, 2016.0, 2031.0, 2016.0, 2031.0])
    with dask.config.set(scheduler="threads"), pytest.warns(kolve.KolveWarning) as w:
        kolve.field(0.0, 10.0, 0.0, da.from_array(years, chunks=2))["total"].compute()
    texts = {str(x.message) for x in w}
    assert any("(point [3])" in t for t in texts), texts
    assert any("(point [5])" in t for t in texts), texts
    assert not any("(point [1])" in t for t in texts), texts


@pytest.mark.parametrize("call", [
    lambda lat: kolve.field(lat, 10.0, 0.0, 2016.6),
    lambda lat: kolve.lshell(lat, 0.0, 300.0, 2010.0),
    lambda lat: kolve.cgm(lat, 20.0, 300.0, 2010, coordinates_only=True),
])
def test_dask_masked_input_gives_the_masked_numpy_result(client, call):
    # The first point is masked and would be refused (95): it is not evaluated.
    lat = np.ma.masked_array([95.0, 50.0, np.nan, -30.0, 10.0], mask=[True, False, True, False, False])
    want = call(lat)
    got = client.compute(dict(call(da.from_array(lat, chunks=2)))).result()
    for k in want:
        assert isinstance(got[k], np.ma.MaskedArray) and got[k].dtype == want[k].dtype, k
        np.testing.assert_array_equal(np.ma.getmaskarray(got[k]), np.ma.getmaskarray(want[k]))
        np.testing.assert_array_equal(got[k].compressed(), want[k].compressed())


def test_dask_fast_cgm_builds_the_tables_once(client, tmp_path, monkeypatch):
    """cgm(dask arrays, fast=True): the tables are built once, by the call
    itself (its first point), and go to the workers with the graph instead
    of being built there; the numbers are the numpy path's."""
    import os
    grid = "15,15,0,500,1000"  # a small grid, in this process and the workers
    monkeypatch.setenv("KOLVE_CGM_TABLE_GRID", grid)
    client.run(os.environ.__setitem__, "KOLVE_CGM_TABLE_GRID", grid)
    try:
        rng = np.random.default_rng(11)
        lat = rng.uniform(-89, 89, 60)
        lon = rng.uniform(0, 360, 60)
        lazy = kolve.cgm(da.from_array(lat, chunks=15), da.from_array(lon, chunks=15), 350.0, 2026.5,
                         fast=True, cache=str(tmp_path))
        (table,) = list(tmp_path.iterdir())  # built by the call, before any block ran
        stamp = table.stat().st_mtime_ns
        got = client.compute(dict(lazy)).result()
        assert list(tmp_path.iterdir()) == [table] and table.stat().st_mtime_ns == stamp
        want = kolve.cgm(lat, lon, 350.0, 2026.5, fast=True, cache=str(tmp_path))
        for k in want:
            np.testing.assert_array_equal(got[k], want[k])
    finally:
        client.run(os.environ.pop, "KOLVE_CGM_TABLE_GRID", None)


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_dask_fast_cgm_ships_the_tables_to_workers_without_the_directory(scheduler, tmp_path,
                                                                        monkeypatch):
    """The tables travel in the graph: with the cache directory gone before
    the blocks run (a cluster whose workers share no directory), no block
    builds or writes tables of its own, and the numbers are the numpy
    path's."""
    import shutil
    import dask
    monkeypatch.setenv("KOLVE_CGM_TABLE_GRID", "15,15,0,500,1000")  # inherited by the processes
    cache = tmp_path / "cache"
    rng = np.random.default_rng(5)
    lat = np.concatenate([[90.0, -90.0], rng.uniform(30, 89, 38)])
    lon = rng.uniform(-180, 360, 40)
    lazy = kolve.cgm(da.from_array(lat, chunks=10), da.from_array(lon, chunks=10), 350.0,
                     da.from_array(np.full(40, 2026.5), chunks=10), fast=True, cache=str(cache))
    assert len(list(cache.iterdir())) == 1  # had by the call's first point
    shutil.rmtree(cache)
    got = dask.compute(dict(lazy), scheduler=scheduler)[0]
    # A worker that had to have the tables itself would have made the
    # directory again and written them there.
    assert not cache.exists()
    want = kolve.cgm(lat, lon, 350.0, 2026.5, fast=True, cache=str(tmp_path / "other"))
    for k in want:
        np.testing.assert_array_equal(got[k], want[k])
