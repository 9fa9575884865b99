#!/usr/bin/env bash
# program-files.sh: the rows of engine/program_files.def, one line each, for the
# scripts: "<resource name> <file name> <target>", as in "kolvara kolvara.exe
# C:\Zentrovia\Kolvara\kolvara.exe" (the target as Windows writes it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sed -n 's/^PROGRAM_FILE(\([a-z0-9_]*\), "\(.*\)", ".*")$/\1 \2/p' "$here/../engine/program_files.def" |
  sed 's/\\\\/\\/g' | sed 's/^\([^ ]*\) \(.*\\\)\([^\\]*\)$/\1 \3 \2\3/'
