#!/usr/bin/env bash
# make installer PAYLOAD_DIR=/path: build/release/KolvaraSetup.exe with the maker's four
# program files inside, optionally signed (see tools/sign.sh), and build/release/SHA256SUMS
# with the SHA-256 of the installer and of each embedded file (sha256sum -c reads it),
# also printed. build/release is emptied first: after a failure it holds nothing, never
# an earlier release that could be shipped by mistake.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build}
# The program files' names, from the one table of them.
mapfile -t names < <("$here/program-files.sh" | cut -d' ' -f2)

fail() { echo "make installer: $*" >&2; exit 1; }
rm -rf "$build/release"
mkdir -p "$build/release"
[ -n "${PAYLOAD_DIR:-}" ] || fail "PAYLOAD_DIR must name the folder with ${names[*]}"
[ -d "$PAYLOAD_DIR" ] || fail "the payload folder '$PAYLOAD_DIR' does not exist"
payloads=$(cd "$PAYLOAD_DIR" && pwd)
for name in "${names[@]}"; do
  [ -f "$payloads/$name" ] && [ -r "$payloads/$name" ] \
    || fail "the program file '$payloads/$name' is missing or cannot be read"
done
# An empty or broken file would build a release that stops every install at it.
files=()
for name in "${names[@]}"; do files+=("$payloads/$name"); done
wrong=$(/usr/bin/python3 "$here/check_program_file.py" "${files[@]}" 2>&1) || fail "$wrong"
# A key or password without a certificate would give an unsigned release silently.
if [ -z "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}${SIGN_PASS_FILE:-}" ]; then
  fail "SIGN_KEY or SIGN_PASS_FILE is set but SIGN_CERT is not: no certificate to sign with"
fi
if [ -n "${SIGN_CERT:-}" ]; then
  for v in SIGN_CERT SIGN_KEY SIGN_PASS_FILE; do
    f=${!v:-}
    [ -z "$f" ] || { [ -f "$f" ] && [ -r "$f" ]; } || fail "$v '$f' is missing or cannot be read"
  done
fi

tree=$build/release-tree
cmake -S "$root" --preset default -B "$tree" -DPAYLOAD_DIR="$payloads" >/dev/null
cmake --build "$tree" --target KolvaraSetup >/dev/null
staging=$(mktemp -d "$build/.release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp "$tree/KolvaraSetup.exe" "$staging/KolvaraSetup.exe"
if [ -n "${SIGN_CERT:-}" ]; then
  "$here/sign.sh" "$tree/KolvaraSetup.exe" "$staging/KolvaraSetup.exe"
  signed=" (signed)"
fi
# The installer by its name beside the list, each embedded file by its full path.
(cd "$staging" && sha256sum KolvaraSetup.exe && sha256sum "${files[@]}") >"$staging/SHA256SUMS"
mv "$staging/SHA256SUMS" "$build/release/SHA256SUMS"
mv "$staging/KolvaraSetup.exe" "$build/release/KolvaraSetup.exe"
echo "build/release/KolvaraSetup.exe${signed:-}"
cat "$build/release/SHA256SUMS"
