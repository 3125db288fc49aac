#!/usr/bin/env python3
"""Writes the synthetic sample KOLVE coefficient files of 2016-05-23 12:00 UT.

The four sets (foF2, hmF2, B0, B1) are made up, not published maps.  Each is
built from a few physical terms:

  * the constant term of spatial function 1 carries the mean value;
  * the constant term of sin(modip)^2 lowers (or raises) the value away from
    the magnetic equator;
  * harmonic 1 of the pair cos(lat)cos(lon), cos(lat)sin(lon) and harmonic 2
    of cos(lat)^2 cos(2 lon), cos(lat)^2 sin(2 lon) form a cycle in local
    time, cos(T + lon - delta) with T = 15 UT - 180 degrees, which peaks at
    12 + delta/15 hours local time;
  * harmonic 1 of function 1 adds a small cycle in universal time;

and every other coefficient is small but non-zero (1e-4 to 1e-3 of the mean,
trend coefficients 3e-8 to 3e-7 of the mean per minute), so that a slip of
an index anywhere changes the value.  The random part uses a fixed seed: the
files are the same on every run.

Before writing, the series is evaluated in double precision from the values
as written (9 significant digits) on a grid of modified dip -60..60, latitude
-70..70, any longitude and every quarter hour from -12 to 17 (time of
validity 12 UT), and at the example place (-11.95, 283.13) for any modified
dip; the script fails if a value leaves its plausible range.

A series of further sets, one per time of validity, goes into the
subdirectory kolve_series/ of the output directory, where the example
program does not look: 20160523 at 1200 (the same four files again), 1215,
1230, 1245, and 20160524 at 0000.  They are built the same way with their
own fixed seeds (the date and time of validity), and verified with their
own time of validity; the four files of the example are made first, from
the first seed, so that adding the series leaves them unchanged.

Usage: make_kolve_samples.py [output directory]   (default: data/ of the repository)
"""

import math
import operator
import os
import random
import sys

DATE, HHMM, TOV = 20160523, 1200, 12.0
# Further times of validity (date, hhmm) of the series directory.
SERIES = [(20160523, 1200), (20160523, 1215), (20160523, 1230), (20160523, 1245),
          (20160524, 0)]
SERIES_DIR = "kolve_series"
NQ = [11, 11, 8, 4, 1, 0, 0, 0, 0]   # highest power of sin(modip) per longitude order
IHARM, M, MM = 6, 76, 13
NCOEF = M * MM + M                   # 1064

# name, file code, unit, mean, sin^2(modip) term, local-time amplitude and
# phase (degrees) of the first and second harmonic, UT cycle (sin, cos),
# plausible range
PARAMETERS = [
    ("foF2", "foF2_COEFFS_", "MHz", 8.0, -2.0, 2.8, 30.0, 0.6, 60.0, (0.2, -0.2), (2.0, 15.0)),
    ("hmF2", "hmF2_COEFFS_", "km", 300.0, -30.0, 35.0, 15.0, 10.0, 30.0, (3.0, 2.0), (200.0, 450.0)),
    ("B0", "B0in_COEFFS_", "km", 140.0, -25.0, 45.0, 5.0, 8.0, 20.0, (2.0, -1.5), (60.0, 250.0)),
    ("B1", "B1in_COEFFS_", "dimensionless", 2.4, 0.2, -0.4, 10.0, 0.1, 20.0, (0.03, 0.02), (1.2, 4.0)),
]


def spatial_index():
    """(power of sin(modip), longitude order k, 'c'/'s') of each spatial function."""
    funcs = [(0, 0, "1")]
    funcs += [(p, 0, "1") for p in range(1, NQ[0] + 1)]
    for k in range(1, len(NQ)):
        for p in range(NQ[k] + 1):
            funcs.append((p, k, "c"))
            funcs.append((p, k, "s"))
    assert len(funcs) == M
    return funcs


FUNCS = spatial_index()


def function_number(p, k, kind):
    """1-based number of a spatial function."""
    return FUNCS.index((p, k, kind)) + 1


def pos_const(i):
    return (i - 1) * MM + 1


def pos_sin(i, h):
    return (i - 1) * MM + 2 * h


def pos_cos(i, h):
    return (i - 1) * MM + 2 * h + 1


def pos_trend(i):
    return M * MM + i


def build(rng, mean, c2, a1, d1, a2, d2, ut):
    c = [0.0] * (NCOEF + 1)                       # c[1..1064]
    for n in range(1, M * MM + 1):
        c[n] = rng.choice((-1.0, 1.0)) * mean * 10.0 ** rng.uniform(-4.0, -3.0)
    for i in range(1, M + 1):
        c[pos_trend(i)] = rng.choice((-1.0, 1.0)) * mean * 10.0 ** rng.uniform(-7.5, -6.5)
    c[pos_const(1)] = mean
    c[pos_const(function_number(2, 0, "1"))] = c2
    s1, c1 = ut
    c[pos_sin(1, 1)] = s1
    c[pos_cos(1, 1)] = c1
    # a cos(h(T + lon) - delta): on cos(h lon) the weight a cos(hT - delta),
    # on sin(h lon) the weight -a sin(hT - delta).
    for h, k, amp, delta in ((1, 1, a1, d1), (2, 2, a2, d2)):
        d = math.radians(delta)
        ic, is_ = function_number(0, k, "c"), function_number(0, k, "s")
        c[pos_sin(ic, h)] = amp * math.sin(d)
        c[pos_cos(ic, h)] = amp * math.cos(d)
        c[pos_sin(is_, h)] = -amp * math.cos(d)
        c[pos_cos(is_, h)] = amp * math.sin(d)
    return c


def as_written(c):
    """The values as the file holds them, and the file's data records."""
    fields = ["%16.8E" % v for v in c[1:]]
    values = [0.0] + [float(f) for f in fields]
    records = ["".join(fields[n:n + 4]) for n in range(0, len(fields), 4)]
    return values, records


def weights(c, hour, tov):
    """A_i(hour), i = 1..76: constant + harmonics + trend * minutes."""
    t = math.radians(15.0 * hour - 180.0)
    xmin = 60.0 * (hour - tov) + 720.0
    a = []
    for i in range(1, M + 1):
        w = c[pos_const(i)] + c[pos_trend(i)] * xmin
        for h in range(1, IHARM + 1):
            w += c[pos_sin(i, h)] * math.sin(h * t) + c[pos_cos(i, h)] * math.cos(h * t)
        a.append(w)
    return a


def functions(modip, lat, lon):
    sm = math.sin(math.radians(modip))
    cl = math.cos(math.radians(lat))
    f = []
    for p, k, kind in FUNCS:
        v = sm ** p * cl ** k
        if kind == "c":
            v *= math.cos(math.radians(k * lon))
        elif kind == "s":
            v *= math.sin(math.radians(k * lon))
        f.append(v)
    return f


HOURS = [-12.0 + 0.25 * n for n in range(117)]


def verify(name, c, lo, hi, tov):
    a_by_hour = [weights(c, h, tov) for h in HOURS]
    points = [(mu, lat, lon) for mu in range(-60, 61, 5) for lat in range(-70, 71, 5)
              for lon in range(0, 360, 10)]
    points += [(mu, -11.95, 283.13) for mu in range(-90, 91, 1)]
    vmin, vmax = math.inf, -math.inf
    for pt in points:
        f = functions(*pt)
        for h, a in zip(HOURS, a_by_hour):
            v = sum(map(operator.mul, f, a))
            if v < vmin:
                vmin, at_min = v, pt + (h,)
            if v > vmax:
                vmax, at_max = v, pt + (h,)
    print("%-4s min %10.4f at %s, max %10.4f at %s" % (name, vmin, at_min, vmax, at_max))
    if not (lo <= vmin and vmax <= hi):
        sys.exit("%s leaves its range %g..%g" % (name, lo, hi))


def write_set(out, rng, date, hhmm, tov):
    """The four files of one time of validity, drawing from rng in order."""
    for name, code, unit, mean, c2, a1, d1, a2, d2, ut, (lo, hi) in PARAMETERS:
        values, records = as_written(build(rng, mean, c2, a1, d1, a2, d2, ut))
        assert all(v != 0.0 for v in values[1:])
        verify(name, values, lo, hi, tov)
        header = [
            "# KOLVE coefficient set of %s (%s)" % (name, unit),
            "# Time of validity: %d %04d UT" % (date, hhmm),
            "# SYNTHETIC SAMPLE made by tools/generate/make_kolve_samples.py to test the",
            "# reader; it is not a published KOLVE map and describes no real ionosphere.",
            "# 1064 values: 76 spatial functions x 13 diurnal coefficients, then 76 trend",
            "# coefficients (per minute); four values per record, 16 columns each.",
            "# END_HEADER",
        ]
        path = os.path.join(out, "KOLVE_%s%d_%04d.ASC" % (code, date, hhmm))
        with open(path, "w", newline="\n") as f:
            f.write("\n".join(header + records) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
    write_set(out, random.Random(20160523), DATE, HHMM, TOV)
    series = os.path.join(out, SERIES_DIR)
    os.makedirs(series, exist_ok=True)
    for date, hhmm in SERIES:
        # The example's own set again from its own seed; the others from
        # seeds of their own.
        seed = 20160523 if (date, hhmm) == (DATE, HHMM) else date * 10000 + hhmm
        tov = hhmm // 100 + (hhmm % 100) / 60.0
        write_set(series, random.Random(seed), date, hhmm, tov)


if __name__ == "__main__":
    main()
