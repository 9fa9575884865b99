#!/usr/bin/env bash
# wine-template.sh FOLDER: the template prefix at FOLDER/prefix that every test suite's
# prefix is copied from, made once (about 12 s) and kept between runs. It is made anew
# when a file of it was changed in place, which a suite would have done through one of
# its hard links.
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
