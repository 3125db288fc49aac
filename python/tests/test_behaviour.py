"""Broadcasting, dates, fill values, errors, warnings, threads and data
directories of the package functions."""
import os
import shutil
import warnings

import numpy as np
import pytest

import kolve

from conftest import column, run_program


def test_broadcasting_gives_the_pointwise_values():
    lat = np.float32([[-60.0], [0.0], [45.5]])          # (3, 1)
    lon = np.float32([0.0, 90.0, 180.0, 270.0])         # (4,)
    got = kolve.field(lat, lon, 350.0, 2016.6)
    assert got["north"].shape == (3, 4) and got["north"].dtype == np.float32
    for i in range(3):
        for j in range(4):
            one = kolve.field(float(lat[i, 0]), float(lon[j]), 350.0, 2016.6)
            for k in ("north", "east", "down", "total"):
                assert got[k][i, j] == one[k]
    # A 0-d call gives scalars; cgm adds its axis of four rows.
    assert np.ndim(kolve.dip(10.0, 20.0, 300.0, year=2000.0)["modip"]) == 0
    c = kolve.cgm(lat, lon, 300.0, 2010)
    assert c["cgm_lat"].shape == (3, 4, 4)
    assert c.rows == ("point", "conjugate", "footprint", "conjugate_footprint")


def test_components_and_total_agree():
    """The total intensity is the length of the vector (checked in 64 bits);
    the columns are not mixed up."""
    rng = np.random.default_rng(5)
    lat, lon = rng.uniform(-89, 89, 200), rng.uniform(-180, 180, 200)
    f = kolve.field(lat, lon, 0.0, 2010.0)
    length = np.sqrt(f["north"].astype(float) ** 2 + f["east"].astype(float) ** 2 + f["down"].astype(float) ** 2)
    np.testing.assert_allclose(f["total"], length, rtol=2e-6)
    # The dip of the dip routine is the angle of the same vector.
    d = kolve.dip(lat, lon, 0.0, 2010.0)
    horizontal = np.hypot(f["north"].astype(float), f["east"].astype(float))
    np.testing.assert_allclose(d["dip"], np.degrees(np.arctan2(f["down"].astype(float), horizontal)), atol=1e-3)


@pytest.mark.parametrize("date,year", [
    ("2016-05-23T12:00", 2016 + 143.5 / 366),
    ("2015-01-01T00:00", 2015.0),
    ("2015-07-02T12:00", 2015 + 182.5 / 365),
    ("1999-12-31T18:00", 1999 + 364.75 / 365),
])
def test_dates_are_decimal_years(date, year):
    d = np.datetime64(date)
    assert kolve.decimal_year(d) == year
    assert kolve.dip(-11.95, 283.13, 300.0, year=d) == kolve.dip(-11.95, 283.13, 300.0, year=year)
    # An integer year for the subcommands that take whole years.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolve.KolveWarning)  # 2016 is clamped to 2015
        assert kolve.dipole(d) == kolve.dipole(int(date[:4]))


def test_decimal_year_of_not_a_time_is_nan():
    d = np.array(["2015-07-02T12:00", "NaT", "1999-12-31T18:00"], dtype="datetime64[s]")
    got = kolve.decimal_year(d)
    assert got[0] == 2015 + 182.5 / 365 and np.isnan(got[1]) and got[2] == 1999 + 364.75 / 365
    assert np.isnan(kolve.decimal_year(np.datetime64("NaT")))


def test_series_default_year_is_that_of_the_date(source_data):
    a = kolve.series(-11.95, 283.13, 3.0, date=20160523, time=1200, dir=source_data)
    b = kolve.series(-11.95, 283.13, 3.0, date=20160523, time=1200, year=np.datetime64("2016-05-23T12:00"),
                     dir=source_data)
    assert a == b
    # The date as text or as a numpy date.
    for date in ("2016-05-23", np.datetime64("2016-05-23")):
        assert kolve.series(-11.95, 283.13, 3.0, date=date, time="12:00", dir=source_data) == a


def test_fill_values_become_nan(program):
    """Without footprints (height 0) the footprint rows of cgm are NaN where
    the program leaves the fields empty; no fill value survives."""
    c = kolve.cgm([60.0, -45.0], [20.0, 150.0], 0.0, 2010)
    header, rows, _ = run_program(program, ["cgm", "--height", "0", "--year", "2010"], [[60, 20], [-45, 150]])
    for name in ("cgm_lat", "L", "H", "mlt_midnight_ut"):
        np.testing.assert_array_equal(c[name], column(header, rows, name).reshape(2, 4))
    assert np.isnan(c["cgm_lat"][:, 2:]).all() and np.isnan(c["H"][:, 2:]).all()
    assert np.isfinite(c["cgm_lat"][:, :2]).all() and np.isfinite(c["L"]).all()
    for v in c.values():
        assert not np.isin(v, np.float32([999.99, 99999.0, 99.99])).any()


@pytest.mark.parametrize("call,argument,index,words", [
    (lambda: kolve.field([0.0, 10.0, 95.0], 0.0, 0.0, 2016.6), "lat", (2,), "outside -90 to 90"),
    (lambda: kolve.field(0.0, 0.0, [[0.0, 1.0, -200.0]], 2016.6), "height", (0, 2), "below -100 km"),
    (lambda: kolve.dip([1.0, 2.0], 0.0, 300.0, year=[2000.0, 1800.0]), "year", (1,), "outside 1900 to 2035"),
    (lambda: kolve.dip([1.0, 2.0], 0.0, 300.0, year=[2000.0, 1900.0], model="legacy"), "year", (1,), "outside 1935 to 2030"),
    (lambda: kolve.field([0.0, np.nan], 0.0, 0.0, 2016.6), "lat", (1,), "not a finite number"),
    (lambda: kolve.field(0.0, [1e39], 0.0, 2016.6), "lon", (0,), "not a finite number"),
    (lambda: kolve.sun(2016, [1, 400], 0), "doy", (1,), "outside 1 to 366"),
    (lambda: kolve.sun(2016, 10, 1.5, 2.5), "minute", (), "not an integer"),
    (lambda: kolve.cgm(10.0, 0.0, 300.0, [2010, 2040]), "year", (1,), "outside 1900 to 2035"),
    (lambda: kolve.refield(2010, 11, 1.0, 45.0, 0.0), "degree", (), "outside 0 to 10"),
    (lambda: kolve.refield(2010, 10, [1.0, 0.0], 45.0, 0.0), "r", (1,), "not positive"),
    (lambda: kolve.dip(0.0, 0.0, 300.0, year=np.array(["2010-01-01", "NaT"], dtype="datetime64[s]")), "year", None, "NaT"),
])
def test_bad_values_name_the_argument_and_first_index(call, argument, index, words):
    with pytest.raises(ValueError) as e:
        call()
    assert isinstance(e.value, kolve.KolveValueError)
    assert (e.value.argument, e.value.index) == (argument, index)
    assert words in str(e.value) and argument in str(e.value)


def test_the_first_offending_index_whatever_the_threads():
    lat = np.zeros(50000)
    lat[[31000, 7777, 40000]] = [91.0, -95.0, 100.0]
    for threads in (1, 3, 8):
        with pytest.raises(kolve.KolveValueError) as e:
            kolve.field(lat, 0.0, 0.0, 2016.6, threads=threads)
        assert e.value.index == (7777,)


@pytest.mark.parametrize("call,words", [
    (lambda: kolve.field([0.0, 1.0], [0.0, 1.0, 2.0], 0.0, 2016.6), "do not broadcast"),
    (lambda: kolve.field(["a"], 0.0, 0.0, 2016.6), "not numbers"),
    (lambda: kolve.field(0.0, 0.0, 0.0, 2016.6, threads=0), "threads"),
    (lambda: kolve.field(0.0, 0.0, 0.0, 2016.6, data_dir="/no/such/dir"), "not a directory"),
    (lambda: kolve.field(0.0, 0.0, 0.0, 2016.6, model="igrf13"), "not one of igrf14, legacy"),
])
def test_bad_calls_raise_value_errors(call, words):
    with pytest.raises(ValueError, match=words):
        call()


@pytest.mark.parametrize("options,argument,words", [
    ({"date": 20161340}, "date", "not a date"),
    ({"time": 1260}, "time", "not a time"),
    ({"step": -1.0}, "step", "not positive"),
    ({"from_": 5.0, "to": 1.0}, "from_", "must not be after"),
])
def test_bad_series_options(source_data, options, argument, words):
    args = dict(date=20160523, time=1200, dir=source_data)
    args.update(options)
    with pytest.raises(kolve.KolveValueError, match=words) as e:
        kolve.series(0.0, 0.0, **args)
    assert e.value.argument == argument


@pytest.mark.parametrize("call,argument,words", [
    (lambda: kolve.field(0.0, 0.0, 0.0, 2016.6, model="igrf13"), "model", "not one of igrf14, legacy"),
    (lambda: kolve.lshell(0.0, 0.0, 0.0, 2010.0, step=1e-6), "step", "is outside"),
    (lambda: kolve.cgm(95.0, 0.0, 0.0, 2010, inverse=True), "lat", "CGM latitude 95"),
    (lambda: kolve.sun(2016, 10, 25.0), "hour", "outside 0 to 24"),
])
def test_errors_name_the_argument_from_the_services(call, argument, words):
    # The services say which option an error is about, whether the check
    # belongs to the whole call or to a point.
    with pytest.raises(kolve.KolveValueError, match=words) as e:
        call()
    assert e.value.argument == argument


def test_missing_arguments_are_type_errors():
    with pytest.raises(TypeError, match="year"):
        kolve.field(0.0, 0.0, 0.0)


@pytest.fixture
def data_copy(tmp_path, source_data):
    d = tmp_path / "data"
    shutil.copytree(source_data, d, ignore=shutil.ignore_patterns("KOLVE_*", "sources", "*.json"))
    return d


def test_unreadable_data_file_raises_an_os_error(data_copy, source_data, tmp_path):
    lines = (data_copy / "igrf2015.dat").read_text().splitlines()
    (data_copy / "igrf2015.dat").write_text("\n".join(lines[:40]) + "\n")
    with pytest.raises(kolve.DataFileError) as e:
        kolve.field(0.0, 0.0, 0.0, 2016.6, data_dir=data_copy, model="legacy")
    assert isinstance(e.value, OSError)
    assert "igrf2015.dat" in str(e.value) and "record" in str(e.value)
    # A missing KOLVE file names the file.
    with pytest.raises(OSError, match="KOLVE_foF2_COEFFS_20160524_1200.ASC"):
        kolve.series(0.0, 0.0, date=20160524, time=1200, dir=source_data)


def test_another_data_directory_is_read_afresh(data_copy, program):
    """Coefficient sets prepared from one directory are not reused for
    another: the changed file gives the program's numbers for it, and the
    original directory its own again."""
    path = data_copy / "igrf2015.dat"
    lines = path.read_text().splitlines()
    lines[2] = "-30442"  # g(1,0)
    path.write_text("\n".join(lines) + "\n")
    lat = np.float32([10.0, 50.0, -30.0])
    before = kolve.field(lat, 0.0, 0.0, 2016.6, model="legacy")
    changed = kolve.field(lat, 0.0, 0.0, 2016.6, data_dir=data_copy, model="legacy")
    header, rows, _ = run_program(program, ["field", "--data", str(data_copy), "--model", "legacy"],
                                  [[v, 0, 0, 2016.6] for v in lat])
    np.testing.assert_array_equal(changed["down"], column(header, rows, "down"))
    assert not np.array_equal(changed["down"], before["down"])
    again = kolve.field(lat, 0.0, 0.0, 2016.6, model="legacy")
    for k in before:
        np.testing.assert_array_equal(again[k], before[k])


def test_relative_data_directory_is_that_of_the_call(data_copy, tmp_path, monkeypatch):
    """A relative data_dir names the directory as seen at the call: after a
    change of working directory the same text is another directory, and its
    own files are read, not sets prepared from the first one."""
    other = tmp_path / "elsewhere" / "data"
    shutil.copytree(data_copy, other)
    path = other / "igrf2015.dat"
    lines = path.read_text().splitlines()
    lines[2] = "-30442"  # g(1,0)
    path.write_text("\n".join(lines) + "\n")
    lat = np.float32([10.0, 50.0, -30.0])
    monkeypatch.chdir(tmp_path)
    first = kolve.field(lat, 0.0, 0.0, 2016.6, data_dir="data", model="legacy")
    monkeypatch.chdir(tmp_path / "elsewhere")
    second = kolve.field(lat, 0.0, 0.0, 2016.6, data_dir="data", model="legacy")
    want = kolve.field(lat, 0.0, 0.0, 2016.6, data_dir=other, model="legacy")
    np.testing.assert_array_equal(second["down"], want["down"])
    assert not np.array_equal(first["down"], second["down"])


def test_results_do_not_depend_on_the_thread_count():
    rng = np.random.default_rng(11)
    n = 30000
    lat, lon = rng.uniform(-89, 89, n), rng.uniform(-180, 180, n)
    year = rng.choice([1950.5, 1987.0, 2003.25, 2016.6], n)  # interleaved years: one set per year and thread
    one = kolve.dip(lat, lon, 300.0, year, threads=1)
    for threads in (2, 7, 15):
        many = kolve.dip(lat, lon, 300.0, year, threads=threads)
        for k in one:
            np.testing.assert_array_equal(one[k], many[k])


def test_calls_from_several_python_threads_at_once_equal_serial_calls():
    """The calls release the GIL and share the process's models: field and
    cgm calls of both coefficient sets and several years, made from four
    Python threads at once (each spreading its points over threads of its
    own), give the serial calls' numbers bit for bit."""
    from concurrent.futures import ThreadPoolExecutor
    rng = np.random.default_rng(5)
    n = 20000
    lat, lon, height = rng.uniform(-89, 89, n), rng.uniform(-180, 180, n), rng.uniform(0, 900, n)
    year = rng.choice([1950.5, 1987.0, 2016.6, 2024.9], n)
    clat, clon = rng.uniform(-80, 80, 12), rng.uniform(0, 360, 12)
    cyear = rng.choice([1975, 1995, 2010], 12)
    calls = []
    for model in ("legacy", "igrf14"):
        calls.append(lambda t, m=model: kolve.field(lat, lon, height, year, model=m, threads=t))
        calls.append(lambda t, m=model: kolve.cgm(clat, clon, 300.0, cyear, model=m, threads=t))
        calls.append(lambda t, m=model: kolve.cgm(clat, clon, 300.0, cyear, model=m, threads=t,
                                                  coordinates_only=True))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolve.KolveWarning)
        serial = [call(1) for call in calls]
        order = [k for _ in range(3) for k in rng.permutation(len(calls))]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda k: (k, calls[k](3)), order))
    for k, got in results:
        want = serial[k]
        assert list(got) == list(want)
        for name in want:
            assert got[name].dtype == want[name].dtype
            np.testing.assert_array_equal(got[name].view(np.uint32), want[name].view(np.uint32),
                                          err_msg=f"call {k}, {name}")


def test_warnings_once_per_call():
    for model, year in (("igrf14", 2032.5), ("legacy", 2022.5)):
        with pytest.warns(kolve.KolveWarning) as record:
            kolve.field(np.linspace(-80, 80, 500), 0.0, 0.0, year, model=model)
        texts = [str(w.message) for w in record]
        assert len(texts) == 1 and f"after {int(year) // 10 * 10} of {model}" in texts[0], texts
        assert "extrapolated" in texts[0] and "(point [0] and 499 more)" in texts[0]
    # The CGM tracing's warnings, with the first point that gave them.
    with pytest.warns(kolve.KolveWarning, match=r"near CGM equator \(point \[1\] and 1 more\)"):
        kolve.cgm([60.0, 0.05, 0.05], 0.0, 300.0, 2010, inverse=True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kolve.field(10.0, 0.0, 0.0, 2016.6)


def test_cgm_places_and_the_equatorial_band():
    """Geodetic places by default, geocentric=True for the trace's own;
    undependable traces of the band are NaN and counted in one warning."""
    lat = np.float32([10.0, 45.0, 10.0, -60.0])
    with pytest.warns(kolve.KolveWarning) as record:
        r = kolve.cgm(lat, 0.0, 410.0, 2026, coordinates_only=True)
    texts = [str(w.message) for w in record]
    assert len(texts) == 1 and "no dependable CGM coordinates" in texts[0], texts
    assert "(point [0] and 1 more)" in texts[0], texts
    band = np.array([True, False, True, False])
    # The band points keep their place, lose every CGM value and the conjugate.
    assert (r["lat"][:, 0] == lat).all()
    assert np.isnan(r["cgm_lat"][band]).all() and np.isnan(r["L"][band]).all()
    assert np.isnan(r["lat"][band, 1]).all()
    # Elsewhere the conjugate is the mirror in CGM latitude.
    np.testing.assert_array_equal(r["cgm_lat"][~band, 0], -r["cgm_lat"][~band, 1])
    # A geodetic place is traced at its geocentric place: WGS84 in double
    # here, rounded once, given with geocentric=True.
    a = 6378.137
    b = a * (1 - 1 / 298.257223563)
    phi = np.radians(45.0)
    d = np.sqrt(a * a * np.cos(phi) ** 2 + b * b * np.sin(phi) ** 2)
    rho, z = (a * a / d + 410.0) * np.cos(phi), (b * b / d + 410.0) * np.sin(phi)
    psi, hs = np.float32(np.degrees(np.arctan2(z, rho))), np.float32(np.hypot(rho, z) - 6371.2)
    c = kolve.cgm(psi, 0.0, hs, 2026, coordinates_only=True, geocentric=True)
    for k in ("cgm_lat", "cgm_lon", "L"):
        np.testing.assert_array_equal(c[k], r[k][1], err_msg=k)
    assert c["lat"][0] == psi and abs(c["lat"][0] - 45.0) > 0.18


def test_empty_input():
    f = kolve.field(np.zeros(0), 0.0, 0.0, 2016.6)
    assert f["north"].shape == (0,)


def test_nothing_printed(capfd):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        kolve.cgm([60.0, 0.05], 0.0, 300.0, 2020, inverse=True)
        kolve.geodip(10.0, 10.0, 2021)
    out, err = capfd.readouterr()
    assert out == "" and err == ""
    assert not os.path.exists("kolve_messages.txt")


def test_one_subcommand_does_not_change_another(program):
    """The frame set-up of dipole (another year and day) must not leak into
    the field-line tracing of cgm, which keeps its own dipole year: each
    subcommand gives the numbers of a program run of its own."""
    header, rows, _ = run_program(program, ["cgm", "--height", "0", "--year", "2010"], [[60, 20]])
    want = column(header, rows, "cgm_lat")
    for _ in range(2):
        kolve.dipole(2015, 200, threads=1)
        kolve.geodip(10.0, 20.0, 1990, threads=1)
        np.testing.assert_array_equal(kolve.cgm(60.0, 20.0, 0.0, 2010, threads=1)["cgm_lat"], want)


def test_signatures_follow_the_batch_order():
    """Point options are positional in the program's batch order, whatever
    defaults they have; the other options are keywords."""
    from kolve._api import REQUIRED, signature_of

    def opt(name, kind="real", default=None, point=True, optional=False):
        return {"name": name, "kind": kind, "default": default, "point": point, "optional": optional,
                "help": "", "metavar": None}

    cmd = {"name": "x", "options": [opt("lat"), opt("height", default="300"), opt("year"),
                                    opt("from", default="-12", point=False), opt("inverse", kind="flag", point=False)]}
    sig = signature_of(cmd)
    assert list(sig.parameters) == ["lat", "height", "year", "from_", "inverse", "threads", "data_dir"]
    p = sig.parameters
    assert p["height"].default == 300.0 and p["year"].default is REQUIRED
    assert p["from_"].kind == p["from_"].KEYWORD_ONLY and p["from_"].default == -12.0
    assert p["inverse"].default is False
    # The subcommands as they are.
    import inspect
    assert list(inspect.signature(kolve.field).parameters)[:4] == \
        [o["name"] for o in kolve._api.REGISTRY["field"]["options"] if o["point"]]


def test_ctrl_c_stops_a_long_call():
    import signal
    import threading
    import time
    lat = np.linspace(-70.0, 70.0, 4000)  # some 20 s of CGM tracing on two threads
    want = kolve.cgm(60.0, 20.0, 300.0, 2010)["cgm_lat"]
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    t0 = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        kolve.cgm(lat, 20.0, 300.0, 2010, threads=2)
    assert time.perf_counter() - t0 < 5.0
    # The next call is whole again.
    np.testing.assert_array_equal(kolve.cgm(60.0, 20.0, 300.0, 2010)["cgm_lat"], want)


def test_every_kolve_simd_form_gives_the_same_bits_and_a_bad_one_warns():
    """KOLVE_SIMD is read once per process: each form in a fresh interpreter,
    over enough points to fill many lanes, the bytes of every column equal to
    the scalar form's; an unknown value warns at import and changes nothing."""
    import subprocess
    import sys
    code = ("import sys, warnings, numpy as np\n"
            "with warnings.catch_warnings(record=True) as w:\n"
            "    warnings.simplefilter('always')\n"
            "    import kolve\n"
            "rng = np.random.default_rng(9)\n"
            "f = kolve.field(rng.uniform(-90, 90, 5003), rng.uniform(-180, 360, 5003),\n"
            "                rng.uniform(-100, 30000, 5003), 2016.6, threads=1)\n"
            "sys.stdout.write(''.join(f[k].tobytes().hex() for k in sorted(f)))\n"
            "sys.stderr.write(' '.join(str(x.message) for x in w))\n")
    env = dict(os.environ)
    out = {}
    for form in ("scalar", "avx2", "avx512", "bogus"):
        env["KOLVE_SIMD"] = form
        r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
        assert r.returncode == 0, r.stderr
        out[form] = r
    assert len(out["scalar"].stdout) == 5003 * 7 * 8  # 7 columns of 4-byte floats in hex
    for form in ("avx2", "avx512", "bogus"):
        assert out[form].stdout == out["scalar"].stdout, form
    assert "KOLVE_SIMD='bogus' is not a vector form" in out["bogus"].stderr
    assert out["scalar"].stderr == ""
