#!/usr/bin/env python3
"""Two builds side by side, run alternately on the same inputs: the batches
of the kolve program (bench_cli) and the Python package's calls
(python/bench/bench_points.py).

    bench/compare_builds.py OLD_BUILD NEW_BUILD [--rounds N] [--filter REGEX]

OLD_BUILD and NEW_BUILD are build directories (each with bench/bench_cli and
python/kolve).  Every round runs both builds, the old one first in even
rounds and the new one first in odd ones, so that a drift of the machine's
load falls on both alike.  For every figure it prints the median over the
rounds of the ratio new/old of the time a point takes (below 1: the new
build is faster) with the lowest and highest ratio of a round: a ratio
whose range includes 1 is within the noise of the machine.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
POINTS = os.path.join(HERE, "..", "python", "bench", "bench_points.py")


def bench_cli(build, pattern):
    """Seconds per point of each bench_cli case matching pattern."""
    out = subprocess.run([os.path.join(build, "bench", "bench_cli"), f"--benchmark_filter={pattern}",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        times[b["name"].replace("/real_time", "")] = 1.0 / b["items_per_second"]
    return times


def python_of(build):
    """The interpreter the build made its package for."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("KOLVE_PYTHON_EXECUTABLE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return sys.executable


def bench_points(build, points, cgm_points, threads):
    """Seconds per point of each call of bench_points.py, and of one scalar call."""
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    out = subprocess.run([python_of(build), POINTS, "--points", str(points), "--cgm-points", str(cgm_points),
                          "--threads", str(threads)],
                         check=True, capture_output=True, text=True, env=env).stdout
    times = {}
    for line in out.splitlines():
        m = re.match(r"(\w+)\s+(\d+)\s+(\d+)\s+([0-9.e+]+)", line)
        if m:
            times[f"kolve.{m.group(1)} {m.group(2)} points, {m.group(3)} threads"] = 1.0 / float(m.group(4))
        m = re.match(r"one scalar call of kolve.field: (\d+) us", line)
        if m:
            times["kolve.field, one scalar call"] = float(m.group(1)) * 1e-6
    return times


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--filter", default=r"BM_(Field|Dip)Batch/igrf14/(1|8)/|BM_CgmBatch/igrf14/(1|8)/",
                   help="bench_cli cases [field, dip, cgm batches of igrf14 on 1 and 8 threads]")
    p.add_argument("--points", type=int, default=1_000_000, help="points of kolve.field and kolve.dip")
    p.add_argument("--cgm-points", type=int, default=300, help="points of kolve.cgm")
    p.add_argument("--threads", type=int, default=0, help="threads of the parallel Python calls [all cores]")
    p.add_argument("--no-python", action="store_true")
    args = p.parse_args()
    ratios = {}
    for r in range(args.rounds):
        order = [args.old, args.new] if r % 2 == 0 else [args.new, args.old]
        got = {}
        for build in order:
            t = bench_cli(build, args.filter) if args.filter else {}
            if not args.no_python:
                t.update(bench_points(build, args.points, args.cgm_points, args.threads))
            got[build] = t
        for k, old in got[args.old].items():
            if k in got[args.new]:
                ratios.setdefault(k, []).append(got[args.new][k] / old)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
    width = max(len(k) for k in ratios)
    print(f"{'figure':<{width}}  new/old  (lowest - highest of {args.rounds} rounds)")
    for k, v in ratios.items():
        print(f"{k:<{width}}  {statistics.median(v):.3f}    ({min(v):.3f} - {max(v):.3f})")


if __name__ == "__main__":
    main()
