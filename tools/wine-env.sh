# Sourced with one argument, a folder: sets up Wine to use the prefix and home folder
# below it, and defines wine_prefix_ready, which makes the prefix on first use, and
# wine_prefix_from_template, which makes it as a cheap copy of a template prefix.
# The prefix's home is inside that folder too, so nothing reaches the real $HOME.

kolvara_wine_root=$(mkdir -p "$1" && cd "$1" && pwd)
kolvara_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX="$kolvara_wine_root/prefix"
export HOME="$kolvara_wine_root/home"
export WINEARCH=win64
export WINEDEBUG=-all
# No menu entries or .desktop files; no downloads of Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A UTF-8 locale that glibc has; a test may ask for another (code page 932, say).
export LC_ALL=${KOLVARA_LOCALE:-C.UTF-8}
unset WINESERVER

# Debian's fonts-wine (Tahoma, Marlett for the frame's buttons, ...) reaches Wine here
# only from the prefix's own Fonts folder; without them every text is drawn in a wider
# substitute and the close box as the letter "r".
wine_fonts_ready() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -f "$fonts/tahoma.ttf" ] && [ -f "$fonts/marlett.ttf" ] && return 0
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/*.ttf "$fonts/"
}

# What wine_prefix_ready puts into a new prefix; a prefix made to an older recipe is made anew.
kolvara_prefix_recipe="prefix recipe 2: real profile folders, Wine's fonts, the browser stand-in"

wine_prefix_ready() {
  if [ "$(cat "$WINEPREFIX/.kolvara-ready" 2>/dev/null)" = "$kolvara_prefix_recipe" ]; then
    wine_fonts_ready
    return 0
  fi
  mkdir -p "$HOME"
  (
    flock 9
    [ "$(cat "$WINEPREFIX/.kolvara-ready" 2>/dev/null)" = "$kolvara_prefix_recipe" ] && exit 0
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Wine links the profile's folders to $HOME; real folders keep every file in the prefix.
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm "$link" && mkdir -p "$link"; fi
    done
    wine_fonts_ready
    # The browser of our prefixes: writes down the addresses, beside the prefix.
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$kolvara_tools/browser-stand-in.sh" /f \
      >/dev/null 2>&1
    wineserver -w
    echo "$kolvara_prefix_recipe" >"$WINEPREFIX/.kolvara-ready"
  ) 9>"$kolvara_wine_root/.prefix.lock"
}

# The prefix as a copy of TEMPLATE, a prefix made by wine_prefix_ready. What Wine fills
# once and never writes again (the system folders, fonts, side-by-side libraries: over
# a gigabyte) is shared by hard links; what is written in place, the registry files, the
# .ini files and the profiles, is copied. A new copy takes a few megabytes.
wine_prefix_from_template() {
  local template=$1
  rm -rf "$WINEPREFIX"
  mkdir -p "$HOME" "$WINEPREFIX"
  cp -al "$template/." "$WINEPREFIX/"
  local copied
  for copied in "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$WINEPREFIX"/drive_c/windows/*.ini; do
    [ -f "$copied" ] && cp --remove-destination -p "$template/${copied#"$WINEPREFIX"/}" "$copied"
  done
  rm -rf "$WINEPREFIX/drive_c/users"
  cp -a "$template/drive_c/users" "$WINEPREFIX/drive_c/users"
}

# Whether a template is still as it was made: a file written in place through one of
# its hard links would show a later time than the mark.
wine_template_intact() {
  [ -f "$1/.kolvara-ready" ] && [ -z "$(find "$1" -newer "$1/.kolvara-ready" -type f -print -quit)" ]
}

# One persistent server for the prefix. A server left by an earlier run may be bound
# to a display that is gone, and makes "wineserver -p" fail: it is ended first.
wine_server_start() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1  # a daemon must not hold a caller's pipe
}
