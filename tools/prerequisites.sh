#!/usr/bin/env bash
# Makes sure the Debian packages of the given groups of tools/packages.txt
# are installed:
#   tools/prerequisites.sh GROUP...      (e.g. build test)
# Run as root it installs what is missing (apt-get update first, no
# recommended packages, no questions).  Run as another user it names the
# missing packages and the command that installs them, and fails.  On a
# system without dpkg it cannot tell and says so; the configuration then
# reports what it does not find.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/packages.txt"
[ $# -gt 0 ] || { echo "usage: tools/prerequisites.sh GROUP..." >&2; exit 2; }

wanted=()
while read -r name group _; do
  case "$name" in ''|'#'*) continue ;; esac
  for g in "$@"; do
    [ "$group" = "$g" ] && wanted+=("$name")
  done
done <"$list"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "prerequisites: no dpkg on this system; not checked: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "prerequisites: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
  exit 0
fi

cat >&2 <<MSG
prerequisites: missing Debian packages: ${missing[*]}
Install them as root, then run this again:
  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}
(run as root, tools/test.sh and .ci/run install them themselves)
MSG
exit 1
