# Sourced by every target that takes PAYLOAD_DIR (tools/release.sh, make installer;
# tools/check-reproducible.sh, make check-reproducible): one set of rules for the folder,
# one way to run a build step, and the sweep of what killed runs left. The caller sets
# who (its target's name, for the messages), here (the tools folder) and build.

fail() { echo "$who: $*" >&2; exit 1; }

# What runs leave under build/ while they work: a folder each, with the process that
# owns it. One whose owner has ended (killed, or a machine that went down) is removed, so
# that nothing of it can stand in for a release. A folder that has no owner yet is given
# a minute to get one.
work_folder() {  # work_folder KIND: a fresh folder build/.KIND.XXXXXX, owned by this shell
  local old owner
  for old in "$build"/.release.* "$build"/.reproducible.*; do
    [ -d "$old" ] || continue
    owner=$(cat "$old/owner" 2>/dev/null) || owner=
    if [ -z "$owner" ]; then
      [ $(($(date +%s) - $(stat -c %Y "$old"))) -ge 60 ] || continue
    elif [ -d "/proc/$owner" ]; then  # alive, whoever's it is (kill -0 fails for another user's)
      continue
    fi
    rm -rf "$old"
  done
  mkdir -p "$build"
  work=$(mktemp -d "$build/.$1.XXXXXX")
  echo $$ >"$work/owner"
}

# The build names the folder in CMake lists, resource scripts and shell words: a
# character any of them takes for its own cannot be carried.
carriable() {  # carriable DESCRIPTION PATH
  local c
  for c in '"' "'" ';' '\' '$' '`'; do
    [[ $2 != *"$c"* ]] || fail "$1 has a $c in its path, which the build cannot carry: move or rename it"
  done
  [[ $2 != *$'\n'* && $2 != *$'\r'* ]] || fail "$1's path has a line break, which the build cannot carry"
}

# PAYLOAD_DIR as written and as it resolves (links followed): each program file by its
# name in the table or, as Windows would take it, by the one file whose name differs from
# it only in letter case, copied into DEST under the table's name. The copies are taken
# now, so that a file changed meanwhile cannot slip in unseen. Sets files to the folder's
# own paths, in the table's order.
payload_folder() {  # payload_folder DEST
  local -a names
  mapfile -t names < <("$here/program-files.sh" | cut -d' ' -f2)
  # What a 32-bit installer can sensibly carry of one program file: it maps them all
  # into its 2 GB of address space at once, beside itself and the system's libraries.
  local limit_mib=256
  [ -n "${PAYLOAD_DIR:-}" ] || fail "PAYLOAD_DIR must name the folder with ${names[*]}"
  carriable "the payload folder '$PAYLOAD_DIR'" "$PAYLOAD_DIR"
  [ -d "$PAYLOAD_DIR" ] || fail "the payload folder '$PAYLOAD_DIR' does not exist or is no folder"
  local payloads resolved
  payloads=$(cd "$PAYLOAD_DIR" && pwd) || fail "the payload folder '$PAYLOAD_DIR' cannot be entered"
  resolved=$(cd "$PAYLOAD_DIR" && pwd -P)
  [ "$resolved" = "$payloads" ] || carriable "the payload folder '$PAYLOAD_DIR' (a link to '$resolved')" "$resolved"
  files=()
  local name file size
  local -a alike
  for name in "${names[@]}"; do
    # Two of one name in any case are one file on Windows: which one is meant cannot be told.
    mapfile -t alike < <(find "$resolved/" -mindepth 1 -maxdepth 1 -iname "$name" \( -type f -o -type l \) -printf '%f\n' |
      LC_ALL=C sort)
    [ ${#alike[@]} -le 1 ] || fail "the payload folder '$payloads' has ${#alike[@]} files named $name in some letter case (${alike[*]}): keep one"
    file=$payloads/${alike[0]:-$name}
    [ -f "$file" ] && [ -r "$file" ] || fail "the program file '$payloads/$name' is missing or cannot be read"
    size=$(stat -L -c %s "$file")
    [ "$size" -le $((limit_mib << 20)) ] ||
      fail "the program file '$file' is $size bytes, above the $((limit_mib << 20)) bytes ($limit_mib MiB) one program file may take in a 32-bit installer"
    files+=("$file")
  done
  # An empty or broken file would build a release that stops every install at it.
  local wrong
  wrong=$(/usr/bin/python3 "$here/check_program_file.py" "${files[@]}" 2>&1) || fail "$wrong"
  mkdir -p "$1"
  local i
  for i in "${!names[@]}"; do cp "${files[$i]}" "$1/${names[$i]}"; done
}

# A step of the build, its output to the log; on failure what failed, in the step's own
# words, and where the whole log is.
built() {  # built COMMAND...
  if ! "$@" >>"$log" 2>&1; then
    # Ninja names the step that failed, with its own words; the rest builds on beside it.
    local what
    what=$(awk '/^FAILED: /{found=1} found && !/^\[[0-9]+\/[0-9]+\] /' "$log" | head -n 20)
    echo "$who: the build failed:" >&2
    sed 's/^/  /' <<<"${what:-$(tail -n 15 "$log")}" >&2
    fail "the whole log is $log"
  fi
}
