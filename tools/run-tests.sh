#!/usr/bin/env bash
# Every test suite of the build folder, side by side: each suite under Wine brings its
# own prefix, wineserver and X display (tools/wine-suite.sh), so nothing is shared and
# nothing needs a lock. Most of a Wine suite's time is spent waiting, so more suites
# run at once than there are cores.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
# The one prefix that every suite used to share: 1.3 GB that nothing reads any more.
rm -rf "$build/wine/prefix" "$build/wine/home"
cores=$(nproc)
jobs=$((cores * 2 > 8 ? cores * 2 : 8))
exec ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
