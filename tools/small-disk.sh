#!/usr/bin/env bash
# mount|unmount FOLDER: a 1 MiB disk at FOLDER, for the tests of a full disk. Where the
# machine does not allow mounting, says so and succeeds: the tests then skip.
set -uo pipefail
action=$1 folder=$2
case $action in
  mount)
    mkdir -p "$folder"
    mountpoint -q "$folder" && exit 0
    if ! mount -t tmpfs -o size=1m tmpfs "$folder" 2>/dev/null; then
      echo "small-disk: mounting is not allowed here; the full-disk tests will skip"
    fi
    ;;
  unmount)
    mountpoint -q "$folder" && umount "$folder"
    rmdir "$folder" 2>/dev/null
    ;;
esac
exit 0
