#!/usr/bin/env bash
# wine-suite.sh SUITE TEMPLATE [--links] [--small-disk] -- COMMAND...
# Runs one test suite in a Wine prefix of its own (SUITE/prefix, a cheap copy of the
# TEMPLATE prefix), with its own persistent wineserver and its own X display, so that
# suites run side by side without sharing anything. A COMMAND that is a Windows
# program runs under Wine. When the suite passes, its folder is removed.
#   --links       the Unix links of tools/make-links.sh at C:\kolvara-links
#   --small-disk  a 1 MiB disk at C:\kolvara-small-disk, where the machine allows mounting
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${KOLVARA_SUITE_DISPLAY:-}" != 1 ]; then
  KOLVARA_SUITE_DISPLAY=1 exec "$here/with-display.sh" "$0" "$@"
fi

suite=$1 template=$2
shift 2
links='' small_disk=''
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --links) links=1 ;;
    --small-disk) small_disk=1 ;;
    *) echo "wine-suite: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
shift

source "$here/wine-env.sh" "$suite"
suite=$kolvara_wine_root
wine_prefix_from_template "$template"

unmount_all() {  # whatever a test or this script mounted inside the suite, deepest first
  awk -v root="$suite/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r | while read -r mounted; do
    umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  done
}
finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  unmount_all
}
trap finish EXIT

wineserver -p </dev/null >/dev/null 2>&1  # a daemon must not hold a caller's pipe
[ -n "$links" ] && "$here/make-links.sh" "$WINEPREFIX/drive_c/kolvara-links"
[ -n "$small_disk" ] && "$here/small-disk.sh" mount "$WINEPREFIX/drive_c/kolvara-small-disk"

case $1 in
  *.exe)
    # Wine's own services outlive the program and keep its output open; through a
    # file, the caller sees the end of the output when the program ends.
    output=$(mktemp)
    wine "$@" >"$output" 2>&1
    status=$?
    cat "$output"
    rm -f "$output"
    ;;
  *)
    "$@"
    status=$?
    ;;
esac

finish
trap - EXIT
[ "$status" = 0 ] && rm -rf "$suite"
exit "$status"
