#!/usr/bin/env bash
# wine-suite.sh SUITE TEMPLATE [--links] [--small-disk] [--as-user] -- COMMAND...
# Runs one test suite in a Wine prefix of its own (SUITE/prefix, a cheap copy of the
# TEMPLATE prefix), with its own persistent wineserver and its own X display, so that
# suites run side by side without sharing anything. A COMMAND that is a Windows
# program runs under Wine. When the suite passes, its folder is removed.
#   --links       the Unix links of tools/make-links.sh at C:\kolvara-links
#   --small-disk  a 1 MiB disk at C:\kolvara-small-disk, where the machine allows mounting
#   --as-user     Wine and COMMAND run as the account kolvara-test (made by make deps)
#                 when this runs as root, for whom the kernel lets every write through:
#                 a read-only file or folder then refuses as it would on Windows
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${KOLVARA_SUITE_DISPLAY:-}" != 1 ]; then
  KOLVARA_SUITE_DISPLAY=1 exec "$here/with-display.sh" "$0" "$@"
fi

suite=$1 template=$2
shift 2
links='' small_disk='' user=''
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --links) links=1 ;;
    --small-disk) small_disk=1 ;;
    --as-user) [ "$(id -u)" = 0 ] && user=kolvara-test ;;
    *) echo "wine-suite: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
shift

source "$here/wine-env.sh" "$suite"
suite=$kolvara_wine_root
wine_prefix_from_template "$template"

# As the suite's account, with the environment as it stands.
as_user() {
  if [ -n "$user" ]; then setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; else "$@"; fi
}
if [ -n "$user" ]; then
  if ! id "$user" >/dev/null 2>&1; then
    echo "wine-suite: no account $user (make deps makes it)" >&2
    exit 1
  fi
  # The folders and the files copied for this prefix become the account's; the files
  # shared with the template by hard links stay root's, which Wine only reads. Where the
  # server keeps its files is each account's own: Wine writes that down anew.
  rm -f "$WINEPREFIX/wineserver"
  find "$suite" \( -type d -o -links 1 \) -exec chown -h "$user:" {} +
fi

unmount_all() {  # whatever a test or this script mounted inside the suite, deepest first
  awk -v root="$suite/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r | while read -r mounted; do
    umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  done
}
finish() {
  as_user wineserver -k 2>/dev/null || true
  as_user wineserver -w 2>/dev/null || true
  unmount_all
}
trap finish EXIT

as_user wineserver -p </dev/null >/dev/null 2>&1  # a daemon must not hold a caller's pipe
[ -n "$links" ] && as_user "$here/make-links.sh" "$WINEPREFIX/drive_c/kolvara-links"
[ -n "$small_disk" ] && "$here/small-disk.sh" mount "$WINEPREFIX/drive_c/kolvara-small-disk"

case $1 in
  *.exe)
    # Wine's own services outlive the program and keep its output open; through a
    # file, the caller sees the end of the output when the program ends.
    output=$(mktemp)
    [ -n "$user" ] && chown "$user:" "$output"
    as_user wine "$@" >"$output" 2>&1
    status=$?
    cat "$output"
    rm -f "$output"
    ;;
  *)
    as_user "$@"
    status=$?
    ;;
esac

finish
trap - EXIT
[ "$status" = 0 ] && rm -rf "$suite"
exit "$status"
