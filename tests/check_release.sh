#!/usr/bin/env bash
# make installer: the release holds the maker's files and is signed when asked, with
# the SHA-256 of everything printed; a missing payload folder, program file,
# certificate or key is named and leaves build/release as it was.
set -uo pipefail
root=$1 build=$2 payloads=$3
work=$build/release-check
rm -rf "$work" && mkdir -p "$work/build/release" "$work/partial"
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
release=$work/build/release/KolvaraSetup.exe
echo "an earlier release" >"$release"
cp "$payloads"/kolvara.exe "$payloads"/refresher.exe "$payloads"/unsetup.exe "$work/partial/"
# A program file that is none: an empty one, and a text under a program's name.
mkdir -p "$work/empty" "$work/text"
cp "$payloads"/*.exe "$work/empty/" && : >"$work/empty/unsetup.exe"
cp "$payloads"/*.exe "$work/text/" && echo "no es un programa" >"$work/text/hushbox.exe"

printf 'otra contraseña\n' >"$work/pass"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kolvara release check" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout "file:$work/pass" 2>/dev/null

# Each case: what it sets, and what its message must name.
cases=(
  "PAYLOAD_DIR=|PAYLOAD_DIR"
  "PAYLOAD_DIR=$work/absent|$work/absent"
  "PAYLOAD_DIR=$work/partial|$work/partial/hushbox.exe"
  "PAYLOAD_DIR=$work/empty|the program file '$work/empty/unsetup.exe' is empty"
  "PAYLOAD_DIR=$work/text|the program file '$work/text/hushbox.exe' is not a Windows program"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/absent.pem SIGN_KEY=$work/key.pem|$work/absent.pem"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/absent-key.pem|$work/absent-key.pem"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem SIGN_PASS_FILE=$work/absent-pass|$work/absent-pass"
  "PAYLOAD_DIR=$payloads SIGN_KEY=$work/key.pem|SIGN_CERT"
)
for case in "${cases[@]}"; do
  settings=${case%%|*} named=${case#*|}
  message=$(env -u SIGN_CERT -u SIGN_KEY -u SIGN_PASS_FILE BUILD="$work/build" $settings \
    "$root/tools/release.sh" 2>&1)
  status=$?
  check "[$settings] fails" test "$status" != 0
  check "[$settings] names $named" grep -qF -- "$named" <<<"$message"
  check "[$settings] leaves build/release as it was" \
    bash -c '[ "$(ls "$1")" = KolvaraSetup.exe ] && [ "$(cat "$1/KolvaraSetup.exe")" = "an earlier release" ]' \
    _ "$work/build/release"
done

# A signed release of the given files.
output=$(env BUILD="$work/build" PAYLOAD_DIR="$payloads" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" \
  SIGN_PASS_FILE="$work/pass" "$root/tools/release.sh" 2>&1)
check "the release is made" test $? = 0
check "it says the release is signed" grep -qF "build/release/KolvaraSetup.exe (signed)" <<<"$output"
check "the password shows nowhere" bash -c '! grep -q "contraseña" <<<"$1"' _ "$output"
check "the installer's SHA-256 is printed" grep -qF "$(cd "$work/build/release" && sha256sum KolvaraSetup.exe)" <<<"$output"
for name in kolvara refresher unsetup hushbox; do
  check "the SHA-256 of $name.exe is printed" grep -qF "$(cd "$payloads" && sha256sum "$name.exe")" <<<"$output"
done
osslsigncode verify -CAfile "$work/cert.pem" -in "$release" >"$work/verify.log" 2>&1
check "osslsigncode verifies the release" grep -q "Signature verification: ok" "$work/verify.log"
check "the release carries the program files unaltered" /usr/bin/python3 "$root/tests/check_executable.py" \
  "$release" "$root/installer/KolvaraSetup.manifest" "$work/build/release-tree/generated/payloads.rc" \
  Executable.test_payloads_are_the_program_files_unaltered
check "no staging folder is left" bash -c '! ls -d "$1"/.release.* 2>/dev/null' _ "$work/build"

[ "$failures" = 0 ] && echo "release: all checks passed" || { echo "release: $failures checks failed"; exit 1; }
