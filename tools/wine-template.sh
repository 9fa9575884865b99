#!/usr/bin/env bash
# wine-template.sh FOLDER: the template prefix at FOLDER/prefix that every test suite's
# prefix is copied from, made once and kept between runs. It is made anew when a file of
# it has a newer modification time than the template's mark, which a suite's write in
# place through one of its hard links gives.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh" "$1"
if [ -f "$WINEPREFIX/.kolvara-ready" ] && ! wine_template_intact "$WINEPREFIX"; then
  echo "wine-template: a file of the template was changed; making it anew"
  rm -f "$WINEPREFIX/.kolvara-ready"
fi
wine_prefix_ready
wineserver -k 2>/dev/null || true
wineserver -w
# The mark after the server's last write, so that nothing of the template is newer.
touch "$WINEPREFIX/.kolvara-ready"
