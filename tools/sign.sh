#!/usr/bin/env bash
# sign.sh IN OUT: Authenticode-signs IN with SHA-256 into OUT, with osslsigncode. The
# signature carries the product's name and the maker's page, which Windows shows in its
# consent prompt. sign.sh --check only checks the settings below, as signing would.
#   SIGN_CERT       certificate: PEM (with SIGN_KEY) or PKCS#12 (.p12/.pfx in any case,
#                   SIGN_KEY optional)
#   SIGN_KEY        private key, PEM
#   SIGN_PASS_FILE  a file holding the key's password, needed for an encrypted key or
#                   bundle (an unencrypted one signs without it). The password is never
#                   taken from the command line, printed or logged: the tools read the
#                   file themselves.
#   SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server
#   SIGN_TIMESTAMP_TIMEOUT  seconds the signing may take with the time-stamp server's
#                   answer (default 60); a server that takes longer stops the run
# Writes nothing to OUT unless the signature was made; never waits for a terminal. The
# certificate must be meant for signing code, as Windows requires of it.
set -euo pipefail
in=$1 out=${2:-}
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
    # A bundle holds its own key: another one given beside it would not be the one used.
    [ -z "${SIGN_KEY:-}" ] ||
      fail "SIGN_KEY '$SIGN_KEY' is set, but the PKCS#12 bundle '$SIGN_CERT' holds its own key: unset SIGN_KEY"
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
    # The signer's certificate comes first in the file, its chain after it: one of the
    # chain's that matches the key says the order is wrong, not the key.
    public=$(openssl pkey -in "$SIGN_KEY" "${pass[@]}" -pubout </dev/null 2>/dev/null)
    if [ "$(openssl x509 -noout -pubkey <<<"$certificate" 2>/dev/null)" != "$public" ]; then
      place=0
      while IFS= read -r -d '' one; do
        place=$((place + 1))
        [ "$place" -gt 1 ] && [ "$(openssl x509 -noout -pubkey <<<"$one" 2>/dev/null)" = "$public" ] &&
          fail "the certificate file '$SIGN_CERT' has the key's certificate in place $place: put it first, then the certificates of its chain"
      done < <(awk '/-----BEGIN CERTIFICATE-----/{c=""} {c=c $0 "\n"} /-----END CERTIFICATE-----/{printf "%s%c", c, 0}' "$SIGN_CERT")
      fail "the key '$SIGN_KEY' does not belong to the certificate '$SIGN_CERT'"
    fi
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
# Windows trusts a signature for code only from a certificate meant for it: where the
# certificate names its purposes, code signing (or any purpose) must be one, and where it
# names its key's uses, signing must be one.
purposes=$(openssl x509 -noout -ext extendedKeyUsage <<<"$certificate" 2>/dev/null | sed -n '2,$s/^ *//p' | paste -sd' ')
if [ -n "$purposes" ] && ! grep -qE 'Code Signing|Any Extended Key Usage' <<<"$purposes"; then
  fail "the certificate '$SIGN_CERT' is not meant for signing code (its purposes: $purposes): Windows would not trust the signature"
fi
uses=$(openssl x509 -noout -ext keyUsage <<<"$certificate" 2>/dev/null | sed -n '2,$s/^ *//p' | paste -sd' ')
if [ -n "$uses" ] && ! grep -q 'Digital Signature' <<<"$uses"; then
  fail "the certificate '$SIGN_CERT' does not let its key sign (its key usage: $uses): Windows would not trust the signature"
fi
[ -n "${SIGN_PASS_FILE:-}" ] && args+=(-readpass "$SIGN_PASS_FILE")
timestamp_timeout=${SIGN_TIMESTAMP_TIMEOUT:-60}
[[ $timestamp_timeout =~ ^[1-9][0-9]*$ ]] ||
  fail "SIGN_TIMESTAMP_TIMEOUT '$timestamp_timeout' is no whole number of seconds"
[ "$in" != --check ] || exit 0

staging=$(mktemp "$(dirname "$out")/.signing.XXXXXX")
trap 'rm -f "$staging" "$staging.err"' EXIT
# osslsigncode's own messages could echo what it was given; only its verdict is shown.
# Within a bound of that many seconds (0: none, as timeout takes it); cut_off says
# whether the bound ended it.
sign_within() {
  local seconds=$1 status=0; shift
  rm -f "$staging"
  timeout --kill-after=5 "$seconds" osslsigncode "${args[@]}" "$@" -out "$staging" </dev/null >/dev/null 2>"$staging.err" ||
    status=$?
  cut_off=false
  [ "$status" != 124 ] && [ "$status" != 137 ] || cut_off=true
  return "$status"
}
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  if ! sign_within "$timestamp_timeout" -ts "$SIGN_TIMESTAMP_URL"; then
    ! "$cut_off" ||
      fail "the time-stamp server '$SIGN_TIMESTAMP_URL' did not answer within $timestamp_timeout s (SIGN_TIMESTAMP_TIMEOUT); nothing was signed"
    # Signed without it, the fault is the server's: say so, and still write nothing.
    sign_within 0 && fail "the time-stamp server '$SIGN_TIMESTAMP_URL' could not be reached or refused; nothing was signed"
    grep -v -i 'pass' "$staging.err" >&2 || true
    fail "osslsigncode could not sign $in"
  fi
elif ! sign_within 0; then
  grep -v -i 'pass' "$staging.err" >&2 || true
  fail "osslsigncode could not sign $in"
fi
mv "$staging" "$out"
