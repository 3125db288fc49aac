#!/usr/bin/env python3
"""Writes the main-field coefficient files dgrf1945.dat ... igrf2015s.dat.

Source: data/sources/igrf12coeffs.txt, the IAGA table of the 12th generation
IGRF (one row per coefficient: g/h, degree n, order m, then one column per
epoch 1900 ... 2015 and the 2015-20 secular variation).

Each output file is plain text read in free format:
  line 1  a label
  line 2  degree, reference radius (km), epoch
  then    the coefficients in the order g(n,0), g(n,1) h(n,1), ...,
          g(n,n) h(n,n) for n = 1 .. degree; one line per (n, m), the values
          copied as they stand in the table (no rounding, no reformatting).

Degrees: 10 for the definitive sets 1945 to 1995 (the table holds zeros
beyond degree 10 for them, which is checked), 13 for 2000 to 2015, 8 for the
secular variation 2015-20 (zeros beyond degree 8, checked).

Usage: tools/make_field_model_files.py [source] [output-directory]
(defaults: data/sources/igrf12coeffs.txt and data/, relative to the
repository root).
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RADIUS = "6371.2"

# (file name, column label in the table, degree, label line)
FILES = [
    ("dgrf%d.dat" % y, "%d.0" % y, 10, "DGRF %d main field, nT" % y)
    for y in range(1945, 2000, 5)
] + [
    ("dgrf2000.dat", "2000.0", 13, "DGRF 2000 main field, nT"),
    ("dgrf2005.dat", "2005.0", 13, "DGRF 2005 main field, nT"),
    ("igrf2010.dat", "2010.0", 13, "DGRF 2010 main field (IGRF-12), nT"),
    ("igrf2015.dat", "2015.0", 13, "IGRF 2015 main field (IGRF-12), nT"),
    ("igrf2015s.dat", "2015-20", 8, "IGRF 2015-20 secular variation (IGRF-12), nT/year"),
]


def read_table(path):
    header = None
    rows = {}
    order = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "g/h":
                header = parts
                continue
            if parts[0] == "c/s":
                continue
            gh, n, m = parts[0], int(parts[1]), int(parts[2])
            if header is None or len(parts) != len(header):
                raise SystemExit("%s: row %s %d %d has %d fields, header %s" %
                                 (path, gh, n, m, len(parts), None if header is None else len(header)))
            key = (gh, n, m)
            if key in rows:
                raise SystemExit("%s: duplicate row %s %d %d" % ((path,) + key))
            rows[key] = parts[3:]
            order.append(key)
    if header is None:
        raise SystemExit("%s: no column header" % path)
    return header[3:], rows


def is_zero(text):
    return float(text) == 0.0


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "sources", "igrf12coeffs.txt")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "data")
    columns, rows = read_table(src)
    nmax_table = max(n for (_, n, _) in rows)
    for name, column, degree, label in FILES:
        c = columns.index(column)
        lines = [label, "%d %s %s" % (degree, RADIUS, "2015.0" if column == "2015-20" else column)]
        count = 0
        for n in range(1, nmax_table + 1):
            for m in range(0, n + 1):
                keys = [("g", n, m)] + ([("h", n, m)] if m > 0 else [])
                vals = []
                for k in keys:
                    if k not in rows:
                        raise SystemExit("%s: row %s %d %d missing" % ((src,) + k))
                    vals.append(rows[k][c])
                if n <= degree:
                    lines.append(" ".join(vals))
                    count += len(vals)
                elif not all(is_zero(v) for v in vals):
                    raise SystemExit("%s: column %s has non-zero degree-%d terms beyond degree %d"
                                     % (src, column, n, degree))
        assert count == degree * (degree + 2)
        if degree == 10:
            # Definitive sets up to 1995 are whole nanotesla.
            for v in lines[2:]:
                for t in v.split():
                    if float(t) != int(float(t)):
                        raise SystemExit("%s: %s holds a fractional value %s" % (src, column, t))
        with open(os.path.join(out, name), "w") as f:
            f.write("\n".join(lines) + "\n")
        print("%s: degree %d, %d values" % (name, degree, count))


if __name__ == "__main__":
    main()
