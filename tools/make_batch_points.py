#!/usr/bin/env python3
"""Writes random points for timing kolve batches.

Each line holds the point values of one subcommand in its batch order,
separated by blanks; the places are spread evenly over the sphere
(latitude from the arc sine of a uniform value), heights 0 to 1000 km,
and the year is fixed (one prepared field model per thread) unless
--years gives a list to draw from.  A fixed seed makes the file the same
on every run.

Usage: make_batch_points.py [-n COUNT] [--order lat,lon,height,year]
                            [--years 2016.6,2010] [--sep ' '] [OUTPUT]

  -n        number of points (default 2000000)
  --order   the values of a line, in order (default lat,lon,height,year;
            kolve dip takes lat,lon,year,height)
  --years   years to draw from (default 2016.6; integers for cgm)
  OUTPUT    file to write (default standard output)
"""

import argparse
import math
import random
import sys


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-n", type=int, default=2000000)
    ap.add_argument("--order", default="lat,lon,height,year")
    ap.add_argument("--years", default="2016.6")
    ap.add_argument("--sep", default=" ")
    ap.add_argument("--seed", type=int, default=20161)
    ap.add_argument("output", nargs="?")
    a = ap.parse_args()

    order = a.order.split(",")
    years = a.years.split(",")
    for name in order:
        if name not in ("lat", "lon", "height", "year"):
            ap.error("unknown value name " + name)
    rng = random.Random(a.seed)
    out = open(a.output, "w") if a.output else sys.stdout
    lines = []
    for _ in range(a.n):
        v = {
            "lat": "%.4f" % math.degrees(math.asin(rng.uniform(-1.0, 1.0))),
            "lon": "%.4f" % rng.uniform(0.0, 360.0),
            "height": "%.1f" % rng.uniform(0.0, 1000.0),
            "year": rng.choice(years),
        }
        lines.append(a.sep.join(v[name] for name in order))
        if len(lines) == 65536:
            out.write("\n".join(lines) + "\n")
            lines = []
    if lines:
        out.write("\n".join(lines) + "\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
