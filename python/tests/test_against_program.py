"""Every function gives the numbers of the kolve program, bit for bit, on
the same points (the program reads the points as text and prints 9
significant digits, which give back the same 32-bit float)."""
import subprocess
import warnings

import numpy as np
import pytest

import kolve
from kolve._api import REGISTRY, python_name

from conftest import column, run_program

rng = np.random.default_rng(20161223)


def uniform(lo, hi, n):
    return rng.uniform(lo, hi, n).astype(np.float32)


N = 64
# name, point values by option name, options (Python keyword: value; the
# program's option text follows from it), program-only arguments.
CASES = [
    ("field", {"lat": uniform(-90, 90, N), "lon": uniform(-180, 360, N), "height": uniform(-50, 2000, N),
               "year": rng.choice(np.float32([1947.3, 1990.25, 2016.6, 2019.999]), N)}, {}),
    ("field", {"lat": np.float32([90, -90, 0, 45]), "lon": np.float32([0, 0, 0, 400]),
               "height": np.float32([0, 0, 0, 1e5]), "year": np.float32([2024.5, 1936, 2000, 2005])}, {}),
    # The annual change beside the field, both coefficient sets, years
    # inside, at an epoch and extrapolated.
    ("field", {"lat": uniform(-89, 89, N), "lon": uniform(-180, 360, N), "height": uniform(0, 800, N),
               "year": rng.choice(np.float32([1950.5, 2020.0, 2026.98, 2032.5]), N)}, {"rates": True}),
    ("field", {"lat": uniform(-89, 89, 16), "lon": uniform(-180, 360, 16), "height": uniform(0, 800, 16),
               "year": rng.choice(np.float32([1940.0, 1987.3, 2016.6]), 16)}, {"rates": True, "model": "legacy"}),
    ("dip", {"lat": uniform(-89, 89, N), "lon": uniform(-180, 180, N), "year": uniform(1950, 2020, N),
             "height": uniform(0, 1000, N)}, {}),
    # Magnitudes below the normal float range are tiny numbers to the
    # program (subnormals and signed zeros), not bad values.
    ("dip", {"lat": np.float32([1e-40, -1e-40, 1.4e-45, -0.0]), "lon": np.float32([1e-39, 10, -2e-42, 0]),
             "height": np.float32([3e-41, 0, 100, -1e-44]), "year": np.float32([2016.6] * 4)}, {}),
    ("dip", {"lat": uniform(-89, 89, N), "lon": uniform(-180, 180, N), "year": uniform(1940, 2025, N),
             "height": uniform(0, 1000, N)}, {"model": "legacy"}),
    # Dates, written to the program as YYYY-MM-DDThh:mm:ss.
    ("field", {"lat": uniform(-90, 90, 24), "lon": uniform(-180, 360, 24), "height": uniform(0, 800, 24),
               "year": np.datetime64("1999-12-31T23:59:59") + rng.integers(0, 30 * 365 * 86400, 24).astype(
                   "timedelta64[s]")}, {}),
    ("cgm", {"lat": np.float32([60, -45]), "lon": np.float32([20, 150]), "height": np.float32([300, 300]),
             "year": np.array(["2010-12-31T23:59:59", "1995-07-01"], dtype="datetime64[s]")}, {"model": "legacy"}),
    ("cgm", {"lat": np.float32([60, 30]), "lon": np.float32([20, 200]), "height": np.float32([300, 0]),
             "year": np.float32([2010.75, 2031.5])}, {}),
    ("lshell", {"lat": uniform(-70, 70, 16), "lon": uniform(0, 360, 16), "height": uniform(100, 1000, 16),
                "year": np.float32([2010.5] * 8 + [1985.0] * 8)}, {}),
    ("cgm", {"lat": np.float32([60, -45, 75.5, 10, -80, 30]), "lon": np.float32([20, 150, 300, 45, 0, 200]),
             "height": np.float32([300, 0, 110, 500, 300, 0]), "year": np.int32([2010, 1995, 2015, 2000, 1980, 2010])},
     {}),
    ("cgm", {"lat": np.float32([56.6, -60, 70, 0.05]), "lon": np.float32([98.1, 10, 200, 0]),
             "height": np.float32([300, 300, 0, 300]), "year": np.int32([2010, 2010, 2005, 2010])},
     {"inverse": True}),
    ("cgm", {"lat": np.float32([60, -45, 75.5]), "lon": np.float32([20, 150, 300]),
             "height": np.float32([300, 0, 110]), "year": np.int32([2010, 1995, 2015])},
     {"coordinates_only": True}),
    ("lshell", {"lat": uniform(-70, 70, 6), "lon": uniform(0, 360, 6), "height": uniform(100, 1000, 6),
                "year": np.float32([2010.5] * 6)}, {"step": 0.05}),
    # The two point conventions of cgm, both directions, over the equatorial
    # band (where undependable traces are written as missing) and beyond.
    ("cgm", {"lat": uniform(-25, 25, 40), "lon": uniform(0, 360, 40), "height": uniform(0, 1000, 40),
             "year": np.int32([2026] * 40)}, {"coordinates_only": True}),
    ("cgm", {"lat": uniform(-25, 25, 40), "lon": uniform(0, 360, 40), "height": uniform(0, 1000, 40),
             "year": np.int32([2026] * 40)}, {"coordinates_only": True, "geocentric": True}),
    ("cgm", {"lat": uniform(-90, 90, 12), "lon": uniform(0, 360, 12), "height": uniform(0, 2000, 12),
             "year": np.int32([2010] * 12)}, {"geocentric": True, "model": "legacy"}),
    ("cgm", {"lat": uniform(-80, 80, 12), "lon": uniform(0, 360, 12), "height": uniform(0, 1000, 12),
             "year": np.int32([2026] * 12)}, {"inverse": True}),
    ("cgm", {"lat": uniform(-80, 80, 12), "lon": uniform(0, 360, 12), "height": uniform(0, 1000, 12),
             "year": np.int32([2026] * 12)}, {"inverse": True, "geocentric": True}),
    ("refield", {"year": np.int32([1900, 1955, 2010, 2015]), "degree": np.int32([10, 1, 8, 0]),
                 "r": np.float32([1, 1.5, 3.25, 9]), "colat": np.float32([45, 0, 180, 90]),
                 "lon": np.float32([30, -75, 10, 359])}, {}),
    ("sun", {"year": np.int32([1901, 2016, 2099, 2000]), "doy": np.int32([1, 144, 365, 60]),
             "hour": np.int32([0, 12, 23, 6]), "minute": np.int32([0, 30, 59, 1]),
             "second": np.int32([0, 0, 59, 30])}, {}),
    ("dipole", {"year": np.int32([1900, 1965, 2012, 2015]), "doy": np.int32([1, 100, 366, 365])}, {}),
    ("dipole", {"year": np.int32([1900, 1965, 2010, 2015])}, {}),
    ("geodip", {"lat": uniform(-90, 90, 12), "lon": uniform(-180, 360, 12),
                "year": np.int32([1950, 2010, 2015] * 4)}, {}),
    ("geodip", {"lat": uniform(-90, 90, 12), "lon": uniform(0, 360, 12), "year": np.int32([2010] * 12)},
     {"inverse": True}),
]


def option_args(name, options):
    cmd = REGISTRY[name]
    args = []
    for opt in cmd["options"]:
        value = options.get(python_name(opt["name"]))
        if value is None:
            continue
        if opt["kind"] == "flag":
            if value:
                args.append("--" + opt["name"])
        else:
            args += ["--" + opt["name"], str(value)]
    return args


@pytest.mark.parametrize("name,points,options", CASES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_points_equal_the_program(program, name, points, options):
    cmd = REGISTRY[name]
    order = [o["name"] for o in cmd["options"] if o["point"] and o["name"] in points]
    n = len(next(iter(points.values())))
    lines = [[points[k][i] for k in order] for i in range(n)]
    header, rows, _ = run_program(program, [name] + option_args(name, options), lines)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolve.KolveWarning)  # years outside the models' ranges
        got = getattr(kolve, name)(**{python_name(k): v for k, v in points.items()}, **options)
    per_point = len(rows) // n
    assert per_point * n == len(rows)
    if per_point > 1:
        assert got.rows == tuple(r[0] for r in rows[:per_point])
    text_fields = {f["name"] for f in cmd["fields"] if f["text"]}
    assert list(got) == [h for h in header if h not in text_fields and h != "error"]
    for field in got:
        want = column(header, rows, field).reshape((n, per_point) if per_point > 1 else (n,))
        np.testing.assert_array_equal(np.asarray(got[field], dtype=np.float32), want, err_msg=f"{name} {field}")


def test_series_equals_the_program(program, source_data):
    """A trajectory (one hour per point) and a range of hours at one place."""
    lat = np.float32([-11.95, 40.5, -60, 89.9])
    lon = np.float32([283.13, 10, 170.25, -45])
    hour = np.float32([0, -11.75, 6.5, 17])
    opts = ["--date", "20160523", "--time", "1200", "--dir", source_data]
    header, rows, _ = run_program(program, ["series"] + opts, list(zip(lat, lon, hour)))
    got = kolve.series(lat, lon, hour, date=20160523, time=1200, dir=source_data)
    for name in ("hour", "foF2", "hmF2", "B0", "B1"):
        np.testing.assert_array_equal(got[name], column(header, rows, name), err_msg=name)

    header, rows, _ = run_program(program, ["series", "--lat", "-11.95", "--lon", "283.13", "--year", "2016.6",
                                            "--from", "-3", "--to", "4", "--step", "0.75"] + opts)
    got = kolve.series(-11.95, 283.13, date=20160523, time=1200, year=2016.6, from_=-3, to=4, step=0.75,
                       dir=source_data)
    for name in ("hour", "foF2", "hmF2", "B0", "B1"):
        np.testing.assert_array_equal(got[name], column(header, rows, name), err_msg=name)
    # The example report's row at 00:00 UT (KolveReader's figures, of the
    # legacy coefficients).
    got = kolve.series(-11.95, 283.13, date=20160523, time=1200, year=2016.6, from_=-3, to=4, step=0.75,
                       dir=source_data, model="legacy")
    i = int(np.nonzero(got["hour"] == 0)[0][0])
    assert (got["foF2"][i], got["hmF2"][i]) == (np.float32("8.51098633"), np.float32("289.960693"))


@pytest.mark.parametrize("call,want", [
    (lambda: kolve.field(50.1, 10.2, 0, 2016.6),
     ("19987.4707", "936.784607", "44518.6523", "48808.6758", "20009.4102", "2.68340898", "65.7979279")),
    # A date, read as the program reads 2026-12-24T06:30.
    (lambda: kolve.field(50.1, 10.2, 0, np.datetime64("2026-12-24T06:30")),
     ("20005.9375", "1469.33569", "45015.625", "49282.8828", "20059.8223", "4.20054579", "65.9813385")),
    (lambda: kolve.dip(50.1, 10.2, 300.0, year=2016.6), ("2.05625033", "65.3798981", "47.4940948", "54.9359474")),
    (lambda: kolve.dip(50.1, 10.2, 300.0, year=2016.6, model="legacy"),
     ("2.02772427", "65.357872", "47.4651451", "54.9268646")),
])
def test_readme_examples(call, want):
    """The figures the program's documentation shows for single points."""
    assert list(call().values()) == [np.float32(v) for v in want]


def test_readme_cgm_example():
    c = kolve.cgm(60, 20, 300, 2010)
    assert c["cgm_lat"][0] == np.float32("56.4392433") and c["lat"][1] == np.float32("-51.8871155")
    legacy = kolve.cgm(60, 20, 300, 2010, model="legacy")
    assert legacy["cgm_lat"][0] == np.float32("56.436405") and legacy["lat"][1] == np.float32("-51.88058")


# One date grammar for both: a text reaches the package's core and the
# program's reader alike (a blank or T, fractions of a second, Z and offsets
# to UTC), as a scalar, in an array, and as a year option of a service of a
# calendar year.
DATE_TEXTS = ["2026-12-25 00:00:10", "2026-12-25T00:00:10Z", "2026-12-25T00:00:10.500",
              "2026-12-25T00:00:10+00:00", "2026-12-25T01:00:10.25+01:00", "2027-01-01T00:30-05:30",
              "2024-02-29 23:59:59.999999", "2026-12-24T06:30"]


@pytest.mark.parametrize("text", DATE_TEXTS)
def test_date_texts_equal_the_program(program, text):
    header, rows, _ = run_program(program, ["field", "--lat", "40.015", "--lon", "-105.27", "--height", "0",
                                            "--year", text])
    for got in (kolve.field(40.015, -105.27, 0, text), kolve.field([40.015], [-105.27], 0, np.array([text])),
                kolve.field([40.015], [-105.27], 0, np.array([text.encode()]))):
        for field in got:
            np.testing.assert_array_equal(np.asarray(got[field], dtype=np.float32).reshape(-1),
                                          column(header, rows, field), err_msg=f"{text} {field}")
    header, rows, _ = run_program(program, ["dipole", "--year", text])
    got = kolve.dipole(text)
    assert np.float32(got["pole_lon"]) == column(header, rows, "pole_lon")[0]


@pytest.mark.parametrize("text,why", [("2026-12-25T00:00:10.", "expected digits after the decimal sign"),
                                      ("2026-12-25T00:00+24:00", "offset's hour 24 is outside 0 to 23"),
                                      ("2026-12-25  00:00", "hour must be 2 digits")])
def test_bad_date_texts_give_the_programs_reason(program, text, why):
    with pytest.raises(ValueError, match=why):
        kolve.field(40.0, 10.0, 0, text)
    r = subprocess.run([program, "field", "--lat", "40", "--lon", "10", "--height", "0", "--year", text],
                       capture_output=True, text=True)
    assert r.returncode == 2 and why in r.stderr


# Longitudes beyond +-1000 are reduced to 0..360 in 64 bits before the one
# rounding to 32 bits, in the package as in the program (1e10 and 280 are
# the same place); within +-1000 they are used as given.
@pytest.mark.parametrize("name,lon,more", [
    ("field", 1e10, (0.0, 2026.9)), ("field", -3570.25, (100.0, 2016.6)), ("field", 999.5, (0.0, 2016.6)),
    ("lshell", 1e10, (300.0, 2010.5)), ("lshell", -1e30, (300.0, 2010.5)),
    ("cgm", 7.2e5 + 20.0, (300.0, 2010)), ("geodip", -1e12, (2010,)),
])
def test_far_longitudes_equal_the_program(program, name, lon, more):
    args = [name, "--lat", "40", "--lon", repr(lon)]
    opts = [o["name"] for o in REGISTRY[name]["options"] if o["point"]][2:]
    for opt, value in zip(opts, more):
        args += ["--" + opt, repr(value)]
    header, rows, _ = run_program(program, args)
    got = getattr(kolve, name)(40.0, lon, *more)
    for field in got:
        want = column(header, rows, field)
        np.testing.assert_array_equal(np.asarray(got[field], dtype=np.float32).reshape(-1)[:len(want)], want,
                                      err_msg=f"{name} {field}")


@pytest.mark.parametrize("inverse", [False, True])
def test_fast_cgm_equals_the_program(program, tmp_path, monkeypatch, inverse):
    """cgm(fast=True) gives the program's --fast numbers bit for bit: tables
    built by the Python package are read by the program from the cache
    directory, on points of the table, of the band near the magnetic
    equator and beyond the tables' heights (both traced exactly).  A small
    grid keeps the build short."""
    monkeypatch.setenv("KOLVE_CGM_TABLE_GRID", "10,10,0,500,1000")
    monkeypatch.setenv("KOLVE_CACHE", str(tmp_path))
    lat = np.float32([62.3, -47.5, 89.9, -90, 3.5, 35, 71, -70, 55.5])
    lon = np.float32([21.7, 150.2, 0, 33, 280, 359.99, 200, 10, -20])
    height = np.float32([310, 0, 1000, 455, 120, 800, 1500, 40, 999])
    year = np.float32([2026.5] * 9)
    options = {"fast": True, "inverse": inverse}
    got = kolve.cgm(lat=lat, lon=lon, height=height, year=year, **options)
    assert len(list(tmp_path.iterdir())) == 1  # the tables, written by the package
    header, rows, err = run_program(program, ["cgm"] + option_args("cgm", options),
                                    [[lat[i], lon[i], height[i], year[i]] for i in range(len(lat))])
    assert "damaged" not in err
    assert got.rows == ("point", "conjugate")
    for field in got:
        want = column(header, rows, field).reshape((len(lat), 2))
        np.testing.assert_array_equal(np.asarray(got[field], dtype=np.float32), want, err_msg=field)


def test_tables_built_ahead_are_used(program, tmp_path, monkeypatch):
    """kolve.build_cgm_tables and kolve cgm --build-tables leave the same
    file, which later runs read as it is."""
    monkeypatch.setenv("KOLVE_CGM_TABLE_GRID", "15,15,0,1000")
    kolve.build_cgm_tables(2026.5, cache=tmp_path / "py")
    r = subprocess.run([program, "cgm", "--build-tables", "--year", "2026.5", "--cache", str(tmp_path / "cli")],
                       capture_output=True, text=True)
    assert r.returncode == 0 and r.stdout == "" and r.stderr == "", r.stderr
    (py,), (cli,) = list((tmp_path / "py").iterdir()), list((tmp_path / "cli").iterdir())
    assert py.name == cli.name and py.read_bytes() == cli.read_bytes()
    stamp = py.stat().st_mtime_ns
    kolve.cgm(70.0, 10.0, 100.0, 2026.5, fast=True, cache=str(tmp_path / "py"))
    assert py.stat().st_mtime_ns == stamp


def test_fast_cgm_calls_use_their_own_tables(tmp_path, monkeypatch):
    """Calls of one process with tables of other grids answer from their own
    tables, though the worker threads that serve them keep the tables of
    their last point: a call with a 10-degree grid, one with a 15-degree
    grid, then the 10-degree grid again gives the first answers again and
    the second call other ones."""
    lat = np.float32([62.3, -47.5, 71.2, -66.6, 55.5])
    lon = np.float32([21.7, 150.2, 200.5, 10.1, 340.0])
    height = np.float32([310, 0, 650, 40, 999])

    def run(grid):
        monkeypatch.setenv("KOLVE_CGM_TABLE_GRID", grid)
        return kolve.cgm(lat=lat, lon=lon, height=height, year=2026.5, fast=True, cache=str(tmp_path))

    first, other, again = run("10,10,0,500,1000"), run("15,15,0,1000"), run("10,10,0,500,1000")
    for field in ("cgm_lat", "cgm_lon"):
        a, b, c = (np.asarray(r[field], dtype=np.float32) for r in (first, other, again))
        np.testing.assert_array_equal(c, a, err_msg=field)
        assert np.count_nonzero(b != a) >= 3, (field, a, b)
