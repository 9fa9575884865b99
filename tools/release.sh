#!/usr/bin/env bash
# make installer PAYLOAD_DIR=/path: build/release/KolvaraSetup.exe with the maker's four
# program files inside, optionally signed (see tools/sign.sh), and build/release/SHA256SUMS
# with the SHA-256 of the installer and of each program file, each by its own file name,
# so that `sha256sum -c SHA256SUMS` checks out in any folder that holds them; also
# printed. The installer is built in a tree of its own each time, from copies of the
# program files taken as the run starts, and before it is published the program files
# are read back out of it and compared byte for byte with the folder's. build/release is
# emptied first and the tree removed at the end: after a failure nothing under build/
# is an installer a release could be taken from.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build}
log=$build/release.log
# The program files' resource and file names, from the one table of them.
mapfile -t resources < <("$here/program-files.sh" | cut -d' ' -f1)
mapfile -t names < <("$here/program-files.sh" | cut -d' ' -f2)
# What a 32-bit installer can sensibly carry of one program file: it maps them all into
# its 2 GB of address space at once, beside itself and the system's libraries.
limit_mib=256

fail() { echo "make installer: $*" >&2; exit 1; }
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
[ -n "${PAYLOAD_DIR:-}" ] || fail "PAYLOAD_DIR must name the folder with ${names[*]}"
# The build names the folder in CMake lists, resource scripts and shell words: a
# character any of them takes for its own cannot be carried.
for c in '"' "'" ';' '\' '$' '`'; do
  [[ $PAYLOAD_DIR != *"$c"* ]] || fail "the payload folder '$PAYLOAD_DIR' has a $c in its path, which the build cannot carry: move or rename it"
done
[[ $PAYLOAD_DIR != *$'\n'* && $PAYLOAD_DIR != *$'\r'* ]] || fail "the payload folder's path has a line break, which the build cannot carry"
[ -d "$PAYLOAD_DIR" ] || fail "the payload folder '$PAYLOAD_DIR' does not exist"
payloads=$(cd "$PAYLOAD_DIR" && pwd)
# Each program file by its name in the table, or, as Windows would take it, by the one
# file whose name differs from it only in letter case. Two of one name in any case are
# one file on Windows: which one is meant cannot be told.
files=()
for name in "${names[@]}"; do
  mapfile -t alike < <(find "$payloads" -maxdepth 1 -iname "$name" \( -type f -o -type l \) | LC_ALL=C sort)
  [ ${#alike[@]} -le 1 ] || fail "the payload folder '$payloads' has ${#alike[@]} files named $name in some letter case (${alike[*]##*/}): keep one"
  file=${alike[0]:-$payloads/$name}
  [ -f "$file" ] && [ -r "$file" ] || fail "the program file '$payloads/$name' is missing or cannot be read"
  size=$(stat -L -c %s "$file")
  [ "$size" -le $((limit_mib << 20)) ] ||
    fail "the program file '$file' is $size bytes, above the $((limit_mib << 20)) bytes ($limit_mib MiB) one program file may take in a 32-bit installer"
  files+=("$file")
done
# An empty or broken file would build a release that stops every install at it.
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

work=$(mktemp -d "$build/.release.XXXXXX")
trap 'rm -rf "$work"' EXIT
# What the build embeds, under the table's names: copies taken now, so that a file
# changed meanwhile cannot slip in unseen, and the one compared with the installer.
mkdir "$work/payloads"
for i in "${!names[@]}"; do cp "${files[$i]}" "$work/payloads/${names[$i]}"; done
built() {  # a step of the build, its output to the log; on failure what failed
  if ! "$@" >>"$log" 2>&1; then
    # Ninja names the step that failed, with its own words; the rest builds on beside it.
    what=$(awk '/^FAILED: /{found=1} found && !/^\[[0-9]+\/[0-9]+\] /' "$log" | head -n 20)
    echo "make installer: the build failed:" >&2
    sed 's/^/  /' <<<"${what:-$(tail -n 15 "$log")}" >&2
    fail "the whole log is $log"
  fi
}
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
