"""Gridded results as xarray Datasets, and the pictures of kolve.plot."""
import os
import subprocess
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import kolve  # noqa: E402
import kolve.plot  # noqa: E402

LAT = np.arange(-80.0, 81.0, 20.0)
LON = np.arange(-180.0, 180.0, 30.0)


def test_grid_shape_coordinates_and_attributes():
    ds = kolve.grid("dip", lat=LAT, lon=LON, year=2016.6, height=300.0)
    assert dict(ds.sizes) == {"lat": len(LAT), "lon": len(LON)}
    assert set(ds.data_vars) == {"dec", "dip", "dipl", "modip"}
    for name in list(ds.data_vars) + ["lat", "lon"]:
        assert ds[name].attrs["units"] and ds[name].attrs["long_name"], name
    assert ds.modip.attrs["units"] == "degrees" and ds.lat.attrs["units"] == "degrees_north"
    assert ds.attrs["kolve_command"] == "dip" and ds.attrs["model"] == "igrf14"
    assert kolve.grid("dip", lat=LAT, lon=LON, year=2016.6, height=300.0, model="legacy").attrs["model"] == "legacy"
    assert ds.attrs["year"] == 2016.6
    # A grid cell holds the point value.
    assert ds.modip.sel(lat=40.0, lon=-90.0).item() == kolve.dip(40.0, -90.0, 300.0, 2016.6)["modip"]


@pytest.mark.parametrize("name,options,field,units,long_name", [
    ("field", {"height": 0.0, "year": 2016.6}, "horizontal", "nT", "horizontal intensity of the main field"),
    # Earth radii in UDUNITS spelling, as CF asks for.
    ("lshell", {"height": 0.0, "year": 2016.6}, "L", "6371.2 km", "McIlwain L"),
    ("cgm", {"height": 0.0, "year": 2016.6, "coordinates_only": True}, "cgm_lat", "degrees",
     "corrected geomagnetic latitude"),
    ("geodip", {"year": 2016}, "lat_geodip", "degrees_north", "latitude in the output frame"),
])
def test_grid_attributes_are_the_registrys_units(name, options, field, units, long_name):
    # The units and long names come from the services' registry through the
    # core: each variable carries those of its own field and subcommand.
    ds = kolve.grid(name, lat=LAT[:2], lon=LON[:2], threads=1, **options)
    assert (ds[field].attrs["units"], ds[field].attrs["long_name"]) == (units, long_name)
    assert (ds.lon.attrs["units"], ds.lon.attrs["long_name"]) == ("degrees_east", "longitude")


def test_every_numeric_output_has_a_unit_and_a_long_name():
    from kolve import _api
    for name, cmd in _api.REGISTRY.items():
        for f in cmd["fields"]:
            if not f["text"]:
                assert f["unit"] and f["long_name"] and f["long_name"] != f["name"], (name, f["name"])


def test_grid_with_height_and_time_axes():
    times = np.array(["2000-01-01", "2010-07-02T12:00"], dtype="datetime64[s]")
    ds = kolve.grid("field", lat=LAT, lon=LON, height=[0.0, 400.0, 800.0], year=times)
    assert ds.total.dims == ("height", "time", "lat", "lon")
    assert ds.total.shape == (3, 2, len(LAT), len(LON))
    assert ds.height.attrs["units"] == "km" and ds.total.attrs["units"] == "nT"
    # The field weakens upward, nearly as the cube of the distance (the
    # dipole part; the higher degrees fall faster).
    ratio = (ds.total.sel(height=0.0) / ds.total.sel(height=800.0)).values
    assert (ratio > 1.2).all()
    assert abs(np.median(ratio) / ((6371.2 + 800.0) / 6371.2) ** 3 - 1.0) < 0.05
    assert ds.total.isel(time=1, height=2, lat=3, lon=4).item() == \
        kolve.field(LAT[3], LON[4], 800.0, times[1])["total"]


@pytest.mark.parametrize("times", [
    ["2000-01-01", "2010-07-02T12:00"],                                  # ISO texts
    np.array(["2000-01-01", "2010-07-02T12:00"]),                        # an array of texts
    np.array(["2000-01-01", "2010-07-02T12:00"], dtype="datetime64[m]"),  # dates of another unit
])
def test_time_axis_of_dates_is_a_time_coordinate(times):
    # Dates given as texts are instants like datetime64 values: the axis is
    # a time coordinate, not texts labelled as decimal years.
    ds = kolve.grid("field", lat=LAT, lon=LON, height=0.0, year=times)
    expected = np.array(["2000-01-01", "2010-07-02T12:00"], dtype="datetime64[s]")
    assert np.issubdtype(ds.time.dtype, np.datetime64)
    assert (ds.time.values == expected.astype(ds.time.dtype)).all()
    assert ds.time.attrs == {"long_name": "time", "standard_name": "time"}
    assert ds.total.isel(time=1, lat=3, lon=4).item() == kolve.field(LAT[3], LON[4], 0.0, expected[1])["total"]


def test_cgm_grid_has_a_point_dimension():
    ds = kolve.grid("cgm", lat=[-60.0, 60.0], lon=[0.0, 90.0], height=300.0, year=2010)
    assert ds.cgm_lat.dims == ("lat", "lon", "point")
    assert list(ds.point.values) == ["point", "conjugate", "footprint", "conjugate_footprint"]
    # The conjugate point has the opposite CGM latitude.
    np.testing.assert_array_equal(ds.cgm_lat.sel(point="conjugate"), -ds.cgm_lat.sel(point="point"))
    # The geocentric latitude of the point row is the grid's own.
    np.testing.assert_array_equal(ds.lat_cgm.sel(point="point").values,
                                  np.broadcast_to(ds.lat.values[:, None], (2, 2)))


def _check_png(path, min_colours=30):
    img = matplotlib.image.imread(path)
    assert img.ndim == 3 and img.shape[2] in (3, 4)
    pixels = img[..., :3].reshape(-1, 3)
    colours = np.unique((pixels * 255).astype(np.uint8), axis=0)
    assert len(colours) > min_colours, "the picture is nearly blank"
    return img


def test_map_png(tmp_path):
    ds = kolve.grid("field", lat=np.arange(-89.0, 90.0, 4.0), lon=np.arange(-178.0, 180.0, 4.0),
                    year=2016.6, height=0.0)
    ax = kolve.plot.map(ds, "total")
    colorbar = ax.figure.axes[-1]
    assert colorbar.get_ylabel() == "total intensity of the main field (nT)"
    # The dip equator is drawn for a main-field map.
    assert any("magnetic equator" in t.get_text() for t in ax.get_legend().get_texts())
    path = tmp_path / "total.png"
    ax.figure.savefig(path, dpi=50)
    plt.close(ax.figure)
    img = _check_png(path)
    assert img.shape[:2] == (round(5.5 * 50), 11 * 50)


def test_series_png(tmp_path, source_data):
    axes = kolve.plot.series(lat=-11.95, lon=283.13, date=20160523, time=1200, year=2016.6, dir=source_data)
    assert [a.get_ylabel() for a in axes] == ["foF2 (MHz)", "hmF2 (km)", "B0 (km)", "B1"]
    x, y = axes[0].lines[0].get_data()
    assert len(x) == 117 and x[0] == -12.0 and x[-1] == 17.0
    path = tmp_path / "series.png"
    axes[0].figure.savefig(path, dpi=40)
    plt.close(axes[0].figure)
    _check_png(path, min_colours=10)


def test_plot_from_the_shell(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    r = subprocess.run([sys.executable, "-m", "kolve.plot", "--help"], capture_output=True, text=True, env=env)
    assert r.returncode == 0 and "map" in r.stdout and "series" in r.stdout
    out = tmp_path / "modip.png"
    r = subprocess.run([sys.executable, "-m", "kolve.plot", "map", "dip", "modip", "--year", "2016.6",
                        "--height", "300", "--step", "10", "--dpi", "40", "-o", str(out)],
                       capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stderr
    _check_png(out)
    r = subprocess.run([sys.executable, "-m", "kolve.plot", "map", "dip", "modip", "--year", "1800",
                        "--height", "300", "-o", str(out)], capture_output=True, text=True, env=env)
    assert r.returncode == 1 and "outside" in r.stderr


@pytest.mark.parametrize("step", ["0", "-2", "nan", "inf", "120"])
def test_plot_map_rejects_a_grid_step_that_gives_no_grid(tmp_path, capsys, step):
    from kolve.plot.__main__ import main
    out = tmp_path / "m.png"
    assert main(["map", "dip", "modip", "--year", "2016.6", "--step", step, "-o", str(out)]) == 1
    assert "--step" in capsys.readouterr().err
    assert not out.exists()


def test_plot_map_names_the_outputs_of_an_unknown_variable(tmp_path, capsys):
    from kolve.plot.__main__ import main
    assert main(["map", "dip", "nosuch", "--year", "2016.6", "--height", "300", "--step", "30",
                 "-o", str(tmp_path / "m.png")]) == 1
    err = capsys.readouterr().err
    assert "nosuch" in err and "modip" in err and "dipl" in err


def test_series_grid_has_an_hour_dimension(source_data):
    ds = kolve.grid("series", lat=[-30.0, 30.0], lon=[0.0, 90.0, 180.0], date=20160523, time=1200,
                    from_=-1.0, to=2.0, step=1.5, dir=source_data)
    assert ds.foF2.dims == ("lat", "lon", "hour") and list(ds.hour.values) == [-1.0, 0.5, 2.0]
    assert ds.foF2.attrs["units"] == "MHz" and "hour" not in ds.data_vars
    one = kolve.series(30.0, 90.0, 0.5, date=20160523, time=1200, dir=source_data)
    assert ds.foF2.sel(lat=30.0, lon=90.0, hour=0.5).item() == one["foF2"]
