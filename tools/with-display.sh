#!/usr/bin/env bash
# Runs a command with a private, headless X display of its own, so that windows never
# reach the user's screen and no two jobs share a display (or its focus). The X server
# picks a free number itself and says which; the display ends with the command.
set -euo pipefail

number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; rm -f "$number"' EXIT
# The number is written once the server accepts connections.
for _ in $(seq 1 200); do
  [ -s "$number" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n 1 "$number")
if [ -z "$display" ] || ! DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
  echo "with-display: the X server did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
"$@"
