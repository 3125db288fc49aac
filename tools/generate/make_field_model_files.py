#!/usr/bin/env python3
"""Writes the main-field coefficient files of one IGRF generation.

Two coefficient sets are written from the IAGA tables (one row per
coefficient: g/h, degree n, order m, then one column per epoch and a last
column with the secular variation):

  legacy  (default) data/sources/igrf12coeffs.txt, 12th generation:
          dgrf1945.dat ... dgrf2005.dat, igrf2010.dat, igrf2015.dat and the
          2015-20 secular variation igrf2015s.dat
  igrf14  data/sources/igrf14coeffs.txt, 14th generation:
          g14_1900.dat ... g14_2025.dat (every five years) and the 2025-30
          secular variation g14_2025s.dat.  The names keep to the 13
          characters of the reader, and no file of the legacy set changes.

Each output file is plain text read in free format:
  line 1  a label
  line 2  degree, reference radius (km), epoch
  then    the coefficients in the order g(n,0), g(n,1) h(n,1), ...,
          g(n,n) h(n,n) for n = 1 .. degree; one line per (n, m), the values
          copied as they stand in the table (no rounding, no reformatting).

Degrees: 10 for the sets up to 1995 (the table holds zeros beyond degree 10
for them, which is checked), 13 from 2000, 8 for the secular variation
(zeros beyond degree 8, checked).  Every file written is read back and
compared value by value with the table column it came from.

Usage: tools/generate/make_field_model_files.py [--generation legacy|igrf14]
                                                [source] [output-directory]
(defaults: the generation's table in data/sources/ and data/, relative to
the repository root).
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RADIUS = "6371.2"

# (file name, column label in the table, degree, label line) per generation.
LEGACY_FILES = [
    ("dgrf%d.dat" % y, "%d.0" % y, 10, "DGRF %d main field, nT" % y)
    for y in range(1945, 2000, 5)
] + [
    ("dgrf2000.dat", "2000.0", 13, "DGRF 2000 main field, nT"),
    ("dgrf2005.dat", "2005.0", 13, "DGRF 2005 main field, nT"),
    ("igrf2010.dat", "2010.0", 13, "DGRF 2010 main field (IGRF-12), nT"),
    ("igrf2015.dat", "2015.0", 13, "IGRF 2015 main field (IGRF-12), nT"),
    ("igrf2015s.dat", "2015-20", 8, "IGRF 2015-20 secular variation (IGRF-12), nT/year"),
]


def _igrf14_label(y):
    # IGRF up to 1940 (never made definitive), DGRF 1945-2020, IGRF 2025.
    kind = "IGRF" if y < 1945 or y == 2025 else "DGRF"
    return "%s %d main field (IGRF-14), nT" % (kind, y)


IGRF14_FILES = [
    ("g14_%d.dat" % y, "%d.0" % y, 10 if y < 2000 else 13, _igrf14_label(y))
    for y in range(1900, 2030, 5)
] + [
    ("g14_2025s.dat", "2025-30", 8, "IGRF 2025-30 secular variation (IGRF-14), nT/year"),
]

GENERATIONS = {
    # name: (default source, files)
    "legacy": ("igrf12coeffs.txt", LEGACY_FILES),
    "igrf14": ("igrf14coeffs.txt", IGRF14_FILES),
}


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


def read_back(path):
    """The degree and the coefficient list of a written file, as text."""
    with open(path) as f:
        f.readline()
        head = f.readline().split()
        values = f.read().split()
    return int(head[0]), values


def main():
    args = sys.argv[1:]
    generation = "legacy"
    if args and args[0].startswith("--generation"):
        if args[0] == "--generation":
            if len(args) < 2:
                raise SystemExit(__doc__)
            generation, args = args[1], args[2:]
        else:
            generation, args = args[0].split("=", 1)[1], args[1:]
    if generation not in GENERATIONS:
        raise SystemExit("unknown generation %r (legacy or igrf14)" % generation)
    source_name, files = GENERATIONS[generation]
    src = args[0] if len(args) > 0 else os.path.join(ROOT, "data", "sources", source_name)
    out = args[1] if len(args) > 1 else os.path.join(ROOT, "data")
    columns, rows = read_table(src)
    nmax_table = max(n for (_, n, _) in rows)
    for name, column, degree, label in files:
        c = columns.index(column)
        # The epoch of a secular-variation file is the start of its span.
        epoch = column.split("-")[0] + ".0" if "-" in column else column
        lines = [label, "%d %s %s" % (degree, RADIUS, epoch)]
        expected = []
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
                    expected.extend(vals)
                elif not all(is_zero(v) for v in vals):
                    raise SystemExit("%s: column %s has non-zero degree-%d terms beyond degree %d"
                                     % (src, column, n, degree))
        assert len(expected) == degree * (degree + 2)
        if degree == 10:
            # Definitive sets up to 1995 are whole nanotesla.
            for v in lines[2:]:
                for t in v.split():
                    if float(t) != int(float(t)):
                        raise SystemExit("%s: %s holds a fractional value %s" % (src, column, t))
        path = os.path.join(out, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        # Read the file back and compare it with the table column.
        got_degree, got = read_back(path)
        if got_degree != degree or got != expected:
            raise SystemExit("%s: read back differs from column %s of %s" % (path, column, src))
        print("%s: degree %d, %d values" % (name, degree, len(expected)))


if __name__ == "__main__":
    main()
