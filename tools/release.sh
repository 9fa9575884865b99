#!/usr/bin/env bash
# make installer PAYLOAD_DIR=/path: build/release/KolvaraSetup.exe with the maker's four
# program files inside, optionally signed (see tools/sign.sh), and build/release/SHA256SUMS
# with the SHA-256 of the installer and of each program file, each by its own file name,
# so that `sha256sum -c SHA256SUMS` checks out in any folder that holds them; also
# printed. The installer is built in a tree of its own each time, from copies of the
# program files taken as the run starts, and before it is published the program files
# are read back out of it and compared byte for byte with the folder's. build/release is
# emptied first and the tree removed at the end: after a failure nothing under build/
# is an installer a release could be taken from. What a killed run left in its tree
# (build/.release.*) the next run of make installer or make check-reproducible removes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build}
log=$build/release.log
who="make installer"
. "$here/release-lib.sh"
# The program files' resource and file names, from the one table of them.
mapfile -t resources < <("$here/program-files.sh" | cut -d' ' -f1)
mapfile -t names < <("$here/program-files.sh" | cut -d' ' -f2)

# The maker's files copied into the release folder (to check the sums there) are not
# the place to take the next release from: emptying it would delete them first.
if [ -n "${PAYLOAD_DIR:-}" ] && [ -d "$PAYLOAD_DIR" ] && [ -d "$build/release" ]; then
  case "$(cd "$PAYLOAD_DIR" && pwd -P)/" in
    "$(cd "$build/release" && pwd -P)/"*)
      fail "the payload folder '$PAYLOAD_DIR' is inside build/release, which every release empties as it starts: keep the maker's files in a folder of their own" ;;
  esac
fi
rm -rf "$build/release"
mkdir -p "$build/release"
rm -f "$log"
# A key or password without a certificate would give an unsigned release silently.
check_signing_settings() {
  if [ -z "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}${SIGN_PASS_FILE:-}" ]; then
    fail "SIGN_KEY or SIGN_PASS_FILE is set but SIGN_CERT is not: no certificate to sign with"
  fi
  if [ -n "${SIGN_CERT:-}" ]; then
    local v f
    for v in SIGN_CERT SIGN_KEY SIGN_PASS_FILE; do
      f=${!v:-}
      [ -z "$f" ] || { [ -f "$f" ] && [ -r "$f" ]; } || fail "$v '$f' is missing or cannot be read"
    done
  fi
}

work_folder release
trap 'rm -rf "$work"' EXIT
payload_folder "$work/payloads"
check_signing_settings
# Whatever signing would refuse is said before the build, not after it.
[ -z "${SIGN_CERT:-}" ] || "$here/sign.sh" --check
built cmake -S "$root" --preset default -B "$work/tree" -DPAYLOAD_DIR="$work/payloads"
built cmake --build "$work/tree" --target KolvaraSetup
installer=$work/KolvaraSetup.exe
cp "$work/tree/KolvaraSetup.exe" "$installer"
if [ -n "${SIGN_CERT:-}" ]; then
  "$here/sign.sh" "$work/tree/KolvaraSetup.exe" "$installer"
  chmod --reference="$work/tree/KolvaraSetup.exe" "$installer"  # the signer writes a new file
  signed=" (signed)"
fi
rm -rf "$work/tree"
# What the installer carries is what the folder holds, byte for byte.
pairs=()
for i in "${!names[@]}"; do pairs+=("${resources[$i]}=${files[$i]}"); done
wrong=$(/usr/bin/python3 "$here/check_release_payloads.py" "$installer" "${pairs[@]}" 2>&1) || fail "$wrong"
# Each file by its own name: the installer beside the list, the program files as the
# folder names them.
{
  (cd "$work" && sha256sum KolvaraSetup.exe)
  for file in "${files[@]}"; do (cd "$(dirname "$file")" && sha256sum "$(basename "$file")"); done
} >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$build/release/SHA256SUMS"
mv "$installer" "$build/release/KolvaraSetup.exe"
echo "build/release/KolvaraSetup.exe${signed:-}"
cat "$build/release/SHA256SUMS"
