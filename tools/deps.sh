#!/usr/bin/env bash
# Installs what building and testing the installer needs on Debian 12, as root.
# Idempotent and quick when everything is present: apt is asked only for what is missing.
set -euo pipefail

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  gcc g++ libc6-dev
  cmake make ninja-build
  wine wine32:i386 wine64
  xvfb xauth xdotool x11-utils imagemagick
  googletest
  python3 python3-pefile icoutils liblnk-utils
  fonts-dejavu-core fonts-wine locales procps
  nsis osslsigncode openssl python3-cryptography optipng
  clang-format
)

# The account the suites that need a read-only file to refuse run Wine as (root's writes
# all go through).
if [ "$(id -u)" -eq 0 ] && ! id kolvara-test >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin kolvara-test
fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ -z "${need_update:-}" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "make deps: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
