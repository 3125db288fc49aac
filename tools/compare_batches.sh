#!/usr/bin/env bash
# Whole-process batch timings of two kolve programs side by side (say, one
# built from main and one from a branch), on the same random points:
#   compare_batches.sh OLD_KOLVE NEW_KOLVE [POINTS] [THREADS...]
# POINTS (default 2000000) is the size of the field and dip batches; lshell
# gets a tenth of it and cgm a thousandth (their points take 10 and 10000
# times longer).  THREADS defaults to 1 2 4 8 and the number of cores.  Each
# figure is the best wall time of three runs, with CSV output to /dev/null;
# the points per second and the speed-up over one thread of the same
# program follow.
set -euo pipefail
old=$1
new=$2
points=${3:-2000000}
shift $(($# < 3 ? $# : 3))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8 "$(nproc)")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/generate/make_batch_points.py" "$points" 1 >"$work/geo.txt"
python3 "$here/generate/make_batch_points.py" $((points / 10)) 2 >"$work/lshell.txt"
# A dip that takes its points as lat lon year height gets them so.
awk -F, -v OFS=, '{ t = $3; $3 = $4; $4 = t; print }' "$work/geo.txt" >"$work/dip_yh.txt"
dip_file() {
  if "$1" dip --help | grep -q 'order: lat lon year height'; then echo "$work/dip_yh.txt"; else echo "$work/geo.txt"; fi
}
# cgm takes integer years.
python3 "$here/generate/make_batch_points.py" $((points / 1000)) 3 | sed 's/,2016\.6$/,2010/' >"$work/cgm.txt"

best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local s e w
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    w=$(echo "$e - $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$w < $best" | bc)" = 1 ]; then best=$w; fi
  done
  echo "$best"
}

printf '%-7s %7s %9s %12s %8s %9s %12s %8s\n' command threads old_s old_pts/s old_x new_s new_pts/s new_x
for sub in field dip lshell cgm; do
  case $sub in
    field | dip) file=$work/geo.txt n=$points ;;
    lshell) file=$work/lshell.txt n=$((points / 10)) ;;
    cgm) file=$work/cgm.txt n=$((points / 1000)) ;;
  esac
  old1="" new1=""
  for t in "${threads[@]}"; do
    fo=$file fn=$file
    if [ "$sub" = dip ]; then fo=$(dip_file "$old") fn=$(dip_file "$new"); fi
    o=$(best_of_three "$old" "$sub" --input "$fo" --format csv --threads "$t")
    w=$(best_of_three "$new" "$sub" --input "$fn" --format csv --threads "$t")
    [ -n "$old1" ] || old1=$o
    [ -n "$new1" ] || new1=$w
    printf '%-7s %7s %9.3f %12.0f %8.2f %9.3f %12.0f %8.2f\n' "$sub" "$t" \
      "$o" "$(echo "$n / $o" | bc -l)" "$(echo "$old1 / $o" | bc -l)" \
      "$w" "$(echo "$n / $w" | bc -l)" "$(echo "$new1 / $w" | bc -l)"
  done
done
