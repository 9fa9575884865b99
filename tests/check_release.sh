#!/usr/bin/env bash
# make installer: the release holds the maker's files and is signed when asked, with
# the SHA-256 of everything in build/release/SHA256SUMS, which checks out in any folder
# that holds the files; a missing payload folder, program file, certificate, key or
# password is named, and a failed run leaves build/release empty and no installer
# anywhere under build/. Paths with spaces work through make.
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
mapfile -t resources < <("$root/tools/program-files.sh" | cut -d' ' -f1)
installer_built=$build/KolvaraSetup.exe  # with the stand-ins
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

# A program file over the limit (sparse: it takes no room), one whose name differs only
# in case twice, and a payload path with a character the build cannot carry.
mkdir -p "$work/large" "$work/twice"
cp "$payloads"/*.exe "$work/large/" && truncate -s $(((256 << 20) + 1)) "$work/large/$last"
cp "$payloads"/*.exe "$work/twice/" && cp "$payloads/$first" "$work/twice/${first^^}"
cp "$work/twice/$first" "$work/twice/${first^}" && rm "$work/twice/$first"
for c in '"' "'" ';' '\'; do mkdir -p "$work/odd$c"; cp "$payloads"/*.exe "$work/odd$c/"; done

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
  "PAYLOAD_DIR=$work/large|make installer: the program file '$work/large/$last' is 268435457 bytes, above the 268435456 bytes (256 MiB) one program file may take in a 32-bit installer"
  "PAYLOAD_DIR=$work/twice|make installer: the payload folder '$work/twice' has 2 files named $first in some letter case (${first^^} ${first^}): keep one"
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
# Whole messages, one line each, and build/release left empty: the table's name beside
# the same name in other letter case (Windows could not even hold both), a certificate
# out of its dates, a key of another certificate.
refused() {  # refused DESCRIPTION MESSAGE SETTINGS...
  local what=$1 expected=$2; shift 2
  earlier
  local message
  message=$(env -u SIGN_CERT -u SIGN_KEY -u SIGN_PASS_FILE -u SIGN_TIMESTAMP_URL -u SIGN_TIMESTAMP_TIMEOUT \
    BUILD="$work/build" "$@" timeout 60 "$root/tools/release.sh" 2>&1 </dev/null)
  check "$what fails" test $? = 1
  check "$what is said in one line" test "$message" = "$expected"
  check "$what leaves build/release empty" empty
}
second=${files[1]}
mkdir -p "$work/exact-twice" && cp "$payloads"/*.exe "$work/exact-twice/" && cp "$payloads/$second" "$work/exact-twice/${second^}"
refused "$second beside ${second^}" \
  "make installer: the payload folder '$work/exact-twice' has 2 files named $second in some letter case (${second^} $second): keep one" \
  PAYLOAD_DIR="$work/exact-twice"
/usr/bin/python3 - "$work" <<'PY'
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID
work = sys.argv[1]
key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
open(f"{work}/dated-key.pem", "wb").write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                            serialization.NoEncryption()))
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Kolvara release check, dated")])
for kind, start, end in (("expired", datetime.datetime(2020, 1, 1), datetime.datetime(2020, 1, 2)),
                         ("future", datetime.datetime(2099, 1, 1), datetime.datetime(2099, 1, 2))):
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
            .sign(key, hashes.SHA256()))
    open(f"{work}/{kind}.pem", "wb").write(cert.public_bytes(serialization.Encoding.PEM))
PY
refused "an expired certificate" \
  "sign: the certificate '$work/expired.pem' is valid from Jan  1 00:00:00 2020 GMT to Jan  2 00:00:00 2020 GMT, not now: Windows rejects a signature made with it" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/expired.pem" SIGN_KEY="$work/dated-key.pem"
refused "a certificate not yet valid" \
  "sign: the certificate '$work/future.pem' is valid from Jan  1 00:00:00 2099 GMT to Jan  2 00:00:00 2099 GMT, not now: Windows rejects a signature made with it" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/future.pem" SIGN_KEY="$work/dated-key.pem"
refused "a key of another certificate" \
  "sign: the key '$work/dated-key.pem' does not belong to the certificate '$work/cert.pem'" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/dated-key.pem"
# A certificate Windows would not trust for code, a chain in the wrong order and a key
# beside a bundle: each said before the build, in one line.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Kolvara release check, server" \
  -addext "extendedKeyUsage=serverAuth" -keyout "$work/server-key.pem" -out "$work/server.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Kolvara release check, no signing" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=keyEncipherment" \
  -keyout "$work/enciphering-key.pem" -out "$work/enciphering.pem" 2>/dev/null
refused "a certificate for servers only" \
  "sign: the certificate '$work/server.pem' is not meant for signing code (its purposes: TLS Web Server Authentication): Windows would not trust the signature" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/server.pem" SIGN_KEY="$work/server-key.pem"
refused "a certificate whose key may not sign" \
  "sign: the certificate '$work/enciphering.pem' does not let its key sign (its key usage: Key Encipherment): Windows would not trust the signature" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/enciphering.pem" SIGN_KEY="$work/enciphering-key.pem"
cat "$work/server.pem" "$work/cert.pem" >"$work/chain-first.pem"
refused "a chain file with another certificate first" \
  "sign: the certificate file '$work/chain-first.pem' has the key's certificate in place 2: put it first, then the certificates of its chain" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/chain-first.pem" SIGN_KEY="$work/key.pem" SIGN_PASS_FILE="$work/pass"
refused "a key beside a bundle" \
  "sign: SIGN_KEY '$work/key.pem' is set, but the PKCS#12 bundle '$work/BUNDLE.P12' holds its own key: unset SIGN_KEY" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/BUNDLE.P12" SIGN_KEY="$work/key.pem" SIGN_PASS_FILE="$work/pass"
# A time-stamp server that takes the connection and never answers: the signing stops at
# its bound, with a line naming the server.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True: held.append(s.accept()[0])
' >"$work/silent-port" &
silent=$!
for _ in $(seq 50); do [ -s "$work/silent-port" ] && break; sleep 0.1; done
silent_url="http://127.0.0.1:$(cat "$work/silent-port")/"
refused "a time-stamp server that never answers" \
  "sign: the time-stamp server '$silent_url' did not answer within 3 s (SIGN_TIMESTAMP_TIMEOUT); nothing was signed" \
  PAYLOAD_DIR="$payloads" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" SIGN_PASS_FILE="$work/pass" \
  SIGN_TIMESTAMP_URL="$silent_url" SIGN_TIMESTAMP_TIMEOUT=3
kill "$silent" 2>/dev/null
check "after a silent time-stamp server no installer is left under build/" \
  test -z "$(find "$work/build" -iname '*.exe' -print -quit)"

# The folder's rules hold as it resolves: a link to a folder with a case pair is
# refused as the folder itself is, under the name it was given.
ln -s "$work/twice" "$work/twice-link"
refused "a link to a folder with a case pair" \
  "make installer: the payload folder '$work/twice-link' has 2 files named $first in some letter case (${first^^} ${first^}): keep one" \
  PAYLOAD_DIR="$work/twice-link"

# The maker's files copied into build/release to check the sums there: refused, and kept.
earlier
mkdir -p "$release_folder/programas" && cp "$payloads"/*.exe "$release_folder/programas/"
message=$(env -u SIGN_CERT BUILD="$work/build" PAYLOAD_DIR="$release_folder/programas" timeout 60 \
  "$root/tools/release.sh" 2>&1 </dev/null)
check "a payload folder inside build/release fails" test $? = 1
check "a payload folder inside build/release is said in one line" test "$message" = \
  "make installer: the payload folder '$release_folder/programas' is inside build/release, which every release empties as it starts: keep the maker's files in a folder of their own"
check "a payload folder inside build/release keeps its files" \
  test "$(ls "$release_folder/programas" | wc -l)" = "${#files[@]}"
rm -rf "$release_folder/programas"

# A character the build cannot carry is named, as the path is given (through the
# environment, where a space-separated list of settings cannot hold them).
for c in '"' "'" ';' '\'; do
  earlier
  message=$(env -u SIGN_CERT BUILD="$work/build" PAYLOAD_DIR="$work/odd$c" timeout 60 "$root/tools/release.sh" 2>&1 </dev/null)
  check "a payload path with $c fails" test $? = 1
  check "a payload path with $c is named in one line" test "$message" = \
    "make installer: the payload folder '$work/odd$c' has a $c in its path, which the build cannot carry: move or rename it"
  check "a payload path with $c leaves build/release empty" empty
done
# Through make too: its recipe quotes nothing of the path, and make expands nothing of
# it (a $ would otherwise be taken for a variable, and $(shell ...) run).
earlier
message=$(cd "$root" && make --no-print-directory installer BUILD="$work/build" PAYLOAD_DIR="$work/odd'" 2>&1 </dev/null)
check "through make, a path with ' is named" grep -qF "the payload folder '$work/odd'' has a ' in its path" <<<"$message"
mkdir -p "$work/dollar\$HOME" "$work/dollarOME" && cp "$payloads"/*.exe "$work/dollarOME/"
for odd in "$work/dollar\$HOME" "$work/shell\$(shell touch $work/ran)"; do
  earlier
  message=$(cd "$root" && make --no-print-directory installer BUILD="$work/build" PAYLOAD_DIR="$odd" 2>&1 </dev/null)
  check "through make, the path $odd is refused" test $? != 0
  # Besides make's own "make: *** ... Error 1".
  check "through make, the path $odd is named as written, in one line" test "$(grep -v -E '^make(\[[0-9]+\])?: \*\*\* ' <<<"$message")" = \
    "make installer: the payload folder '$odd' has a \$ in its path, which the build cannot carry: move or rename it"
  check "through make, $odd leaves build/release empty" empty
done
check "through make, nothing in the path ran" test ! -e "$work/ran"
# make build takes no payload folder: one way to embed the maker's files, with its checks.
message=$(cd "$root" && make --no-print-directory build BUILD="$work/build" PAYLOAD_DIR="$payloads" 2>&1 </dev/null)
check "make build with PAYLOAD_DIR is refused" test $? != 0
check "make build with PAYLOAD_DIR points to make installer" test "$(grep -v -E '^make(\[[0-9]+\])?: \*\*\* ' <<<"$message")" = \
  "make: PAYLOAD_DIR is for make installer, which builds a release with the maker's program files and checks them; make build embeds the stand-ins"

# A failed build says what failed, in its own words, and where its whole log is; and
# leaves no installer anywhere under build/.
mkdir -p "$work/fake-tools"
real_windres=$(command -v i686-w64-mingw32-windres)
cat >"$work/fake-tools/i686-w64-mingw32-windres" <<FAKE
#!/bin/sh
case "\$*" in *payloads.rc*) echo "windres: kolvara-check: the resource compiler was made to fail" >&2; exit 1 ;; esac
exec "$real_windres" "\$@"
FAKE
chmod +x "$work/fake-tools/i686-w64-mingw32-windres"
earlier
message=$(env -u SIGN_CERT PATH="$work/fake-tools:$PATH" BUILD="$work/build" PAYLOAD_DIR="$payloads" \
  timeout 300 "$root/tools/release.sh" 2>&1 </dev/null)
check "a failed build fails the release" test $? = 1
check "a failed build shows the build's own error" \
  grep -qF "windres: kolvara-check: the resource compiler was made to fail" <<<"$message"
check "a failed build says where its whole log is" grep -qF "make installer: the whole log is $work/build/release.log" <<<"$message"
check "the log holds the build's error" grep -qF "the resource compiler was made to fail" "$work/build/release.log"
check "after a failed build build/release is empty" empty
check "after a failed build no installer is left under build/" \
  test -z "$(find "$work/build" -iname '*.exe' -print -quit)"

# The read-back, in a release: the folder's file changes while the build embeds the copy
# taken before it (a program file's resource is compiled then). The release is refused.
mkdir -p "$work/tamper-tools" "$work/tamper" && cp "$payloads"/*.exe "$work/tamper/"
cat >"$work/tamper-tools/i686-w64-mingw32-windres" <<FAKE
#!/bin/sh
case "\$*" in *payloads.rc*) printf 'otro' >>"$work/tamper/$first" ;; esac
exec "$real_windres" "\$@"
FAKE
chmod +x "$work/tamper-tools/i686-w64-mingw32-windres"
refused "a folder whose file changed during the build" \
  "make installer: the installer carries a ${resources[0]} that differs from '$work/tamper/$first'; nothing was published" \
  PATH="$work/tamper-tools:$PATH" PAYLOAD_DIR="$work/tamper"
check "a refused read-back leaves no installer under build/" \
  test -z "$(find "$work/build" -iname '*.exe' -print -quit)"

# A release killed once its installer is built (here while it signs) leaves its tree;
# the next run removes it, also one that is then refused.
mkdir -p "$work/stuck-tools"
cat >"$work/stuck-tools/osslsigncode" <<FAKE
#!/bin/sh
touch "$work/stuck-signing"
exec sleep 600
FAKE
chmod +x "$work/stuck-tools/osslsigncode"
rm -f "$work/stuck-signing"
setsid env -u SIGN_TIMESTAMP_URL PATH="$work/stuck-tools:$PATH" BUILD="$work/build" PAYLOAD_DIR="$payloads" \
  SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" SIGN_PASS_FILE="$work/pass" \
  "$root/tools/release.sh" >/dev/null 2>&1 </dev/null &
stuck=$!
for _ in $(seq 1200); do [ -e "$work/stuck-signing" ] && break; sleep 0.1; done
kill -9 -- "-$stuck" 2>/dev/null
wait "$stuck" 2>/dev/null
check "a killed release leaves an installer in its tree" \
  test -n "$(find "$work/build" -path '*/.release.*' -iname '*.exe' -print -quit)"
refused "the run after a killed one" "make installer: the payload folder '$work/absent' does not exist or is no folder" \
  PAYLOAD_DIR="$work/absent"
check "the run after a killed one removes its tree" bash -c '! ls -d "$1"/.release.* 2>/dev/null' _ "$work/build"

# The read-back: an installer whose program file is not the folder's is refused, by name.
wrong=$(/usr/bin/python3 "$root/tools/check_release_payloads.py" "$installer_built" "${resources[0]}=$payloads/$last" 2>&1)
check "a program file that differs from what was embedded fails the check" test $? = 1
check "the check names the file that differs" test "$wrong" = \
  "the installer carries a ${resources[0]} that differs from '$payloads/$last'; nothing was published"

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
check "the signed release can be run" test -x "$release"
check "the password shows nowhere" bash -c '! grep -q "contraseña" <<<"$1"' _ "$output"
check "build/release holds the installer and its sums, nothing earlier" \
  test "$(ls "$release_folder" | tr '\n' ' ')" = "KolvaraSetup.exe SHA256SUMS "
check "SHA256SUMS is printed" grep -qF "$(cat "$release_folder/SHA256SUMS")" <<<"$output"
# In another folder that holds the release and the program files, as a user gets them.
elsewhere=$work/elsewhere
rm -rf "$elsewhere" && mkdir -p "$elsewhere" && cp "$release_folder"/* "$spaced"/*.exe "$elsewhere/"
check "sha256sum -c checks every file of SHA256SUMS in another folder" \
  bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' _ "$elsewhere"
check "SHA256SUMS names each file by its name alone" bash -c '! grep -q / "$1"' _ "$release_folder/SHA256SUMS"
for file in "${files[@]}"; do
  check "SHA256SUMS names $file" grep -qxF "$(cd "$spaced" && sha256sum "$file")" "$release_folder/SHA256SUMS"
done
osslsigncode verify -CAfile "$work/cert.pem" -in "$release" >"$work/verify.log" 2>&1
check "osslsigncode verifies the release" grep -q "Signature verification: ok" "$work/verify.log"
check "the signature carries the product's name" grep -qF "Text description: Kolvara" "$work/verify.log"
check "the signature carries the maker's page" grep -qF "URL description: https://www.zentrovia.com/" "$work/verify.log"
pairs=()
for i in "${!files[@]}"; do pairs+=("${resources[$i]}=$spaced/${files[$i]}"); done
check "the release carries the program files unaltered" \
  /usr/bin/python3 "$root/tools/check_release_payloads.py" "$release" "${pairs[@]}"
check "no staging folder is left" bash -c '! ls -d "$1"/.release.* 2>/dev/null' _ "$work/build"

# A PKCS#12 bundle named in capitals is read as one.
output=$(env BUILD="$work/build" PAYLOAD_DIR="$payloads" SIGN_CERT="$work/BUNDLE.P12" SIGN_PASS_FILE="$work/pass" \
  "$root/tools/release.sh" 2>&1 </dev/null)
check "a .P12 bundle signs the release" grep -qF "build/release/KolvaraSetup.exe (signed)" <<<"$output"
osslsigncode verify -CAfile "$work/cert.pem" -in "$release" >"$work/verify-p12.log" 2>&1
check "osslsigncode verifies the .P12 release" grep -q "Signature verification: ok" "$work/verify-p12.log"

# Programs built here, not the stand-ins, one of them under a name in other letter case
# as Windows would take it: the release carries their bytes, also after a file is
# replaced by other bytes with an older time stamp (as unzip, cp -p and rsync -a leave).
built=$work/built
mkdir -p "$built"
for i in "${!files[@]}"; do
  i686-w64-mingw32-gcc -Os -s -mwindows -o "$built/${files[$i]}" "$root/samples/sample_program.c" \
    "-DSAMPLE_NAME=L\"${files[$i]}\"" "-DSAMPLE_TITLE=L\"Programa de la prueba $i\""
done
mv "$built/$first" "$built/${first^}"
release_of() {  # release_of FOLDER: make installer from it, quietly; its status
  env -u SIGN_CERT -u SIGN_KEY -u SIGN_PASS_FILE BUILD="$work/build" PAYLOAD_DIR="$1" \
    "$root/tools/release.sh" >"$work/built.log" 2>&1 </dev/null
}
carries() {  # carries FOLDER: the release holds that folder's program files
  local pairs=() i
  for i in "${!files[@]}"; do
    local file=$1/${files[$i]}
    [ -e "$file" ] || file=$1/${files[$i]^}
    pairs+=("${resources[$i]}=$file")
  done
  /usr/bin/python3 "$root/tools/check_release_payloads.py" "$release" "${pairs[@]}"
}
release_of "$built"
check "a release is made from programs built for the test" test $? = 0
check "it carries their bytes, ${first^} for $first" carries "$built"
check "SHA256SUMS names ${first^} as the folder does" grep -q " ${first^}\$" "$release_folder/SHA256SUMS"
rm -rf "$elsewhere" && mkdir -p "$elsewhere" && cp "$release_folder"/* "$built"/*.exe "$elsewhere/"
check "their SHA256SUMS checks out in another folder" bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' _ "$elsewhere"
cp "$built/${files[1]}" "$work/replacement" && cp "$built/${files[2]}" "$built/${files[1]}"
touch -d '2000-01-01' "$built/${files[1]}"
release_of "$built"
check "a release after a file was replaced by older-stamped bytes succeeds" test $? = 0
check "it carries the new bytes" carries "$built"

# make check-reproducible keeps the same folder rules and says why it stops: a missing
# folder, a character the build cannot carry and a failed build in their own words; a
# folder that make installer takes (${first^} for $first) it takes too, and it leaves
# nothing under build/ that reads like a release.
reproducible() {  # reproducible SETTINGS...: its messages; its status in status
  message=$(env BUILD="$work/build" "$@" timeout 300 "$root/tools/check-reproducible.sh" 2>&1 </dev/null)
  status=$?
}
reproducible PAYLOAD_DIR="$work/absent"
check "check-reproducible: a missing folder is said in one line" test "$status:$message" = \
  "1:make check-reproducible: the payload folder '$work/absent' does not exist or is no folder"
reproducible PAYLOAD_DIR="$work/odd;"
check "check-reproducible: a ; is said as make installer says it" test "$status:$message" = \
  "1:make check-reproducible: the payload folder '$work/odd;' has a ; in its path, which the build cannot carry: move or rename it"
reproducible PAYLOAD_DIR="$work/dollar\$HOME"
check "check-reproducible: a \$ is refused" test "$status:$message" = \
  "1:make check-reproducible: the payload folder '$work/dollar\$HOME' has a \$ in its path, which the build cannot carry: move or rename it"
reproducible PATH="$work/fake-tools:$PATH" PAYLOAD_DIR="$payloads"
check "check-reproducible: a failed build fails" test "$status" = 1
check "check-reproducible: a failed build shows the build's own error" \
  grep -qF "windres: kolvara-check: the resource compiler was made to fail" <<<"$message"
check "check-reproducible: a failed build says where its log is" \
  grep -qF "make check-reproducible: the whole log is $work/build/reproducible.log" <<<"$message"
reproducible PAYLOAD_DIR="$built"
check "check-reproducible takes ${first^} for $first" test "$status" = 0
check "check-reproducible says the builds are identical" \
  grep -qF "check-reproducible: the two builds are byte-identical" <<<"$message"
check "check-reproducible leaves no installer under build/ but the release's" \
  test -z "$(find "$work/build" -path "$release_folder" -prune -o -iname '*.exe' -print -quit)"

# Only the failures' trees stay for a look: nothing here reads like a release once it passed.
[ "$failures" = 0 ] && rm -rf "$work" && echo "release: all checks passed" || { echo "release: $failures checks failed"; exit 1; }
