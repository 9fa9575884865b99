#!/usr/bin/env bash
# sign.sh IN OUT: Authenticode-signs IN with SHA-256 into OUT, with osslsigncode.
#   SIGN_CERT       certificate: PEM (with SIGN_KEY) or PKCS#12 (.p12/.pfx, SIGN_KEY optional)
#   SIGN_KEY        private key, PEM
#   SIGN_PASS_FILE  optional: a file holding the key's password. The password is never
#                   taken from the command line, printed or logged: osslsigncode reads
#                   the file itself.
#   SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server
# Writes nothing to OUT unless the signature was made.
set -euo pipefail
in=$1 out=$2

fail() { echo "sign: $*" >&2; exit 1; }
readable() { [ -f "$2" ] && [ -r "$2" ] || fail "$1 '$2' is missing or cannot be read"; }

[ -n "${SIGN_CERT:-}" ] || fail "SIGN_CERT is not set"
readable SIGN_CERT "$SIGN_CERT"
args=(sign -h sha256 -in "$in")
case "$SIGN_CERT" in
  *.p12|*.pfx) args+=(-pkcs12 "$SIGN_CERT") ;;
  *)
    [ -n "${SIGN_KEY:-}" ] || fail "SIGN_KEY is not set (a PEM certificate needs its key)"
    readable SIGN_KEY "$SIGN_KEY"
    args+=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
    ;;
esac
if [ -n "${SIGN_PASS_FILE:-}" ]; then
  readable SIGN_PASS_FILE "$SIGN_PASS_FILE"
  args+=(-readpass "$SIGN_PASS_FILE")
fi
[ -n "${SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$SIGN_TIMESTAMP_URL")

staging=$(mktemp "$(dirname "$out")/.signing.XXXXXX")
trap 'rm -f "$staging"' EXIT
rm -f "$staging"
# osslsigncode's own messages could echo what it was given; only its verdict is shown.
if ! osslsigncode "${args[@]}" -out "$staging" >/dev/null 2>"$staging.err"; then
  grep -v -i 'pass' "$staging.err" >&2 || true
  rm -f "$staging.err"
  fail "osslsigncode could not sign $in"
fi
rm -f "$staging.err"
mv "$staging" "$out"
