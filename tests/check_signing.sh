#!/usr/bin/env bash
# Signs the built installer with a throw-away certificate, checks the signature, that
# the embedded program files are unchanged and that the signed installer still installs;
# and that a missing certificate or key is named and nothing is written.
set -uo pipefail
root=$1 build=$2 installer=$3 samples=$4
work=$build/signing
rm -rf "$work" && mkdir -p "$work"
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

printf 'contraseña de prueba\n' >"$work/pass"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kolvara test signing" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout "file:$work/pass" 2>/dev/null

export SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" SIGN_PASS_FILE="$work/pass"
"$root/tools/sign.sh" "$installer" "$work/KolvaraSetup.signed-by-the-tests.exe" >"$work/sign.log" 2>&1
check "the installer is signed" test -s "$work/KolvaraSetup.signed-by-the-tests.exe"
check "the password shows nowhere" bash -c "! grep -q 'contraseña' '$work/sign.log'"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/KolvaraSetup.signed-by-the-tests.exe" >"$work/verify.log" 2>&1
check "osslsigncode verifies the signature" grep -q "Signature verification: ok" "$work/verify.log"
check "the signature is SHA-256" grep -qi "sha256" "$work/verify.log"
check "the embedded program files are unchanged" /usr/bin/python3 "$root/tests/check_executable.py" \
  "$work/KolvaraSetup.signed-by-the-tests.exe" "$root/installer/KolvaraSetup.manifest" "$build/generated/payloads.rc" \
  Executable.test_payloads_are_the_program_files_unaltered

# The signed installer still installs.
drive_c=$WINEPREFIX/drive_c  # the suite's own prefix
rm -rf "$drive_c/Zentrovia"
"$build/wine-run.sh" "$work/KolvaraSetup.signed-by-the-tests.exe" -s >/dev/null 2>&1
status=$?
"$build/wine-run.sh" taskkill /f /im kolvara.exe >/dev/null 2>&1
check "the signed installer ends with exit code 0" test "$status" = 0
# Each program file of the table at its target, as Linux sees drive C:.
while read -r name file target; do
  unix=$drive_c/$(sed 's/^C:.//; s/\\/\//g' <<<"$target")
  check "$file is installed byte for byte" cmp -s "$samples/$file" "$unix"
done < <("$root/tools/program-files.sh")
rm -rf "$drive_c/Zentrovia"

# An unencrypted key, and a bundle without a password, sign without a pass file.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kolvara test signing, no password" -nodes \
  -keyout "$work/plain-key.pem" -out "$work/plain-cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/plain-key.pem" -in "$work/plain-cert.pem" -passout pass: \
  -out "$work/plain.pfx" 2>/dev/null
# A certificate that names its purposes signs where code signing is one of them.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kolvara test signing, for code" -nodes \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$work/code-key.pem" -out "$work/code-cert.pem" 2>/dev/null
for how in "SIGN_CERT=$work/plain-cert.pem SIGN_KEY=$work/plain-key.pem" "SIGN_CERT=$work/plain.pfx" \
  "SIGN_CERT=$work/code-cert.pem SIGN_KEY=$work/code-key.pem"; do
  out="$work/plain-$(basename "${how##*=}").exe"
  message=$(env -u SIGN_KEY -u SIGN_PASS_FILE $how "$root/tools/sign.sh" "$installer" "$out" 2>&1 </dev/null)
  check "[$how] signs without a pass file" test $? = 0 -a -s "$out" -a -z "$message"
  ca=${how#SIGN_CERT=}; ca=${ca%% *}; [ "${ca##*.}" != pfx ] || ca=$work/plain-cert.pem
  osslsigncode verify -CAfile "$ca" -in "$out" >"$work/verify-plain.log" 2>&1
  check "[$how] the signature verifies" grep -q "Signature verification: ok" "$work/verify-plain.log"
done

# What is missing is named, and nothing is written.
for missing in SIGN_CERT SIGN_KEY SIGN_PASS_FILE; do
  out="$work/unsigned-$missing.exe"
  message=$(env "$missing=$work/absent.pem" "$root/tools/sign.sh" "$installer" "$out" 2>&1)
  check "a missing $missing is named" bash -c "grep -q '$missing' <<<\"\$0\" && grep -q 'absent.pem' <<<\"\$0\"" "$message"
  check "nothing is written without $missing" test ! -e "$out"
done
# Only a failure's files stay for a look: a signed installer left here would read like a release.
[ "$failures" = 0 ] && rm -rf "$work" && echo "signing: all checks passed" || { echo "signing: $failures checks failed"; exit 1; }
