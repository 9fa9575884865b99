#!/usr/bin/env bash
# Every test suite of the build folder, on a private display, with one persistent
# wineserver for the test prefix (a cold Wine start costs half a second a program).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true

run() {
  source "$here/wine-env.sh" "$build/wine"
  wine_prefix_ready
  wine_server_start
  status=0
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "$@" || status=$?
  wineserver -k || true
  wineserver -w || true
  return $status
}

if [ "${KOLVARA_IN_DISPLAY:-}" = 1 ]; then
  run "$@"
else
  KOLVARA_IN_DISPLAY=1 exec "$here/with-display.sh" "$0" "$build" "$@"
fi
