#!/usr/bin/env python3
"""Writes data/coastlines_110m.json, the coastlines drawn by kolve.plot.

Source: the TopoJSON file land-110m.json of the npm package world-atlas
(Mike Bostock, pre-built from Natural Earth's 1:110m land polygons; Natural
Earth data is in the public domain).  Get it without installing anything:

    cd /tmp && npm pack world-atlas && tar xzf world-atlas-*.tgz
    tools/generate/make_coastlines.py /tmp/package/land-110m.json > data/coastlines_110m.json

Every arc of the land geometry is a piece of coastline; the arcs are
decoded (quantised, delta-encoded integers to longitude and latitude) and
written as polylines with coordinates rounded to 0.01 degree.
"""
import json
import sys


def decode_arcs(topology):
    """The arcs of a quantised TopoJSON topology as lists of (lon, lat)."""
    sx, sy = topology["transform"]["scale"]
    tx, ty = topology["transform"]["translate"]
    lines = []
    for arc in topology["arcs"]:
        x = y = 0
        pts = []
        for dx, dy in arc:
            x += dx
            y += dy
            pts.append((x * sx + tx, y * sy + ty))
        lines.append(pts)
    return lines


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_coastlines.py PATH/land-110m.json > data/coastlines_110m.json\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        topology = json.load(f)
    lines = []
    for pts in decode_arcs(topology):
        flat = []
        for lon, lat in pts:
            flat.extend((round(lon, 2), round(lat, 2)))
        if len(flat) >= 4:
            lines.append(flat)
    out = {
        "description": "Natural Earth 1:110m coastlines (the arcs of its land polygons), "
                       "longitude, latitude pairs in degrees, one list per polyline",
        "source": "npm package world-atlas 2.0.2, land-110m.json, converted by tools/generate/make_coastlines.py",
        "license": "Natural Earth data: public domain",
        "lines": lines,
    }
    json.dump(out, sys.stdout, separators=(",", ":"))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
