#!/usr/bin/env bash
# Builds everything (Release) and runs the whole test suite.  The Debian
# packages it needs (tools/packages.txt, groups build and test) are
# installed first when run as root; otherwise a missing one is named and the
# script stops.  KOLVE_JOBS sets the number of parallel jobs (default: the
# number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh build test
jobs=${KOLVE_JOBS:-$(nproc)}
# (an earlier configuration of build/ may have switched the packages off)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOLVE_REQUIRE_DEV_TOOLS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=OFF
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
