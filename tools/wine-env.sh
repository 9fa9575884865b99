# Sourced with one argument, a folder: sets up Wine to use the prefix and home folder
# below it, and defines wine_prefix_ready, which makes the prefix on first use.
# The prefix's home is inside that folder too, so nothing reaches the real $HOME.

kolvara_wine_root=$(mkdir -p "$1" && cd "$1" && pwd)
export WINEPREFIX="$kolvara_wine_root/prefix"
export HOME="$kolvara_wine_root/home"
export WINEARCH=win64
export WINEDEBUG=-all
# No menu entries or .desktop files; no downloads of Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A UTF-8 locale that glibc has; a test may ask for another (code page 932, say).
export LC_ALL=${KOLVARA_LOCALE:-C.UTF-8}
unset WINESERVER
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-env: DISPLAY is not set; run through 'make test' or tools/with-display.sh" >&2
fi

# Debian's fonts-wine (Tahoma, Marlett for the frame's buttons, ...) reaches Wine here
# only from the prefix's own Fonts folder; without them every text is drawn in a wider
# substitute and the close box as the letter "r".
wine_fonts_ready() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -f "$fonts/tahoma.ttf" ] && [ -f "$fonts/marlett.ttf" ] && return 0
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/*.ttf "$fonts/"
}

wine_prefix_ready() {
  if [ -f "$WINEPREFIX/.kolvara-ready" ]; then
    wine_fonts_ready
    return 0
  fi
  mkdir -p "$HOME"
  (
    flock 9
    [ -f "$WINEPREFIX/.kolvara-ready" ] && exit 0
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Wine links the profile's folders to $HOME; real folders keep every file in the prefix.
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm "$link" && mkdir -p "$link"; fi
    done
    wine_fonts_ready
    touch "$WINEPREFIX/.kolvara-ready"
  ) 9>"$kolvara_wine_root/.prefix.lock"
}

# One persistent server for the prefix. A server left by an earlier run may be bound
# to a display that is gone, and makes "wineserver -p" fail: it is ended first.
wine_server_start() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1  # a daemon must not hold a caller's pipe
}
