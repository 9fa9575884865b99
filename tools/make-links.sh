#!/usr/bin/env bash
# FOLDER: Unix links inside a Wine prefix's drive, which Windows programs under Wine
# cannot make themselves. Each case has an outside folder whose files must survive.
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

# The folder to delete is itself a link.
mkdir -p "$root/itself" "$root/itself-outside/sub"
echo "must survive" >"$root/itself-outside/keep.txt"
echo "must survive" >"$root/itself-outside/sub/keep.txt"
ln -s ../itself-outside "$root/itself/Kolvara"

# A folder on the way to it is a link: way/Zentrovia/Kolvara is really way-outside/Kolvara.
mkdir -p "$root/way" "$root/way-outside/Kolvara"
echo "must survive" >"$root/way-outside/Kolvara/keep.txt"
ln -s ../way-outside "$root/way/Zentrovia"

# A folder link three levels down, below real folders with files.
mkdir -p "$root/deep/Kolvara/a/b" "$root/deep-outside"
echo "inside" >"$root/deep/Kolvara/a/b/inside.txt"
echo "must survive" >"$root/deep-outside/keep.txt"
ln -s ../../../../deep-outside "$root/deep/Kolvara/a/b/c"

# A program file's folder is a link: Kolvara/Tools leads out of the tree.
mkdir -p "$root/write/Kolvara" "$root/write-outside"
echo "must survive" >"$root/write-outside/keep.txt"
ln -s ../../write-outside "$root/write/Kolvara/Tools"

# Files that are Unix links to a file outside, which Win32 under Wine takes for plain
# files: beside a plain file, and as an ended run's kept old file, with and without the
# program file it was kept for.
mkdir -p "$root/file-link" "$root/kept-link" "$root/kept-link-whole"
echo "plain" >"$root/file-link/plain.exe"
ln -s ../outside/keep.txt "$root/file-link/enlace.exe"
ln -s ../outside/keep.txt "$root/kept-link/kolvara.exe.fffffff0-0.viejo"
echo "current" >"$root/kept-link-whole/kolvara.exe"
ln -s ../outside/keep.txt "$root/kept-link-whole/kolvara.exe.fffffff0-0.viejo"
