#!/usr/bin/env bash
# sign.sh IN OUT: Authenticode-signs IN with SHA-256 into OUT, with osslsigncode. The
# signature carries the product's name and the maker's page, which Windows shows in its
# consent prompt.
#   SIGN_CERT       certificate: PEM (with SIGN_KEY) or PKCS#12 (.p12/.pfx in any case,
#                   SIGN_KEY optional)
#   SIGN_KEY        private key, PEM
#   SIGN_PASS_FILE  a file holding the key's password, needed for an encrypted key or
#                   bundle (an unencrypted one signs without it). The password is never
#                   taken from the command line, printed or logged: the tools read the
#                   file themselves.
#   SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server
# Writes nothing to OUT unless the signature was made; never waits for a terminal.
set -euo pipefail
in=$1 out=$2
product_name="Kolvara"
maker_page="https://www.zentrovia.com/"

fail() { echo "sign: $*" >&2; exit 1; }
readable() { [ -f "$2" ] && [ -r "$2" ] || fail "$1 '$2' is missing or cannot be read"; }

[ -n "${SIGN_CERT:-}" ] || fail "SIGN_CERT is not set"
readable SIGN_CERT "$SIGN_CERT"
[ -z "${SIGN_PASS_FILE:-}" ] || readable SIGN_PASS_FILE "$SIGN_PASS_FILE"
# Without a pass file the key or bundle is taken as it is, unencrypted: the empty
# password, which is no secret.
if [ -n "${SIGN_PASS_FILE:-}" ]; then pass=(-passin "file:$SIGN_PASS_FILE"); else pass=(-passin pass:); fi
args=(sign -h sha256 -n "$product_name" -i "$maker_page" -in "$in")
cert_lower=${SIGN_CERT,,}
case "$cert_lower" in
  *.p12|*.pfx)
    # The bundle is opened first, so that a missing or wrong password is said plainly.
    if ! certificate=$(openssl pkcs12 -in "$SIGN_CERT" "${pass[@]}" -nokeys -clcerts </dev/null 2>/dev/null) &&
       ! certificate=$(openssl pkcs12 -legacy -in "$SIGN_CERT" "${pass[@]}" -nokeys -clcerts </dev/null 2>/dev/null); then
      [ -n "${SIGN_PASS_FILE:-}" ] || fail "the PKCS#12 bundle '$SIGN_CERT' needs a password: set SIGN_PASS_FILE"
      fail "the password in SIGN_PASS_FILE does not open '$SIGN_CERT'"
    fi
    args+=(-pkcs12 "$SIGN_CERT")
    ;;
  *)
    [ -n "${SIGN_KEY:-}" ] || fail "SIGN_KEY is not set (a PEM certificate needs its key)"
    readable SIGN_KEY "$SIGN_KEY"
    if grep -q 'ENCRYPTED' "$SIGN_KEY" && [ -z "${SIGN_PASS_FILE:-}" ]; then
      fail "the key '$SIGN_KEY' is encrypted: set SIGN_PASS_FILE to a file holding its password"
    fi
    openssl pkey -in "$SIGN_KEY" "${pass[@]}" -noout </dev/null >/dev/null 2>&1 ||
      fail "the password in SIGN_PASS_FILE does not open the key '$SIGN_KEY'"
    certificate=$(openssl x509 -in "$SIGN_CERT" </dev/null 2>/dev/null) ||
      fail "the certificate '$SIGN_CERT' is no PEM certificate"
    # Signed with another key, the signature would not verify against the certificate.
    [ "$(openssl x509 -noout -pubkey <<<"$certificate" 2>/dev/null)" = \
      "$(openssl pkey -in "$SIGN_KEY" "${pass[@]}" -pubout </dev/null 2>/dev/null)" ] ||
      fail "the key '$SIGN_KEY' does not belong to the certificate '$SIGN_CERT'"
    args+=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
    ;;
esac
# Windows rejects a signature whose certificate was not valid when it was made (and,
# without a time stamp, once it has expired): said now, with its dates.
from=$(openssl x509 -noout -startdate <<<"$certificate" | cut -d= -f2)
until=$(openssl x509 -noout -enddate <<<"$certificate" | cut -d= -f2)
if ! openssl x509 -noout -checkend 0 <<<"$certificate" >/dev/null || [ "$(date -d "$from" +%s)" -gt "$(date +%s)" ]; then
  fail "the certificate '$SIGN_CERT' is valid from $from to $until, not now: Windows rejects a signature made with it"
fi
[ -n "${SIGN_PASS_FILE:-}" ] && args+=(-readpass "$SIGN_PASS_FILE")

staging=$(mktemp "$(dirname "$out")/.signing.XXXXXX")
trap 'rm -f "$staging" "$staging.err"' EXIT
# osslsigncode's own messages could echo what it was given; only its verdict is shown.
sign() { rm -f "$staging"; osslsigncode "${args[@]}" "$@" -out "$staging" </dev/null >/dev/null 2>"$staging.err"; }
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  if ! sign -ts "$SIGN_TIMESTAMP_URL"; then
    # Signed without it, the fault is the server's: say so, and still write nothing.
    sign && fail "the time-stamp server '$SIGN_TIMESTAMP_URL' could not be reached or refused; nothing was signed"
    grep -v -i 'pass' "$staging.err" >&2 || true
    fail "osslsigncode could not sign $in"
  fi
elif ! sign; then
  grep -v -i 'pass' "$staging.err" >&2 || true
  fail "osslsigncode could not sign $in"
fi
mv "$staging" "$out"
