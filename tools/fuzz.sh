#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), seeded with the committed corpora in fuzz/corpus.
# New inputs found go to a scratch corpus under build-fuzz/; a crash, leak or
# hang leaves its input in fuzz/artifacts/ and fails the run.
#   tools/fuzz.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)   # the targets work in a private directory: pass absolute paths
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(kolve_file field_model_file numeric_field)

CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLVE_FUZZ=ON -DKOLVE_BUILD_TESTS=OFF -DKOLVE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

mkdir -p "$root/fuzz/artifacts"
status=0
for t in "${targets[@]}"; do
  scratch="$root/build-fuzz/corpus/$t"
  mkdir -p "$scratch"
  echo "--- fuzz_$t for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$root/fuzz/artifacts/${t}-" \
      "$scratch" "$root/fuzz/corpus/$t" 2>"$root/build-fuzz/fuzz_$t.log"; then
    echo "fuzz_$t FAILED; see build-fuzz/fuzz_$t.log and fuzz/artifacts/"
    tail -n 40 "build-fuzz/fuzz_$t.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^Done [0-9]+ runs' "build-fuzz/fuzz_$t.log" || true
done
exit $status
