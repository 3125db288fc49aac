"""The pictures of kolve.plot.map: titles, labels, panels along a time or
height dimension, and a dip equator that shows on any colour map."""
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402
from matplotlib.colors import ListedColormap  # noqa: E402

import kolve  # noqa: E402
import kolve.plot  # noqa: E402
from kolve.plot import _label, format_time  # noqa: E402
from kolve.plot.__main__ import main  # noqa: E402

LAT = np.arange(-87.0, 88.0, 6.0)
LON = np.arange(-177.0, 178.0, 6.0)


@pytest.fixture(autouse=True)
def _close_figures():
    yield
    plt.close("all")


@pytest.mark.parametrize("value, text", [
    (np.datetime64("2026-12-25T00:00:00.000000000"), "2026-12-25"),
    (np.datetime64("2026-12-25T06:30", "s"), "2026-12-25 06:30 UT"),
    (np.datetime64("2026-12-25T06:30:15"), "2026-12-25 06:30:15 UT"),
    ("2016-05-23T12:00", "2016-05-23 12:00 UT"),
    ("2016-05-23", "2016-05-23"),
    (2016.6, "2016.6"),
    (np.float32(2020.0), "2020"),
])
def test_dates_and_years_in_titles(value, text):
    assert format_time(value) == text


class _Named:
    def __init__(self, long_name, units):
        self.attrs = {"long_name": long_name, "units": units}
        self.name = "x"


@pytest.mark.parametrize("long_name, units, label", [
    ("total intensity of the main field", "nT", "total intensity of the main field (nT)"),
    ("magnetic declination (positive east)", "degrees", "magnetic declination (positive east, degrees)"),
    ("bottomside shape parameter B1", "1", "bottomside shape parameter B1"),
    ("field-line trace status", "", "field-line trace status"),
])
def test_colour_bar_labels_have_one_pair_of_parentheses(long_name, units, label):
    assert _label(_Named(long_name, units)) == label


def test_title_names_the_height_with_its_unit_and_the_date():
    titles = {}
    for h in (0.0, 300.0):
        ds = kolve.grid("dip", lat=LAT, lon=LON, year="2026-12-25", height=h)
        titles[h] = kolve.plot.map(ds, "modip", coast=False).get_title()
    assert "300 km" in titles[300.0] and "0 km" in titles[0.0] and titles[0.0] != titles[300.0]
    assert "2026-12-25" in titles[300.0] and "T00" not in titles[300.0]
    # dip's own default height (300 km) when none is given.
    ds = kolve.grid("dip", lat=LAT, lon=LON, height=300.0, year=2016.6)
    assert "300 km" in kolve.plot.map(ds, "modip", coast=False).get_title()


def _equator_vertices(ax):
    """The (lon, lat) points of the dip-equator contour of a panel (the
    only lines drawn with an edge)."""
    lines = [c for c in ax.collections if c.get_path_effects()]
    return np.concatenate([p.vertices for c in lines for p in c.get_paths() if len(p.vertices)])


def test_two_times_give_two_panels_each_with_its_own_equator():
    times = np.array(["1950-01-01", "2025-01-01"], dtype="datetime64[s]")
    ds = kolve.grid("field", lat=LAT, lon=LON, year=times, height=0.0)
    axes = kolve.plot.map(ds, "total", coast=False)
    assert len(axes) == 2
    assert ["1950-01-01" in axes[0].get_title(), "2025-01-01" in axes[1].get_title()] == [True, True]
    assert all("0 km" in a.get_title() for a in axes)
    # The equator of each panel is the dip = 0 line of its own year: the
    # dip there, computed point by point, is small for that year and not
    # for the other (the equator has drifted by degrees since 1950).
    for k, a in enumerate(axes):
        assert any("magnetic equator" in x.get_text() for x in a.get_legend().get_texts())
        v = _equator_vertices(a)
        assert len(v) > 20
        own = np.abs(kolve.dip(v[:, 1], v[:, 0], 0.0, times[k])["dip"])
        other = np.abs(kolve.dip(v[:, 1], v[:, 0], 0.0, times[1 - k])["dip"])
        assert np.median(own) < 1.0 and own.max() < 3.0
        assert other.max() > 5.0
    # Every colour bar spans both panels' values, so that the panels compare.
    lo, hi = float(ds.total.min()), float(ds.total.max())
    for a in axes:
        mesh = a.collections[0]
        assert mesh.norm.vmin == pytest.approx(lo) and mesh.norm.vmax == pytest.approx(hi)


def test_panels_along_heights_and_the_error_for_two_dimensions():
    ds = kolve.grid("field", lat=LAT, lon=LON, height=[0.0, 400.0, 800.0], year=[2000.0, 2020.0])
    with pytest.raises(ValueError, match=r"\.sel\("):
        kolve.plot.map(ds, "total", coast=False)
    axes = kolve.plot.map(ds, "total", coast=False, time=2020.0)
    assert [a.get_title().split(", ")[2:4] for a in axes] == [["2020", "0 km"], ["2020", "400 km"],
                                                              ["2020", "800 km"]]
    with pytest.raises(ValueError, match="3 panels"):
        _, two = plt.subplots(1, 2)
        kolve.plot.map(ds.sel(time=2000.0), "total", ax=two, coast=False)
    with pytest.raises(ValueError, match="no dimension 'point'"):
        kolve.plot.map(ds, "total", point="footprint")


def _band_pixels(ax, lat_lo=-25.0, lat_hi=25.0):
    """The RGB pixels of the panel between two latitudes (no legend, no
    labels there)."""
    fig = ax.figure
    fig.canvas.draw()
    img = np.asarray(fig.canvas.buffer_rgba())[..., :3].astype(float) / 255.0
    (x0, y0), (x1, y1) = ax.transData.transform([(LON.min() + 5, lat_lo), (LON.max() - 5, lat_hi)])
    h = img.shape[0]
    return img[int(h - y1):int(h - y0), int(x0):int(x1)].reshape(-1, 3)


@pytest.mark.parametrize("colour", ["white", "black"])
def test_dip_equator_shows_on_a_white_and_on_a_black_map(colour):
    # A map of one colour: the equator must bring both dark and light pixels
    # onto it (a white line vanished on the white middle of RdBu).
    ds = kolve.grid("dip", lat=LAT, lon=LON, year=2016.6, height=300.0)
    ax = kolve.plot.map(ds, "modip", cmap=ListedColormap([colour]), coast=False)
    grey = _band_pixels(ax).mean(axis=1)
    assert (grey < 0.25).sum() > 200 and (grey > 0.75).sum() > 200
    plt.close(ax.figure)
    bare = kolve.plot.map(ds, "modip", cmap=ListedColormap([colour]), coast=False, equator=False)
    grey = _band_pixels(bare).mean(axis=1)
    assert ((grey < 0.25) if colour == "white" else (grey > 0.75)).sum() == 0


def test_plot_command_takes_dates_and_several_heights(tmp_path, capsys):
    out = tmp_path / "m.png"
    assert main(["map", "dip", "modip", "--height", "300", "--year", "2026-12-25", "--step", "20", "--dpi", "30",
                 "-o", str(out)]) == 0
    assert out.stat().st_size > 0
    assert main(["map", "dip", "modip", "--year", "2026-12-25T06:30", "--height", "0", "300",
                 "--step", "20", "--dpi", "30", "-o", str(out)]) == 0
    assert main(["map", "dip", "dec", "--height", "0", "--year", "2016.6", "--cmap", "RdBu_r", "--center", "0",
                 "--step", "20", "--dpi", "30", "-o", str(out)]) == 0
    with pytest.raises(SystemExit) as e:
        main(["map", "dip", "modip", "--height", "300", "--year", "soon", "-o", str(out)])
    assert e.value.code == 2 and "neither a decimal year nor a date" in capsys.readouterr().err


def test_series_maps_have_a_panel_per_hour_titled_with_its_instant(source_data):
    ds = kolve.grid("series", lat=LAT, lon=LON, date=20160523, time=1200, from_=6.0, to=30.0, step=24.0,
                    dir=source_data)
    axes = kolve.plot.map(ds, "foF2", coast=False)
    titles = [a.get_title() for a in axes]
    # Hours count from 00:00 UT of the date: 30 is 06:00 of the next day.
    assert ["2016-05-23 06:00 UT" in titles[0], "2016-05-24 06:00 UT" in titles[1]] == [True, True]
    assert all("validity 2016-05-23 12:00 UT" in t for t in titles)
    one = kolve.grid("series", lat=LAT, lon=LON, date="2016-05-23", time="12:00", from_=12.0, to=12.0,
                     dir=source_data)
    assert kolve.plot.map(one, "foF2", coast=False).get_title().startswith(
        "F2-layer critical frequency, kolve series, 2016-05-23 12:00 UT, validity 2016-05-23 12:00 UT")
    full = kolve.grid("series", lat=[-10.0, 10.0], lon=[0.0, 90.0], date=20160523, time=1200, dir=source_data)
    with pytest.raises(ValueError, match=r"117 values of hour.*\.sel\(hour="):
        kolve.plot.map(full, "foF2")
    assert len(kolve.plot.map(full.sel(hour=[0.0, 12.0]), "foF2", coast=False)) == 2


def test_a_map_north_of_the_dip_equator_has_no_equator_and_no_warning(recwarn):
    ds = kolve.grid("dip", lat=np.arange(30.0, 61.0, 10.0), lon=np.arange(0.0, 31.0, 10.0), height=300.0,
                    year=2020.0)
    ax = kolve.plot.map(ds, "modip", coast=False)
    assert ax.get_legend() is None and not [c for c in ax.collections if c.get_path_effects()]
    assert [str(w.message) for w in recwarn] == []
