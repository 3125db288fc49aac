#!/usr/bin/env python3
"""Random batch points for timing the kolve program: one "lat,lon,height,year"
line per point, with the digits a user typically writes (latitude and
longitude to four decimals, height to two, one year)."""
import random
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    out = sys.stdout
    lines = []
    for _ in range(n):
        lat = rng.uniform(-89.9, 89.9)
        lon = rng.uniform(-180.0, 360.0)
        h = rng.uniform(0.0, 1000.0)
        year = 2016.6
        lines.append(f"{lat:.4f},{lon:.4f},{h:.2f},{year}\n")
        if len(lines) >= 100000:
            out.write("".join(lines))
            lines.clear()
    out.write("".join(lines))


if __name__ == "__main__":
    main()
