#!/usr/bin/env python3
"""Generate the built-in IGRF coefficient tables of the library.

Usage: make_igrf11_tables.py [--generation 11|14] COEFFS_FILE [OUTPUT_DIR]

COEFFS_FILE is the published IGRF coefficient table of the generation (one
line per coefficient: 'g' or 'h', degree n, order m, then the values at the
epochs 1900.0, 1905.0, ... and the secular variation after the last one):

  11 (default)  IGRF-11: epochs 1900 ... 2010, secular variation 2010-15;
                writes igrf11_tables.cpp and igrf11_tables.h
  14            IGRF-14 (data/sources/igrf14coeffs.txt): epochs 1900 ...
                2025, secular variation 2025-30; writes igrf14_tables.cpp and
                igrf14_tables.h

The tables, written to OUTPUT_DIR (default: the reference field's folder
src/refield beside this script) as igrfNN_tables.cpp there and its internal
header OUTPUT_DIR/internal/refield/detail/igrfNN_tables.h, hold, for the
degrees 0 to 10 of the main field (higher degrees of the table are dropped)
and 0 to 8 of the secular variation, one value per position
i = n(n-1)/2 + m with n = degree + 1, m = order + 1 (1-based), stored at
[i-1].  Position 1 (degree 0) and the h entries of order 0 are zero.

Each value is written with the decimal digits published, followed by 'f', so
the compiler gives the 32-bit float nearest the published decimal.
"""
import os
import sys

FIRST_EPOCH = 1900
EPOCH_STEP = 5
# Generation: number of epochs (1900 + 5e, e = 0 .. EPOCHS-1).
GENERATION_EPOCHS = {11: 23, 14: 26}
GENERATION = 11
EPOCHS = GENERATION_EPOCHS[GENERATION]
MAIN_DEGREE = 10   # degrees 0..10 -> 66 positions
SV_DEGREE = 8      # degrees 0..8 -> 45 positions


def positions(degree):
    n = degree + 1
    return n * (n + 1) // 2


def index(nd, md):
    n, m = nd + 1, md + 1
    return n * (n - 1) // 2 + m


def literal(text):
    """The published decimal as a C++ float literal, digits unchanged."""
    t = text.strip()
    float(t)  # must be a number
    neg = t.startswith('-')
    body = t.lstrip('+-')
    if '.' not in body and 'e' not in body.lower():
        body += '.0'
    if body.startswith('.'):
        body = '0' + body
    return ('-' if neg else '') + body + 'f'


def read_table(path):
    nmain = positions(MAIN_DEGREE)
    nsv = positions(SV_DEGREE)
    g = [['0.0f'] * nmain for _ in range(EPOCHS)]
    h = [['0.0f'] * nmain for _ in range(EPOCHS)]
    dg = ['0.0f'] * nsv
    dh = ['0.0f'] * nsv
    seen = set()
    with open(path, encoding='ascii') as f:
        header_epochs = None
        for line in f:
            if line.startswith('#'):
                continue
            parts = line.split()
            if not parts:
                continue
            if parts[0] == 'g/h':
                header_epochs = [float(x) for x in parts[3:3 + EPOCHS]]
                want = [float(FIRST_EPOCH + EPOCH_STEP * k) for k in range(EPOCHS)]
                if header_epochs != want:
                    sys.exit('unexpected epochs in header: %r' % header_epochs)
                continue
            if parts[0] not in ('g', 'h'):
                continue
            if header_epochs is None:
                sys.exit('coefficient line before the epoch header')
            kind, nd, md = parts[0], int(parts[1]), int(parts[2])
            values = parts[3:]
            if len(values) != EPOCHS + 1:
                sys.exit('line for %s %d %d has %d values' % (kind, nd, md, len(values)))
            if nd < 1 or md < 0 or md > nd or (kind == 'h' and md == 0):
                sys.exit('bad degree/order on line: %s' % line.strip())
            seen.add((kind, nd, md))
            i = index(nd, md)
            if nd <= MAIN_DEGREE:
                table = g if kind == 'g' else h
                for e in range(EPOCHS):
                    table[e][i - 1] = literal(values[e])
            if nd <= SV_DEGREE:
                (dg if kind == 'g' else dh)[i - 1] = literal(values[EPOCHS])
    for nd in range(1, MAIN_DEGREE + 1):
        for md in range(0, nd + 1):
            if ('g', nd, md) not in seen or (md > 0 and ('h', nd, md) not in seen):
                sys.exit('coefficient of degree %d order %d missing' % (nd, md))
    return g, h, dg, dh


def rows(values, per_line=6, indent='    '):
    out = []
    for k in range(0, len(values), per_line):
        out.append(indent + ', '.join(values[k:k + per_line]) + ',')
    return '\n'.join(out)


def main():
    global GENERATION, EPOCHS
    args = sys.argv[1:]
    if args and args[0] == '--generation':
        if len(args) < 2 or not args[1].isdigit() or int(args[1]) not in GENERATION_EPOCHS:
            sys.exit(__doc__)
        GENERATION = int(args[1])
        EPOCHS = GENERATION_EPOCHS[GENERATION]
        args = args[2:]
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    src = args[0]
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = args[1] if len(args) == 2 else os.path.join(here, '..', '..', 'src', 'refield')
    gen = str(GENERATION)
    ordinal = {11: '11th', 14: '14th'}[GENERATION]
    last_epoch = FIRST_EPOCH + EPOCH_STEP * (EPOCHS - 1)
    g, h, dg, dh = read_table(src)
    nmain = positions(MAIN_DEGREE)
    nsv = positions(SV_DEGREE)

    header = """\
// Built-in coefficients of the {ORDINAL} generation International Geomagnetic
// Reference Field (Schmidt semi-normalised, nT; secular variation nT/year).
// Generated by tools/generate/make_igrf11_tables.py from the published table;
// do not edit by hand.
//
// Layout: for degree nd and order md let n = nd + 1 and m = md + 1; the
// coefficient sits at position i = n(n-1)/2 + m (1-based), element [i-1].
// Position 1 (degree 0) is zero, as are the h entries of order 0.
//   igrf{GEN}_g[e], igrf{GEN}_h[e]   epoch 1900 + 5e (e = 0..{LASTE}), degrees 0..{MAIN_DEGREE}
//   igrf{GEN}_dg, igrf{GEN}_dh       secular variation {SVSPAN}, degrees 0..{SV_DEGREE}
// Every value is the 32-bit float nearest the published decimal.
#pragma once

#include <array>

namespace kolve {

inline constexpr int igrf{GEN}_first_epoch = {FIRST_EPOCH};
inline constexpr int igrf{GEN}_epoch_step = {EPOCH_STEP};
inline constexpr int igrf{GEN}_epochs = {EPOCHS};

extern const std::array<std::array<float, {nmain}>, {EPOCHS}> igrf{GEN}_g, igrf{GEN}_h;
extern const std::array<float, {nsv}> igrf{GEN}_dg, igrf{GEN}_dh;

}  // namespace kolve
"""
    for key, val in (("MAIN_DEGREE", MAIN_DEGREE), ("SV_DEGREE", SV_DEGREE), ("FIRST_EPOCH", FIRST_EPOCH),
                     ("EPOCH_STEP", EPOCH_STEP), ("EPOCHS", EPOCHS), ("nmain", nmain), ("nsv", nsv),
                     ("ORDINAL", ordinal), ("GEN", gen), ("LASTE", EPOCHS - 1),
                     ("SVSPAN", '%d-%d' % (last_epoch, last_epoch + 5))):
        header = header.replace("{" + key + "}", str(val))

    def table2(name, t):
        body = []
        for e in range(EPOCHS):
            body.append('    // %d\n    {{\n%s\n    }},' % (FIRST_EPOCH + EPOCH_STEP * e, rows(t[e], indent='        ')))
        return ('const std::array<std::array<float, %d>, %d> %s = {{\n%s\n}};\n'
                % (nmain, EPOCHS, name, '\n'.join(body)))

    def table1(name, t):
        return 'const std::array<float, %d> %s = {{\n%s\n}};\n' % (nsv, name, rows(t))

    p = 'igrf' + gen + '_'
    cpp = ('// Generated by tools/generate/make_igrf11_tables.py; do not edit by hand.\n'
           '#include "refield/detail/' + p + 'tables.h"\n\nnamespace kolve {\n\n'
           + table2(p + 'g', g) + '\n' + table2(p + 'h', h) + '\n'
           + '// Secular variation ' + '%d-%d' % (last_epoch, last_epoch + 5) + ', nT/year.\n'
           + table1(p + 'dg', dg) + '\n' + table1(p + 'dh', dh)
           + '\n}  // namespace kolve\n')

    hdir = os.path.join(outdir, 'internal', 'refield', 'detail')
    os.makedirs(hdir, exist_ok=True)
    with open(os.path.join(hdir, p + 'tables.h'), 'w', encoding='ascii') as f:
        f.write(header)
    with open(os.path.join(outdir, p + 'tables.cpp'), 'w', encoding='ascii') as f:
        f.write(cpp)


if __name__ == '__main__':
    main()
