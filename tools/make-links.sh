#!/usr/bin/env bash
# FOLDER: Unix links inside a Wine prefix's drive, which Windows programs under Wine
# cannot make themselves: a tree holding a link to a folder outside it, and a link
# whose target folder is gone.
set -euo pipefail
root=$1
rm -rf "$root"
mkdir -p "$root/outside" "$root/tree" "$root/gone"
echo "must survive" >"$root/outside/keep.txt"
echo "inside" >"$root/tree/inside.txt"
ln -s ../outside "$root/tree/enlace"
ln -s gone "$root/dangling"
ln -s outside "$root/to-outside"
rmdir "$root/gone"
