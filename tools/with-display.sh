#!/usr/bin/env bash
# Runs a command with a private, headless X display, so that windows the tests open
# never reach the user's screen. The display ends with the command.
set -euo pipefail

for number in $(seq 90 140); do
  [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ] || break
done
Xvfb ":${number}" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${number}" ] && break
  sleep 0.05
done
export DISPLAY=":${number}"
"$@"
