#!/usr/bin/env bash
# Runs every example of README.md written as "$ command" followed by its
# output, from the repository root as a reader would, and compares what the
# command prints with the lines the README shows.  The path of the kolve
# program in the examples (build/src/cli/kolve, the quick start's build) is
# replaced by the program of this build.
#   readme_examples.sh SOURCE_DIR KOLVE_PROGRAM
set -uo pipefail
root=$1
kolve=$2
cd "$root" || exit 1

status=0
found=0
in_block=0
cmd=""
want=""
check() {
  [ -n "$cmd" ] || return 0
  found=1
  local got rc
  got=$(eval "${cmd//build\/src\/cli\/kolve/$kolve}")
  rc=$?
  if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "README example failed (exit status $rc): $cmd"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
    status=1
  fi
  cmd=""
  want=""
}
while IFS= read -r line; do
  if [[ $line == '```'* ]]; then
    check
    in_block=$((1 - in_block))
    continue
  fi
  [ "$in_block" -eq 1 ] || continue
  if [[ $line == '$ '* ]]; then
    check
    cmd=${line:2}
  elif [ -n "$cmd" ]; then
    want+="${want:+$'\n'}$line"
  fi
done <README.md
[ "$found" -eq 1 ] || { echo "README.md shows no \"\$ command\" example"; exit 1; }
exit $status
