"""The rules every function follows for what it is given: dates only where
a date is meant (and every usual Python date type there), no silent
coercion of booleans, complex numbers or time spans, masked points left
out, empty input shaped like any other, errors in the caller's terms."""
import datetime
import os
import shutil

import numpy as np
import pytest

import kolve
from kolve._api import REGISTRY, in_python_terms

from conftest import column, run_program

try:
    import pandas as pd
except ImportError:  # the cases of pandas values are skipped
    pd = None


def with_pandas(make, id):
    """A case built from pandas values, skipped where pandas is missing."""
    if pd is None:
        return pytest.param(None, id=id, marks=pytest.mark.skip(reason="pandas is not installed"))
    return pytest.param(make(), id=id)


UTC = datetime.timezone.utc
EST = datetime.timezone(datetime.timedelta(hours=-5))


# ---- dates only where a date is meant ---------------------------------------

DATES = [
    np.datetime64("2016-08-07"),
    np.datetime64("2016-08-07T12:30"),
    datetime.datetime(2016, 8, 7, 12, 30),
    datetime.date(2016, 8, 7),
    with_pandas(lambda: pd.Timestamp("2016-08-07 12:30"), "Timestamp"),
    np.array(["2016-08-07", "2016-08-08"], dtype="datetime64[D]"),
    np.array([datetime.datetime(2016, 8, 7), datetime.datetime(2016, 8, 8)], dtype=object),
]


@pytest.mark.parametrize("date", DATES, ids=lambda d: type(d).__name__)
@pytest.mark.parametrize("call,argument", [
    (lambda d: kolve.field(50.0, d, 0.0, 2016.6), "lon"),
    (lambda d: kolve.field(d, 10.0, 0.0, 2016.6), "lat"),
    (lambda d: kolve.field(50.0, 10.0, d, 2016.6), "height"),
    (lambda d: kolve.cgm(60.0, 20.0, d, 2010), "height"),
    (lambda d: kolve.sun(2016, d, 0), "doy"),
    (lambda d: kolve.refield(2010, 10, 1.0, 45.0, d), "lon"),
    (lambda d: kolve.lshell(0.0, 0.0, 300.0, 2010.0, step=d), "step"),
])
def test_a_date_is_refused_where_no_date_is_meant(call, argument, date):
    # Not its decimal year: a longitude of 2016.6 would pass every range check.
    with pytest.raises(TypeError, match=rf"\b{argument}: .*not dates"):
        call(date)


@pytest.mark.parametrize("value,words", [
    (True, "booleans are not numbers"),
    (np.array([True, False]), "booleans are not numbers"),
    (np.array([0.5, True], dtype=object), "booleans are not numbers"),
    (50 + 1j, "complex values"),
    (np.array([50.0, 60.0 + 0j]), "complex values"),
    (np.timedelta64(5, "s"), "a time span"),
    ([datetime.date(2016, 1, 1), 3.0], "mixes dates"),
])
@pytest.mark.parametrize("argument", ["lat", "lon", "height"])
def test_values_that_are_not_real_numbers_are_type_errors(value, words, argument):
    args = {"lat": 50.0, "lon": 10.0, "height": 0.0, "year": 2016.6}
    args[argument] = value
    with pytest.raises(TypeError, match=rf"kolve.field: {argument}: {words}"):
        kolve.field(**args)


def test_booleans_and_complex_years_are_refused_too():
    for year in (True, np.complex64(2016.6)):
        with pytest.raises(TypeError, match=r"kolve.dip: year: "):
            kolve.dip(10.0, 20.0, 300.0, year=year)


@pytest.mark.parametrize("value", ["no", "False", 2, 0.5, [True]])
def test_a_switch_is_true_or_false(value):
    # bool("no") is True: a text would switch inverse on.
    with pytest.raises(TypeError, match=r"kolve.geodip: inverse: takes True or False"):
        kolve.geodip(10.0, 20.0, 2010, inverse=value)
    assert kolve.geodip(10.0, 20.0, 2010, inverse=np.bool_(True)) == kolve.geodip(10.0, 20.0, 2010, inverse=1)


@pytest.mark.parametrize("day", [
    datetime.date(2016, 5, 23),
    datetime.datetime(2016, 5, 23),
    np.datetime64("2016-05-23T00:00"),
    datetime.datetime(2016, 5, 23, 2, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=2))),
    with_pandas(lambda: pd.Timestamp("2016-05-23"), "Timestamp"),
], ids=repr)
def test_the_day_of_a_series_is_any_date_type(source_data, day):
    want = kolve.series(-11.95, 283.13, 3.0, date=20160523, time=1200, dir=source_data)
    assert kolve.series(-11.95, 283.13, 3.0, date=day, time=1200, dir=source_data) == want


def test_a_day_with_a_time_of_day_is_refused_not_cut(source_data):
    with pytest.raises(kolve.KolveValueError, match=r"date: 2016-05-23 12:00:00 is not a day.*time="):
        kolve.series(-11.95, 283.13, 3.0, date=datetime.datetime(2016, 5, 23, 12), time=1200, dir=source_data)


# ---- every usual date type for a year -----------------------------------------

# Each value names the instant 2016-08-07T12:30:00 UTC (the program's text);
# the aware ones in other zones.
ONE_INSTANT = [
    np.datetime64("2016-08-07T12:30"),
    np.datetime64("2016-08-07T12:30:00.000", "ms"),
    np.datetime64("2016-08-07T12:30:00.000000000", "ns"),
    np.datetime64(1470573000, "s"),
    np.datetime64(24509550, "m"),
    datetime.datetime(2016, 8, 7, 12, 30),
    datetime.datetime(2016, 8, 7, 12, 30, tzinfo=UTC),
    datetime.datetime(2016, 8, 7, 7, 30, tzinfo=EST),
    with_pandas(lambda: pd.Timestamp("2016-08-07 12:30"), "Timestamp"),
    with_pandas(lambda: pd.Timestamp("2016-08-07 14:30", tz="Europe/Berlin"), "Timestamp-Berlin"),
    with_pandas(lambda: pd.Timestamp("2016-08-07T12:30:00.000000400Z"), "Timestamp-ns"),  # within the second
]


@pytest.mark.parametrize("date", ONE_INSTANT, ids=repr)
def test_every_date_type_is_the_instant_the_program_reads(program, date):
    """The Python call with the date object gives the program's numbers for
    the same instant typed as text, bit for bit; the decimal year is the
    hand-computed one: 7 August 2016 is day 220 of a leap year."""
    header, rows, _ = run_program(program, ["field", "--lat", "50", "--lon", "10", "--height", "0",
                                            "--year", "2016-08-07T12:30:00"])
    got = kolve.field(50.0, 10.0, 0.0, date)
    for name in ("north", "east", "down", "dec"):
        assert got[name] == column(header, rows, name)[0], name
    assert kolve.decimal_year(date) == 2016 + (219 + 12.5 / 24) / 366


def test_a_date_is_midnight_utc():
    want = kolve.dip(-11.95, 283.13, 300.0, year=np.datetime64("2016-05-23T00:00"))
    assert kolve.dip(-11.95, 283.13, 300.0, year=datetime.date(2016, 5, 23)) == want
    assert kolve.decimal_year(datetime.date(2016, 5, 23)) == 2016 + 143 / 366


@pytest.mark.parametrize("dates", [
    with_pandas(lambda: pd.Series(pd.to_datetime(["2016-08-07 14:30", "2010-01-01 01:00"]).tz_localize(
        "Europe/Berlin")), "Series-Berlin"),
    with_pandas(lambda: pd.DatetimeIndex(["2016-08-07 08:30", "2009-12-31 19:00"], tz="US/Eastern"),
                "Index-EDT-EST"),
    with_pandas(lambda: pd.Series(pd.to_datetime(["2016-08-07 12:30", "2010-01-01 00:00"])), "Series-naive"),
    with_pandas(lambda: np.array([pd.Timestamp("2016-08-07 12:30", tz="UTC"), datetime.datetime(2010, 1, 1)],
                                 dtype=object), "objects"),
    np.array([datetime.datetime(2016, 8, 7, 7, 30, tzinfo=EST), datetime.date(2010, 1, 1)], dtype=object),
])
def test_pandas_and_mixed_date_arrays_are_converted_to_utc(program, dates):
    header, rows, _ = run_program(program, ["field"], [[50, 10, 0, np.datetime64("2016-08-07T12:30:00")],
                                                       [50, 10, 0, np.datetime64("2010-01-01T00:00:00")]])
    got = kolve.field(50.0, 10.0, 0.0, dates)
    np.testing.assert_array_equal(got["north"], column(header, rows, "north"))
    np.testing.assert_array_equal(kolve.decimal_year(dates), [2016 + (219 + 12.5 / 24) / 366, 2010.0])


# ---- dates beyond the calendar ------------------------------------------------

@pytest.mark.parametrize("year,index,shown", [
    # 586528: naively converted to microseconds it wraps onto 1973.
    (np.datetime64("586528-01-01"), (), "586528-01-01"),
    (np.array(["2016-01-01", "10000-01-01", "20000-01-01"], dtype="datetime64[D]"), (1,), "10000-01-01"),
    (np.array(["2016", "-0001"], dtype="datetime64[Y]"), (1,), "date -001 "),
    (np.array([2016 - 1970, 300000], dtype="datetime64[Y]"), (1,), "date 301970 "),
    (np.array([0, 10 ** 12], dtype="datetime64[h]"), (1,), "114081428-08-16T16"),
    (np.array([datetime.datetime(2016, 1, 1), datetime.datetime(1, 1, 1, tzinfo=datetime.timezone(
        datetime.timedelta(hours=3)))], dtype=object), (1,), ""),
])
def test_a_date_beyond_the_calendar_is_a_value_error_never_another_date(year, index, shown):
    assert np.datetime64("586528-01-01").astype("datetime64[us]").astype(int) < 10 ** 17  # the fault shown
    with pytest.raises(kolve.KolveValueError) as e:
        kolve.field(0.0, 0.0, 0.0, year)
    assert (e.value.argument, e.value.index) == ("year", index)
    assert "outside the years 1 to 9999" in str(e.value) and shown in str(e.value)
    with pytest.raises(ValueError, match="outside the years 1 to 9999"):
        kolve.decimal_year(year)


def test_the_first_date_beyond_the_calendar_in_the_broadcast_shape():
    years = np.array(["2010-01-01", "99999-01-01"], dtype="datetime64[D]")   # along the second axis
    with pytest.raises(kolve.KolveValueError) as e:
        kolve.field(np.zeros((3, 1)), 0.0, 0.0, years)
    assert e.value.index == (0, 1)
    # A setting that takes one date.
    with pytest.raises(kolve.KolveValueError, match="year: the date 12000-05-23 is outside"):
        kolve.series(0.0, 0.0, date=20160523, time=1200, year=np.datetime64("12000-05-23"))


# ---- masked arrays ------------------------------------------------------------

def test_masked_points_are_nan_under_the_same_mask():
    lat = np.ma.masked_array([50.0, 95.0, np.nan, -30.0], mask=[False, True, True, False])
    got = kolve.field(lat, 10.0, 0.0, 2016.6)   # 95 and NaN are masked: no error
    want = kolve.field(np.array([50.0, -30.0]), 10.0, 0.0, 2016.6)
    for name, values in got.items():
        assert isinstance(values, np.ma.MaskedArray) and values.dtype == want[name].dtype
        np.testing.assert_array_equal(np.ma.getmaskarray(values), [False, True, True, False])
        np.testing.assert_array_equal(values.data[[0, 3]], want[name])
        assert np.isnan(values.data[[1, 2]]).all()


def test_masks_broadcast_and_reach_the_rows():
    lat = np.ma.masked_array([[60.0], [-45.0]], mask=[[False], [True]])          # (2, 1)
    year = np.ma.masked_array([2010, 2015, 2005], mask=[False, False, True])     # (3,)
    got = kolve.cgm(lat, 20.0, 300.0, year)
    mask = np.ma.getmaskarray(got["cgm_lat"])
    assert mask.shape == (2, 3, 4)
    np.testing.assert_array_equal(mask[..., 0], [[False, False, True], [True, True, True]])
    assert (mask == mask[..., :1]).all()
    np.testing.assert_array_equal(got["cgm_lat"].data[0, 1], kolve.cgm(60.0, 20.0, 300.0, 2015)["cgm_lat"])
    # The integer field keeps its dtype; -1 under the mask.
    icode = kolve.lshell(np.ma.masked_array([10.0, 20.0], mask=[True, False]), 0.0, 300.0, 2010.0)["icode"]
    assert icode.dtype == np.int32 and icode.data[0] == -1 and icode.mask.tolist() == [True, False]


def test_errors_and_warnings_of_masked_calls_name_points_of_the_whole_array():
    lat = np.ma.masked_array([0.0, 100.0, 10.0, 95.0], mask=[False, True, False, False])
    with pytest.raises(kolve.KolveValueError) as e:
        kolve.field(lat, 0.0, 0.0, 2016.6)
    assert e.value.index == (3,)
    year = np.ma.masked_array([2031.0, 2016.0, 2032.0], mask=[True, False, False])
    with pytest.warns(kolve.KolveWarning, match=r"\(point \[2\]\)"):
        kolve.field(0.0, 0.0, 0.0, year)


def test_everything_masked_gives_the_shapes_of_the_call():
    lat = np.ma.masked_array([60.0, 10.0], mask=True)
    got = kolve.cgm(lat, 20.0, 300.0, 2010)
    assert got["cgm_lat"].shape == (2, 4) and got["cgm_lat"].mask.all()
    assert np.isnan(got["cgm_lat"].data).all()


# ---- empty input ----------------------------------------------------------------

EMPTY_CALLS = [
    lambda lat: kolve.field(lat, 10.0, 0.0, 2016.6),
    lambda lat: kolve.cgm(lat, 20.0, 300.0, 2010),
    lambda lat: kolve.cgm(lat, 20.0, 300.0, 2010, coordinates_only=True),
    lambda lat: kolve.cgm(lat, 20.0, 300.0, 2010, inverse=True),
    lambda lat: kolve.lshell(lat, 0.0, 300.0, 2010.0),
    lambda lat: kolve.geodip(lat, 0.0, 2010),
    lambda lat: kolve.sun(2016, lat.astype(int) + 1, 0),
    lambda lat: kolve.series(lat, 283.13, date=20160523, time=1200, dir=kolve.data_dir()),
    lambda lat: kolve.series(lat, 283.13, 3.0, date=20160523, time=1200, dir=kolve.data_dir()),
    lambda lat: kolve.field(np.ma.masked_array(lat, mask=True), 10.0, 0.0, 2016.6),
]


@pytest.mark.parametrize("call", EMPTY_CALLS)
def test_empty_input_has_the_fields_shapes_and_dtypes_of_any_other(call, source_data):
    one = call(np.full(1, 60.0))
    for empty_shape in ((0,), (0, 3)):
        none = call(np.zeros(empty_shape))
        assert list(none) == list(one) and none.rows == one.rows
        for name in one:
            assert none[name].shape == empty_shape + one[name].shape[1:], name
            assert none[name].dtype == one[name].dtype, name


def test_the_empty_shapes_named_in_the_docs():
    assert kolve.cgm(np.zeros(0), 0.0, 300.0, 2010, coordinates_only=True)["cgm_lat"].shape == (0, 2)
    assert kolve.lshell(np.zeros(0), 0.0, 300.0, 2010.0)["icode"].dtype == np.int32


# ---- data files ---------------------------------------------------------------

def test_a_data_file_under_a_name_of_another_encoding_gives_the_data_file_error(tmp_path, source_data):
    root = os.fsencode(tmp_path) + b"/d\xe9part"      # Latin-1, not UTF-8
    shutil.copytree(source_data, os.fsdecode(root), ignore=shutil.ignore_patterns("KOLVE_*", "sources", "*.json"))
    path = root + b"/igrf2015.dat"
    lines = open(path, "rb").read().splitlines()
    open(path, "wb").write(b"\n".join(lines[:40]) + b"\n")
    for given in (root, os.fsdecode(root)):
        with pytest.raises(kolve.DataFileError) as e:
            kolve.field(0.0, 0.0, 0.0, 2016.6, data_dir=given, model="legacy")
        assert isinstance(e.value, OSError)
        assert r"d\xe9part/igrf2015.dat" in str(e.value) and "record" in str(e.value)


# ---- messages in the caller's terms ---------------------------------------------

@pytest.mark.parametrize("call,wanted", [
    (lambda: kolve.field(95.0, 0.0, 0.0, 2016.6), "kolve.field: lat: latitude 95 is outside"),
    (lambda: kolve.field([0.0, 95.0], 0.0, 0.0, 2016.6), "kolve.field: lat[1]: latitude 95 is outside"),
    (lambda: kolve.dipole(2010, 400), "kolve.dipole: doy: day of year 400"),
    (lambda: kolve.field(0.0, 0.0, 0.0, 2016.6, model="igrf13"),
     "kolve.field: model: 'igrf13' is not one of igrf14, legacy"),
    (lambda: kolve.series(0.0, 0.0, dir="."), "kolve.series: date: kolve.series needs date= YYYYMMDD"),
    (lambda: kolve.series(0.0, 0.0, date=20160523, time=1200, from_=5.0, to=1.0),
     "from_: from_= must not be after to="),
    (lambda: kolve.lshell(0.0, 0.0, 0.0, 2010.0, step=1e-6), "kolve.lshell: step: 9.99999997e-07 is outside"),
])
def test_messages_use_the_arguments_of_the_call(call, wanted):
    with pytest.raises(ValueError) as e:
        call()
    text = str(e.value)
    assert wanted in text
    assert "--" not in text and "[]" not in text and "kolve series" not in text


def test_the_program_words_of_any_message_become_arguments():
    cmd = REGISTRY["series"]
    assert in_python_terms(cmd, "no value for lat (give --lat or put it on the line)") == \
        "no value for lat (give lat= or put it on the line)"
    assert in_python_terms(cmd, "cannot open X (give its directory with --dir)") == \
        "cannot open X (give its directory with dir=)"
    assert in_python_terms(cmd, "--from must not be after --to", "from_") == "from_= must not be after to="
    assert in_python_terms(cmd, "--step: 0 hours is not positive", "step") == "0 hours is not positive"
    # Only the command's own options; other dashes stay.
    assert in_python_terms(cmd, "see --nothing and 2016-05-23 --") == "see --nothing and 2016-05-23 --"


def test_a_missing_kolve_file_names_the_argument_that_gives_the_directory():
    with pytest.raises(kolve.DataFileError, match=r"give its directory with dir=\)"):
        kolve.series(0.0, 0.0, date=20160524, time=1200)


@pytest.mark.parametrize("name,hint", [("feld", "did you mean 'field'?"), ("nothing", "")])
def test_grid_of_an_unknown_service_lists_the_services(name, hint):
    with pytest.raises(ValueError) as e:
        kolve.grid(name, lat=[0.0], lon=[0.0], height=0.0, year=2016.6)
    assert not isinstance(e.value, KeyError)
    assert hint in str(e.value) and ", ".join(kolve.subcommands()) in str(e.value)


@pytest.mark.parametrize("times", [
    [datetime.datetime(2000, 1, 1), datetime.datetime(2010, 7, 2, 14, tzinfo=datetime.timezone(
        datetime.timedelta(hours=2)))],
    [datetime.date(2000, 1, 1), np.datetime64("2010-07-02T12:00")],
    with_pandas(lambda: pd.DatetimeIndex(["1999-12-31 19:00", "2010-07-02 08:00"], tz="US/Eastern"), "Index"),
])
def test_a_grid_time_axis_of_date_objects_is_their_utc_instants(times):
    ds = kolve.grid("field", lat=[10.0, 20.0], lon=[30.0], height=0.0, year=times)
    expected = np.array(["2000-01-01", "2010-07-02T12:00"], dtype="datetime64[s]")
    assert np.issubdtype(ds.time.dtype, np.datetime64)
    assert (ds.time.values == expected.astype(ds.time.dtype)).all()
    assert ds.total.isel(time=1, lat=1, lon=0).item() == kolve.field(20.0, 30.0, 0.0, expected[1])["total"]


def test_a_series_directory_of_another_encoding(tmp_path, source_data):
    root = os.fsdecode(os.fsencode(tmp_path) + b"/d\xe9part")
    os.mkdir(root)
    for name in os.listdir(source_data):
        if name.startswith("KOLVE_") and "20160523_1200" in name:
            shutil.copy(os.path.join(source_data, name), root)
    want = kolve.series(-11.95, 283.13, 3.0, date=20160523, time=1200, dir=source_data)
    for given in (root, os.fsencode(root)):
        assert kolve.series(-11.95, 283.13, 3.0, date=20160523, time=1200, dir=given) == want
