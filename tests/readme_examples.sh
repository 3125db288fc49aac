#!/usr/bin/env bash
# Runs every example of README.md and of the documents in docs/ written as
# "$ command" followed by its output, from the repository root as a reader
# would, and compares what the command prints with the lines the document
# shows.  The path of the kolve program in the examples (build/src/cli/kolve,
# the quick start's build) is replaced by the program of this build.
#   readme_examples.sh SOURCE_DIR KOLVE_PROGRAM
set -uo pipefail
root=$1
kolve=$2
cd "$root" || exit 1

status=0
doc=""
cmd=""
want=""
found=0
check() {
  [ -n "$cmd" ] || return 0
  found=$((found + 1))
  local got rc
  got=$(eval "${cmd//build\/src\/cli\/kolve/$kolve}")
  rc=$?
  if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "$doc: example failed (exit status $rc): $cmd"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
    status=1
  fi
  cmd=""
  want=""
}
# The examples of one document; prints how many it ran.
run_document() {
  doc=$1
  found=0
  local in_block=0 line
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
  done <"$doc"
  # A block left open at the end of the document still has its example.
  check
  if [ "$in_block" -eq 1 ]; then
    echo "$doc: a code block is not closed"
    status=1
  fi
}

run_document README.md
[ "$found" -gt 0 ] || { echo "README.md shows no \"\$ command\" example"; status=1; }
total=$found
for d in docs/*.md; do
  [ -e "$d" ] || continue
  run_document "$d"
  total=$((total + found))
done
# The reference of the program is where most examples live.
if [ -e docs/cli.md ] && ! grep -q '^\$ build/src/cli/kolve ' docs/cli.md; then
  echo "docs/cli.md shows no \"\$ build/src/cli/kolve\" example"
  status=1
fi
echo "$total examples run"
exit $status
