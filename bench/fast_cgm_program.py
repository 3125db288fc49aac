#!/usr/bin/env python3
"""`kolve cgm --fast` beside the exact `--coordinates-only` trace, as a user
runs them: whole processes on the same text input, the same cached tables.

    bench/fast_cgm_program.py KOLVE [--points N] [--exact-points M]
                              [--input uniform|high|track] [--threads T]
                              [--cache DIR] [--year Y]

KOLVE is the program.  The points (geodetic, heights 0 to 1000 km):
  uniform  uniform over the sphere;
  high     geodetic latitudes 40 to 90 of the northern hemisphere;
  track    a day of a circular orbit at 450 km, inclination 87 degrees, one
           point a second (86,400 points; --points is ignored).
Prints the points per second of both (the exact trace on the first M points
only, it is some 500 times slower) and their agreement on those M points as
the program writes them: the points whose coordinates are missing in one
output and not in the other, and the great-circle distance between the CGM
positions and between the conjugate places (50th and 99th percentile and
worst).  The first run of a year builds the tables (about half a minute on
15 cores): it is made before the timing.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time


def points(kind, n, seed=7):
    import random
    rnd = random.Random(seed)
    out = []
    if kind == "track":
        mu, a = 398600.4418, 6371.2 + 450.0
        mean_motion = math.sqrt(mu / a ** 3)
        inc = math.radians(87.0)
        for t in range(86400):
            u = mean_motion * t
            lat = math.degrees(math.asin(math.sin(inc) * math.sin(u)))
            lon = math.degrees(math.atan2(math.cos(inc) * math.sin(u), math.cos(u)))
            lon = (lon - math.degrees(7.2921159e-5 * t) + 540.0) % 360.0 - 180.0
            out.append((lat, lon, 450.0))
        return out
    for _ in range(n):
        if kind == "high":
            s = rnd.uniform(math.sin(math.radians(40.0)), 1.0)
        else:
            s = rnd.uniform(-1.0, 1.0)
        out.append((math.degrees(math.asin(s)), rnd.uniform(-180.0, 180.0), rnd.uniform(0.0, 1000.0)))
    return out


def write(pts, year, path):
    with open(path, "w") as f:
        for lat, lon, h in pts:
            f.write("%.4f %.4f %.1f %s\n" % (lat, lon, h, year))


def run(kolve, args, path, out_path):
    t0 = time.perf_counter()
    with open(out_path, "w") as out:
        subprocess.run([kolve, "cgm", "--batch", "--format", "csv", "--input", path] + args,
                       stdout=out, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0


def rows(path):
    """(CGM lat, CGM lon) of each point and (lat, lon) of its conjugate; None where missing."""
    pts, conj = [], []
    with open(path) as f:
        next(f)
        for line in f:
            c = line.rstrip("\n").split(",")
            if c[0] == "point":
                pts.append(None if c[3] == "" else (float(c[3]), float(c[4])))
            else:
                conj.append(None if c[1] == "" else (float(c[1]), float(c[2])))
    return pts, conj


def arc(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    dl = lo2 - lo1
    x = math.cos(la1) * math.cos(la2) * math.cos(dl) + math.sin(la1) * math.sin(la2)
    y = math.hypot(math.cos(la2) * math.sin(dl),
                   math.cos(la1) * math.sin(la2) - math.sin(la1) * math.cos(la2) * math.cos(dl))
    return math.degrees(math.atan2(y, x))


def summary(d):
    if not d:
        return "none"
    d = sorted(d)
    pick = lambda q: d[min(len(d) - 1, int(q * (len(d) - 1) + 0.5))]
    return "p50 %.5f  p99 %.5f  worst %.5f deg" % (pick(0.5), pick(0.99), d[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kolve")
    ap.add_argument("--points", type=int, default=1000000)
    ap.add_argument("--exact-points", type=int, default=20000)
    ap.add_argument("--input", choices=["uniform", "high", "track"], default="uniform")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--cache", default=None)
    ap.add_argument("--year", default="2026.5")
    a = ap.parse_args()
    env_cache = ["--cache", a.cache] if a.cache else []
    pts = points(a.input, a.points)
    m = min(a.exact_points, len(pts))
    with tempfile.TemporaryDirectory() as tmp:
        every, some = os.path.join(tmp, "all.txt"), os.path.join(tmp, "some.txt")
        write(pts, a.year, every)
        write(pts[:m], a.year, some)
        # The tables of the year, built or loaded once before the timing.
        write(pts[:1], a.year, os.path.join(tmp, "one.txt"))
        run(a.kolve, ["--fast"] + env_cache, os.path.join(tmp, "one.txt"), os.devnull)
        threads = ["--threads", str(a.threads)]
        t_fast = run(a.kolve, ["--fast"] + env_cache + threads, every, os.devnull)
        t_exact = run(a.kolve, ["--coordinates-only"] + threads, some, os.path.join(tmp, "exact.csv"))
        run(a.kolve, ["--fast"] + env_cache + threads, some, os.path.join(tmp, "fast.csv"))
        ep, ec = rows(os.path.join(tmp, "exact.csv"))
        fp, fc = rows(os.path.join(tmp, "fast.csv"))
    missing_fast = sum(1 for e, f in zip(ep, fp) if e is not None and f is None)
    missing_exact = sum(1 for e, f in zip(ep, fp) if e is None and f is not None)
    d = [arc(e, f) for e, f in zip(ep, fp) if e is not None and f is not None]
    dc = [arc(e, f) for e, f in zip(ec, fc) if e is not None and f is not None]
    print("%s points, %d threads" % (a.input, a.threads))
    print("  --fast              %9.0f points/s  (%d points, %.2f s, tables cached)" %
          (len(pts) / t_fast, len(pts), t_fast))
    print("  --coordinates-only  %9.0f points/s  (%d points, %.2f s)" % (m / t_exact, m, t_exact))
    print("  ratio               %9.1f" % ((len(pts) / t_fast) / (m / t_exact)))
    print("agreement on the %d points of both runs:" % m)
    print("  missing in --fast only %d, in the exact output only %d (of %d missing there)" %
          (missing_fast, missing_exact, sum(1 for e in ep if e is None)))
    print("  CGM position     " + summary(d))
    print("  conjugate place  " + summary(dc))


if __name__ == "__main__":
    sys.exit(main())
