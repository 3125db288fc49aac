"""python3 -m kolve.plot: the package's pictures as PNG files."""
import argparse
import sys

import numpy as np


def _year(text):
    """A --year value as the program takes it: a decimal year, else a UTC
    date (2026-12-25, 2026-12-25T06:30), passed on as text."""
    try:
        value = float(text)
    except ValueError:
        try:
            np.datetime64(text, "s")
        except ValueError:
            raise argparse.ArgumentTypeError(f"'{text}' is neither a decimal year nor a date "
                                             "(YYYY-MM-DD[Thh:mm[:ss]])") from None
        return text
    if not np.isfinite(value):
        raise argparse.ArgumentTypeError(f"'{text}' is not a year")
    return value


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m kolve.plot",
        description="Draws kolve results into PNG files: a global map of one output of a "
                    "subcommand, or the foF2/hmF2/B0/B1 series of a KOLVE time of validity.")
    sub = p.add_subparsers(dest="what", required=True)
    m = sub.add_parser("map", help="global map of a gridded subcommand output",
                       description="Evaluates a subcommand on a global grid and draws one output.")
    m.add_argument("command", help="subcommand, e.g. dip, field, lshell, cgm")
    m.add_argument("variable", help="output to draw, e.g. modip, total, cgm_lat")
    m.add_argument("--year", type=_year, nargs="+", required=True,
                   help="decimal year or UTC date (2026-12-25, 2026-12-25T06:30); several: one panel each")
    m.add_argument("--height", type=float, nargs="+",
                   help="height, km (where the subcommand takes one); several: one panel each")
    m.add_argument("--step", type=float, default=2.0, help="grid spacing, degrees [2]")
    m.add_argument("--point", default=None, help="cgm row: point, conjugate, footprint, conjugate_footprint")
    m.add_argument("--model", default=None, help="coefficient set: igrf14 or legacy [igrf14]")
    m.add_argument("--data", default=None, help="directory of the field-model files")
    m.add_argument("--cmap", default="viridis", help="matplotlib colour map [viridis]")
    m.add_argument("--center", type=float, default=None,
                   help="value at the middle of the colour map (0 for a diverging map of dec)")
    m.add_argument("--dpi", type=int, default=110, help="resolution [110]")
    m.add_argument("-o", "--output", required=True, help="PNG file to write")
    s = sub.add_parser("series", help="foF2, hmF2, B0 and B1 against the hour",
                       description="Evaluates the four KOLVE files of a time of validity at a place.")
    s.add_argument("--lat", type=float, required=True, help="latitude, degrees north")
    s.add_argument("--lon", type=float, required=True, help="longitude, degrees east")
    s.add_argument("--date", required=True, help="date of the time of validity, YYYYMMDD or YYYY-MM-DD")
    s.add_argument("--time", required=True, help="time of validity, HHMM or HH:MM (UT)")
    s.add_argument("--year", type=_year, default=None,
                   help="decimal year or UTC date of the modified dip [the date of validity]")
    s.add_argument("--from", dest="from_", type=float, default=-12.0, help="first hour [-12]")
    s.add_argument("--to", type=float, default=17.0, help="last hour [17]")
    s.add_argument("--step", type=float, default=0.25, help="hour step [0.25]")
    s.add_argument("--dir", default=None, help="directory of the KOLVE files [working directory]")
    s.add_argument("--model", default="igrf14", help="coefficient set of the modified dip [igrf14]")
    s.add_argument("--data", default=None, help="directory of the field-model files")
    s.add_argument("--dpi", type=int, default=110, help="resolution [110]")
    s.add_argument("-o", "--output", required=True, help="PNG file to write")
    return p


def main(argv=None):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    import kolve
    from kolve import plot

    args = _parser().parse_args(argv)
    try:
        if args.what == "map":
            # At least two latitudes and two longitudes for the cells.
            if not 0.0 < args.step <= 90.0:
                raise ValueError(f"--step: {args.step:g} is not a grid spacing above 0 and at most 90 degrees")
            half = args.step / 2.0
            lat = np.arange(-90.0 + half, 90.0, args.step)
            lon = np.arange(-180.0 + half, 180.0, args.step)
            fixed = {"year": args.year[0] if len(args.year) == 1 else args.year}
            if args.height is not None:
                fixed["height"] = args.height[0] if len(args.height) == 1 else args.height
            if len(args.year) > 1 and len(args.height or []) > 1:
                raise ValueError("--year and --height: several values of one of them only (one panel each)")
            if args.model is not None:
                fixed["model"] = args.model
            ds = kolve.grid(args.command, lat=lat, lon=lon, data_dir=args.data, **fixed)
            if args.variable not in ds.data_vars:
                raise ValueError(f"kolve {args.command} has no output {args.variable}; "
                                 f"its outputs: {', '.join(ds.data_vars)}")
            sel = {"point": args.point} if args.point else {}
            ax = np.atleast_1d(plot.map(ds, args.variable, cmap=args.cmap, center=args.center, **sel))
            ax[0].figure.savefig(args.output, dpi=args.dpi)
        else:
            axes = plot.series(lat=args.lat, lon=args.lon, date=args.date, time=args.time,
                               year=args.year, from_=args.from_, to=args.to, step=args.step,
                               dir=args.dir, model=args.model, data_dir=args.data)
            axes[0].figure.savefig(args.output, dpi=args.dpi)
        plt.close("all")
    except (ValueError, OSError, KeyError, TypeError) as e:
        sys.stderr.write(f"kolve.plot: error: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
