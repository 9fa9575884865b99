#!/usr/bin/env bash
# sanitize.sh: the engine's tests (its order of operations against the recording
# environment) and those of the window's windowless parts (the keyboard's rules, the
# drawn controls' state), built natively with the host's g++ under AddressSanitizer
# and UndefinedBehaviorSanitizer, and run. None has a Windows header, so they build
# for Linux as they stand; googletest comes from Debian's source. Any report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BUILD:-$root/build}/sanitize
gtest=/usr/src/googletest/googletest
mkdir -p "$work"
flags=(-std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
       -I"$root" -I"$gtest/include" -I"$gtest" -pthread)
# googletest once: it does not change.
if [ ! -f "$work/gtest.a" ]; then
  g++ "${flags[@]}" -c "$gtest/src/gtest-all.cc" -o "$work/gtest-all.o"
  g++ "${flags[@]}" -c "$gtest/src/gtest_main.cc" -o "$work/gtest_main.o"
  ar rcs "$work/gtest.a" "$work/gtest-all.o" "$work/gtest_main.o"
fi
sources=("$root"/engine/error_texts.cpp "$root"/engine/procedures.cpp "$root"/engine/startup.cpp "$root"/engine/window_handlers.cpp
         "$root"/ui/key_rules.cpp "$root"/ui/keyboard_home.cpp "$root"/ui/drawn_state.cpp "$root"/tests/procedures_test.cpp
         "$root"/tests/startup_test.cpp "$root"/tests/window_handlers_test.cpp "$root"/tests/keyboard_rules_test.cpp
         "$root"/tests/drawn_state_test.cpp)
objects=() pids=()
for source in "${sources[@]}"; do
  object=$work/$(basename "$source" .cpp).o
  g++ "${flags[@]}" -c "$source" -o "$object" &
  objects+=("$object") pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
g++ "${flags[@]}" "${objects[@]}" "$work/gtest.a" -o "$work/engine_tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$work/engine_tests"
