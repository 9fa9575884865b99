#!/usr/bin/env bash
# format.sh [--check]: every C and C++ source of the project in the style of
# .clang-format (Debian's clang-format). With --check nothing is changed: the files that
# differ are named and the exit code is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every source git knows or would take (a new file not yet added counts too).
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' | sort -u)
if [ "${1:-}" = --check ]; then
  wrong=()
  for file in "${sources[@]}"; do
    clang-format --style=file "$file" | cmp -s - "$file" || wrong+=("$file")
  done
  if [ ${#wrong[@]} -gt 0 ]; then
    echo "format: ${#wrong[@]} of ${#sources[@]} sources differ from .clang-format (make format applies it):" >&2
    printf '  %s\n' "${wrong[@]}" >&2
    exit 1
  fi
  echo "format: all ${#sources[@]} sources as .clang-format has them"
else
  clang-format --style=file -i "${sources[@]}"
fi
