"""The gallery: each picture made by the code shown beside it.

Every entry is a piece of Python run as written (with ``kolve``, ``numpy as
np`` and ``matplotlib.pyplot as plt`` imported and ``DATA`` the directory of
the sample KOLVE files); the figure it leaves is saved as PNG and the page
shows the code above the picture.  The user guide includes the same files.
"""
import os
import textwrap

ENTRIES = [
    ("modip_300km", "Modified dip latitude at 300 km",
     "The coordinate of the ionospheric maps, with the dip equator.", """
        lat = np.arange(-89.0, 90.0, 2.0)
        lon = np.arange(-179.0, 180.0, 2.0)
        ds = kolve.grid("dip", lat=lat, lon=lon, year="2026-12-25", height=300.0)
        kolve.plot.map(ds, "modip")
    """),
    ("declination", "Declination at the ground",
     "A diverging colour map centred on 0 (east positive); the dark dip equator "
     "with its light edge stays visible on the white middle.", """
        lat = np.arange(-89.0, 90.0, 2.0)
        lon = np.arange(-179.0, 180.0, 2.0)
        ds = kolve.grid("field", lat=lat, lon=lon, year=2026.0, height=0.0)
        kolve.plot.map(ds, "dec", cmap="RdBu_r", center=0.0, vmin=-40.0, vmax=40.0)
    """),
    ("declination_change", "Annual change of the declination",
     "The yearly change of the declination at the ground (``rates=True``), in "
     "degrees per year: where a chart's declination must be corrected, and by "
     "how much a year.", """
        lat = np.arange(-89.0, 90.0, 2.0)
        lon = np.arange(-179.0, 180.0, 2.0)
        ds = kolve.grid("field", lat=lat, lon=lon, year=2026.0, height=0.0, rates=True)
        kolve.plot.map(ds, "dec_rate", cmap="RdBu_r", center=0.0, vmin=-0.3, vmax=0.3)
    """),
    ("foF2_sample", "foF2 of the sample KOLVE set",
     "The F2-layer critical frequency of the sample coefficient files of "
     "23 May 2016, 12:00 UT, at the time of validity.", """
        lat = np.arange(-89.0, 90.0, 2.0)
        lon = np.arange(-179.0, 180.0, 2.0)
        ds = kolve.grid("series", lat=lat, lon=lon, date=20160523, time=1200,
                        from_=12.0, to=12.0, dir=DATA)
        kolve.plot.map(ds, "foF2", cmap="magma")
    """),
    ("cgm_latitude", "Corrected geomagnetic latitude",
     "CGM latitude of points at 300 km in 2020 (built-in 14th-generation reference "
     "field); near the CGM equator the coordinates are not defined and the map is blank.", """
        import warnings

        lat = np.arange(-88.5, 90.0, 3.0)
        lon = np.arange(-178.5, 180.0, 3.0)
        with warnings.catch_warnings():  # one warning per point near the CGM equator
            warnings.simplefilter("ignore", kolve.KolveWarning)
            ds = kolve.grid("cgm", lat=lat, lon=lon, height=300.0, year=2020,
                            coordinates_only=True)
        kolve.plot.map(ds, "cgm_lat", cmap="RdBu_r", center=0.0)
    """),
    ("equator_drift", "The dip equator in 1950 and in 2025",
     "A grid with a time dimension: one panel per time, each with its own equator.", """
        lat = np.arange(-89.0, 90.0, 3.0)
        lon = np.arange(-178.5, 180.0, 3.0)
        times = np.array(["1950-01-01", "2025-01-01"], dtype="datetime64[s]")
        ds = kolve.grid("field", lat=lat, lon=lon, year=times, height=0.0)
        kolve.plot.map(ds, "inc", cmap="PuOr_r", center=0.0)
    """),
    ("series", "A KOLVE series",
     "foF2, hmF2, B0 and B1 at -11.95 N, 283.13 E from 12 hours before to 17 hours "
     "after 00:00 UT of the date of validity, as KolveReader tabulates them.", """
        kolve.plot.series(lat=-11.95, lon=283.13, date=20160523, time=1200, dir=DATA)
    """),
    ("trajectory", "A satellite pass",
     "The main field and the CGM latitude along a circular polar orbit at 450 km "
     "(the example of the user guide).", """
        import warnings

        # A circular orbit of 94 minutes, inclination 87 degrees, one sample
        # every 30 s: geocentric latitude and longitude of the ground track,
        # the Earth turning beneath it.
        t = np.datetime64("2026-03-20T00:00") + np.arange(0, 94 * 60, 30).astype("timedelta64[s]")
        minutes = (t - t[0]).astype(float) / 60.0
        phase = np.radians(360.0 * minutes / 94.0)
        incl = np.radians(87.0)
        lat = np.degrees(np.arcsin(np.sin(incl) * np.sin(phase)))
        lon = np.degrees(np.arctan2(np.cos(incl) * np.sin(phase), np.cos(phase))) - 0.25 * minutes
        height = 450.0

        f = kolve.field(lat, lon, height, t)          # nT, at each sample's own time
        with warnings.catch_warnings():  # samples next to the CGM equator
            warnings.simplefilter("ignore", kolve.KolveWarning)
            c = kolve.cgm(lat, lon, height, 2026, coordinates_only=True)
        cgm_lat = c["cgm_lat"][..., 0]               # the row of the point itself

        fig, (a1, a2) = plt.subplots(2, 1, figsize=(9, 6), sharex=True, layout="constrained")
        a1.plot(minutes, f["total"], label="total")
        a1.plot(minutes, f["down"], label="down")
        a1.set_ylabel("main field (nT)")
        a1.legend()
        a2.plot(minutes, lat, label="geocentric latitude")
        a2.plot(minutes, cgm_lat, label="CGM latitude")
        a2.set_ylabel("degrees")
        a2.set_xlabel("minutes after 2026-03-20 00:00 UT")
        a2.legend()
        fig.suptitle("A polar orbit at 450 km")
    """),
]


def code_of(body):
    return textwrap.dedent(body).strip("\n") + "\n"


def make(out_dir, data_dir, dpi=80):
    """Runs every entry, writes <name>.py and <name>.png into out_dir and
    returns the rst of the gallery page."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    import kolve
    import kolve.plot

    os.makedirs(out_dir, exist_ok=True)
    page = ["Gallery", "=======", "",
            "Each picture is made by the code above it, run when the site is built",
            "(``DATA`` is the directory of the sample KOLVE files, ``data/`` of the",
            "source tree).", ""]
    for name, title, text, body in ENTRIES:
        code = code_of(body)
        with open(os.path.join(out_dir, f"{name}.py"), "w", encoding="utf-8") as f:
            f.write(code)
        namespace = {"kolve": kolve, "np": np, "plt": plt, "DATA": data_dir}
        exec(compile(code, f"gallery/{name}.py", "exec"), namespace)
        plt.gcf().savefig(os.path.join(out_dir, f"{name}.png"), dpi=dpi)
        plt.close("all")
        page += [f".. _gallery-{name.replace('_', '-')}:", "", title, "-" * len(title), "", text, "",
                 f".. literalinclude:: gallery/{name}.py", "   :language: python", "",
                 f".. image:: gallery/{name}.png", f"   :alt: {title}", ""]
    return "\n".join(page)
