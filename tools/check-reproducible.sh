#!/usr/bin/env bash
# make check-reproducible: builds the installer twice, from two copies of the sources
# in different folders, each in a clean build tree, and compares the two executables.
# PAYLOAD_DIR, when set, is taken by the rules of make installer (tools/release-lib.sh)
# and embedded in both. Every step's output goes to build/reproducible.log; a step that
# fails is said in its own words. The two builds are removed at the end, whatever the
# outcome: only their sums are printed, and nothing under build/ reads like a release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build}
log=$build/reproducible.log
who="make check-reproducible"
. "$here/release-lib.sh"
rm -rf "$build/reproducible"  # where earlier versions of the check kept their builds
rm -f "$log"
work_folder reproducible
trap 'rm -rf "$work"' EXIT
payloads=
if [ -n "${PAYLOAD_DIR:-}" ]; then
  payload_folder "$work/payloads"
  payloads=$work/payloads
fi
for copy in first second-copy; do
  mkdir -p "$work/$copy/src"
  built bash -c 'cd "$1" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$2"' \
    _ "$root" "$work/$copy/src"
  built cmake -S "$work/$copy/src" --preset default -B "$work/$copy/build" -DPAYLOAD_DIR="$payloads"
  built cmake --build "$work/$copy/build" --target KolvaraSetup
done
a=$work/first/build/KolvaraSetup.exe b=$work/second-copy/build/KolvaraSetup.exe
echo "$(sha256sum <"$a" | cut -d' ' -f1)  first build"
echo "$(sha256sum <"$b" | cut -d' ' -f1)  second build, from another folder"
if cmp -s "$a" "$b"; then
  echo "check-reproducible: the two builds are byte-identical"
else
  echo "check-reproducible: the two builds differ" >&2
  cmp "$a" "$b" | head -3 | sed "s|$work/||g" >&2 || true
  exit 1
fi
