#!/usr/bin/env bash
# make screenshots: the window's two button pages as make run photographs them on a
# private display, into docs/: without the product ("Instalar") and with it
# ("Actualizar" and "Instalación nueva").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
docs="$here/../docs"
mkdir -p "$docs"
drive_c="$build/run/wine/prefix/drive_c"
for page in install update; do
  rm -rf "$drive_c/Zentrovia"
  [ "$page" = update ] && mkdir -p "$drive_c/Zentrovia/Kolvara"
  env -u DISPLAY "$here/run-installer.sh" "$build" >/dev/null
  cp "$build/run/window.png" "$docs/window-$page.png"
  echo "make screenshots: docs/window-$page.png"
done
rm -rf "$drive_c/Zentrovia"
