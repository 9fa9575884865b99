#!/usr/bin/env bash
# make check-reproducible: builds the installer twice, from two copies of the sources
# in different folders, each in a clean build tree, and compares the two executables.
# PAYLOAD_DIR, when set, is embedded in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BUILD:-$root/build}/reproducible
payloads=${PAYLOAD_DIR:+$(cd "$PAYLOAD_DIR" && pwd)}
rm -rf "$work"
mkdir -p "$work"
for copy in first second-copy; do
  mkdir -p "$work/$copy/src"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/$copy/src")
  cmake -S "$work/$copy/src" --preset default -B "$work/$copy/build" -DPAYLOAD_DIR="$payloads" >/dev/null
  cmake --build "$work/$copy/build" --target KolvaraSetup >/dev/null
done
sha256sum "$work/first/build/KolvaraSetup.exe" "$work/second-copy/build/KolvaraSetup.exe"
if cmp -s "$work/first/build/KolvaraSetup.exe" "$work/second-copy/build/KolvaraSetup.exe"; then
  echo "check-reproducible: the two builds are byte-identical"
else
  echo "check-reproducible: the two builds differ" >&2
  cmp "$work/first/build/KolvaraSetup.exe" "$work/second-copy/build/KolvaraSetup.exe" | head -3 >&2 || true
  exit 1
fi
