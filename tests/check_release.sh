#!/usr/bin/env bash
# make installer: the release holds the maker's files and is signed when asked, with
# the SHA-256 of everything in build/release/SHA256SUMS; a missing payload folder,
# program file, certificate, key or password is named, and a failed run leaves
# build/release empty. Paths with spaces work through make.
set -uo pipefail
root=$1 build=$2 payloads=$3
work=$build/release-check
rm -rf "$work" && mkdir -p "$work/build/release" "$work/partial"
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
release_folder=$work/build/release
release=$release_folder/KolvaraSetup.exe
earlier() { mkdir -p "$release_folder" && echo "an earlier release" >"$release"; }
empty() { [ -d "$release_folder" ] && [ -z "$(ls -A "$release_folder")" ]; }
# The program files of the table, by name; the first and the last play the faults.
mapfile -t files < <("$root/tools/program-files.sh" | cut -d' ' -f2)
first=${files[0]} last=${files[-1]}
for file in "${files[@]}"; do [ "$file" = "$last" ] || cp "$payloads/$file" "$work/partial/"; done
# A program file that is none: an empty one, a text under a program's name, and a real
# program cut inside its headers (no whole section table) or right after them.
mkdir -p "$work/empty" "$work/text" "$work/cut-224" "$work/cut-376"
cp "$payloads"/*.exe "$work/empty/" && : >"$work/empty/$first"
cp "$payloads"/*.exe "$work/text/" && echo "no es un programa" >"$work/text/$last"
for size in 224 376; do
  cp "$payloads"/*.exe "$work/cut-$size/" && head -c "$size" "$payloads/$first" >"$work/cut-$size/$first"
done

printf 'otra contraseña\n' >"$work/pass"
printf 'no es la contraseña\n' >"$work/wrong-pass"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kolvara release check" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout "file:$work/pass" 2>/dev/null
cp "$work/pass" "$work/bundle-pass"  # one file for both would give its second line to the bundle
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passin "file:$work/pass" \
  -passout "file:$work/bundle-pass" -out "$work/BUNDLE.P12" 2>/dev/null

# Each case: what it sets, and what its message must name.
cases=(
  "PAYLOAD_DIR=|PAYLOAD_DIR"
  "PAYLOAD_DIR=$work/absent|$work/absent"
  "PAYLOAD_DIR=$work/partial|$work/partial/$last"
  "PAYLOAD_DIR=$work/empty|the program file '$work/empty/$first' is empty"
  "PAYLOAD_DIR=$work/text|the program file '$work/text/$last' is not a Windows program"
  "PAYLOAD_DIR=$work/cut-224|make installer: the program file '$work/cut-224/$first' is cut short: its headers or section table end past the end of the file"
  "PAYLOAD_DIR=$work/cut-376|make installer: the program file '$work/cut-376/$first' is cut short: its headers or section table end past the end of the file"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/absent.pem SIGN_KEY=$work/key.pem|$work/absent.pem"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/absent-key.pem|$work/absent-key.pem"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem SIGN_PASS_FILE=$work/absent-pass|$work/absent-pass"
  "PAYLOAD_DIR=$payloads SIGN_KEY=$work/key.pem|SIGN_CERT"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem SIGN_PASS_FILE=$work/wrong-pass|sign: the password in SIGN_PASS_FILE does not open the key '$work/key.pem'"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/BUNDLE.P12 SIGN_PASS_FILE=$work/wrong-pass|sign: the password in SIGN_PASS_FILE does not open '$work/BUNDLE.P12'"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem|sign: the key '$work/key.pem' is encrypted: set SIGN_PASS_FILE to a file holding its password"
  "PAYLOAD_DIR=$payloads SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem SIGN_PASS_FILE=$work/pass SIGN_TIMESTAMP_URL=http://127.0.0.1:9/|sign: the time-stamp server 'http://127.0.0.1:9/' could not be reached or refused; nothing was signed"
)
for case in "${cases[@]}"; do
  settings=${case%%|*} named=${case#*|}
  earlier
  message=$(env -u SIGN_CERT -u SIGN_KEY -u SIGN_PASS_FILE -u SIGN_TIMESTAMP_URL BUILD="$work/build" $settings \
    timeout 60 "$root/tools/release.sh" 2>&1 </dev/null)
  status=$?
  check "[$settings] fails" test "$status" != 0 -a "$status" != 124
  check "[$settings] names $named" grep -qF -- "$named" <<<"$message"
  check "[$settings] leaves build/release empty" empty
done
# A terminal must not make the encrypted key wait for a pass phrase either.
earlier
message=$(env -u SIGN_PASS_FILE BUILD="$work/build" PAYLOAD_DIR="$payloads" SIGN_CERT="$work/cert.pem" \
  SIGN_KEY="$work/key.pem" timeout 60 script -qec "'$root/tools/release.sh'" /dev/null 2>&1 </dev/null)
check "with a terminal, the key without a pass file fails at once" \
  grep -qF "sign: the key '$work/key.pem' is encrypted: set SIGN_PASS_FILE to a file holding its password" <<<"$message"
check "with a terminal, build/release is left empty" empty

# A signed release, from folders with spaces in their names, through make.
spaced="$work/con espacios/programas"
mkdir -p "$spaced" && cp "$payloads"/*.exe "$spaced/"
cp "$work/cert.pem" "$work/key.pem" "$work/pass" "$work/con espacios/"
earlier
output=$(cd "$root" && make --no-print-directory installer BUILD="$work/build" PAYLOAD_DIR="$spaced" \
  SIGN_CERT="$work/con espacios/cert.pem" SIGN_KEY="$work/con espacios/key.pem" \
  SIGN_PASS_FILE="$work/con espacios/pass" 2>&1 </dev/null)
check "the release is made from a folder with spaces, through make" test $? = 0
check "it says the release is signed" grep -qF "build/release/KolvaraSetup.exe (signed)" <<<"$output"
check "the password shows nowhere" bash -c '! grep -q "contraseña" <<<"$1"' _ "$output"
check "build/release holds the installer and its sums, nothing earlier" \
  test "$(ls "$release_folder" | tr '\n' ' ')" = "KolvaraSetup.exe SHA256SUMS "
check "SHA256SUMS is printed" grep -qF "$(cat "$release_folder/SHA256SUMS")" <<<"$output"
check "sha256sum -c checks every file of SHA256SUMS" bash -c 'cd "$1" && sha256sum -c SHA256SUMS' _ "$release_folder"
for file in "${files[@]}"; do
  check "SHA256SUMS names $file" grep -qF "$(sha256sum "$spaced/$file")" "$release_folder/SHA256SUMS"
done
osslsigncode verify -CAfile "$work/cert.pem" -in "$release" >"$work/verify.log" 2>&1
check "osslsigncode verifies the release" grep -q "Signature verification: ok" "$work/verify.log"
check "the signature carries the product's name" grep -qF "Text description: Kolvara" "$work/verify.log"
check "the signature carries the maker's page" grep -qF "URL description: https://www.zentrovia.com/" "$work/verify.log"
check "the release carries the program files unaltered" /usr/bin/python3 "$root/tests/check_executable.py" \
  "$release" "$root/installer/KolvaraSetup.manifest" "$work/build/release-tree/generated/payloads.rc" \
  Executable.test_payloads_are_the_program_files_unaltered
check "no staging folder is left" bash -c '! ls -d "$1"/.release.* 2>/dev/null' _ "$work/build"

# A PKCS#12 bundle named in capitals is read as one.
output=$(env BUILD="$work/build" PAYLOAD_DIR="$payloads" SIGN_CERT="$work/BUNDLE.P12" SIGN_PASS_FILE="$work/pass" \
  "$root/tools/release.sh" 2>&1 </dev/null)
check "a .P12 bundle signs the release" grep -qF "build/release/KolvaraSetup.exe (signed)" <<<"$output"
osslsigncode verify -CAfile "$work/cert.pem" -in "$release" >"$work/verify-p12.log" 2>&1
check "osslsigncode verifies the .P12 release" grep -q "Signature verification: ok" "$work/verify-p12.log"

[ "$failures" = 0 ] && echo "release: all checks passed" || { echo "release: $failures checks failed"; exit 1; }
