#!/usr/bin/env python3
"""Points per second of kolve.field, kolve.dip and kolve.cgm on one thread
and on all cores.

    PYTHONPATH=build/python python3 python/bench/bench_points.py [--points N] [--cgm-points M] [--threads T]

Each figure is the best of --repeat timed calls (after one warm-up call
that prepares the field model on every thread), the whole call measured:
argument conversion, broadcasting, evaluation and the result arrays.
"""
import argparse
import time

import numpy as np

import kolve


def best_rate(call, n, repeat):
    call()
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t0)
    return n / best


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--points", type=int, default=1_000_000, help="points of field and dip [1000000]")
    p.add_argument("--cgm-points", type=int, default=600, help="points of cgm [600]")
    p.add_argument("--repeat", type=int, default=3, help="timed calls per figure [3]")
    p.add_argument("--threads", type=int, default=0, help="threads of the parallel figures [all cores]")
    args = p.parse_args()
    cores = args.threads if args.threads > 0 else kolve._core.hardware_threads()
    rng = np.random.default_rng(1)
    n = args.points
    lat = rng.uniform(-89.0, 89.0, n)
    lon = rng.uniform(-180.0, 180.0, n)
    height = rng.uniform(0.0, 1000.0, n)
    print(f"{'function':<10} {'points':>9} {'threads':>7} {'points/s':>12} {'speed-up':>9}")
    for name, call in (("field", lambda t: kolve.field(lat, lon, height, 2016.6, threads=t)),
                       ("dip", lambda t: kolve.dip(lat, lon, height, 2016.6, threads=t))):
        one = best_rate(lambda: call(1), n, args.repeat)
        alll = best_rate(lambda: call(cores), n, args.repeat)
        print(f"{name:<10} {n:>9} {1:>7} {one:>12.4g} {'':>9}")
        print(f"{name:<10} {n:>9} {cores:>7} {alll:>12.4g} {alll / one:>8.1f}x")
    m = args.cgm_points
    clat = rng.uniform(-80.0, 80.0, m)
    clon = rng.uniform(0.0, 360.0, m)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolve.KolveWarning)
        one = best_rate(lambda: kolve.cgm(clat, clon, 300.0, 2010, threads=1), m, 1)
        alll = best_rate(lambda: kolve.cgm(clat, clon, 300.0, 2010, threads=cores), m, 1)
    print(f"{'cgm':<10} {m:>9} {1:>7} {one:>12.4g} {'':>9}")
    print(f"{'cgm':<10} {m:>9} {cores:>7} {alll:>12.4g} {alll / one:>8.1f}x")
    calls = 2000
    kolve.field(50.1, 10.2, 0.0, 2016.6)
    t0 = time.perf_counter()
    for _ in range(calls):
        kolve.field(50.1, 10.2, 0.0, 2016.6)
    print(f"one scalar call of kolve.field: {(time.perf_counter() - t0) / calls * 1e6:.0f} us")


if __name__ == "__main__":
    main()
