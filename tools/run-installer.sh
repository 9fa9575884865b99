#!/usr/bin/env bash
# make run: starts the built installer in a sandboxed Wine prefix under build/run,
# whose desktop is a real folder and whose browser only writes down the addresses it
# is handed. Without a display it runs headless and saves a screenshot of the window.
# After the run it prints what the installer left in the sandbox.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true

if [ -z "${DISPLAY:-}" ] && [ "${KOLVARA_IN_DISPLAY:-}" != 1 ]; then
  KOLVARA_IN_DISPLAY=1 KOLVARA_HEADLESS=1 exec "$here/with-display.sh" "$0" "$build" "$@"
fi

run=$build/run
mkdir -p "$run"
source "$here/wine-env.sh" "$run/wine"
wine_prefix_ready
wine_server_start

# The browser and the product's stand-ins report to files instead of opening anything.
pages=$run/wine/pages.log  # the browser's stand-in writes beside the prefix
rm -f "$pages" "$run/programs.log" "$run/window.png"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$here/browser-stand-in.sh" /f >/dev/null 2>&1
# A virtual desktop, so that Wine draws the window's frame in the screenshot.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
# Keyboard cues as Windows sets them for a new user, off (a new Wine prefix has them on):
# the window as most people first see it, access keys not underlined.
wine reg add 'HKCU\Control Panel\Desktop' /v UserPreferencesMask /t REG_BINARY /d 1000028012000000 /f >/dev/null 2>&1
export KOLVARA_SAMPLE_LOG="Z:${run//\//\\}\\programs.log"

installer="$build/KolvaraSetup.exe"
echo "make run: $installer $*"
wine "$installer" "$@" &
pid=$!
if [ -n "${KOLVARA_HEADLESS:-}" ]; then
  # Headless nobody can press a button: an unattended run ends by itself; a window is
  # photographed as soon as it is up and has painted, and then ended.
  caption="Bienvenido a la Instalaci"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    if xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1; then
      sleep 0.5  # its first paint
      import -window root -crop 800x600+0+0 +repage "$run/window.png"
      echo "The installer is waiting for a person; its window is in $run/window.png"
      wineserver -k
      ended_here=1
      break
    fi
    sleep 0.1
  done
fi
wait "$pid"
status=$?
if [ -n "${ended_here:-}" ]; then
  echo "Ended by make run after the screenshot."
  status=0
else
  echo "Exit code: $status"
fi

drive_c="$WINEPREFIX/drive_c"
echo
echo "The sandbox keeps what earlier runs left (rm -rf build/run starts afresh)."
echo "Files under C:\\Zentrovia:"
if [ -d "$drive_c/Zentrovia" ]; then
  (cd "$drive_c" && find Zentrovia -type f -printf '  %p  %s bytes\n' | sort)
else
  echo "  (none)"
fi
echo "Shortcuts on the desktop:"
found=0
for link in "$drive_c"/users/*/Desktop/*.lnk; do
  [ -e "$link" ] || continue
  found=1
  target=$(lnkinfo "$link" 2>/dev/null | sed -n 's/^\s*Local path\s*:\s*//p' | head -1)
  folder=$(lnkinfo "$link" 2>/dev/null | sed -n 's/^\s*Working directory\s*:\s*//p' | head -1)
  echo "  $(basename "$link") -> $target (in $folder)"
done
[ $found = 1 ] || echo "  (none)"
echo "Autostart value \"kolvara\":"
for key in 'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'; do
  value=$(wine reg query "$key" /v kolvara 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ\s*//p')
  echo "  $key: ${value:-(none)}"
done
echo "Pages handed to the browser:"
if [ -s "$pages" ]; then sed 's/^/  /' "$pages"; else echo "  (none)"; fi
echo "Programs started:"
if [ -s "$run/programs.log" ]; then sed 's/^/  /' "$run/programs.log"; else echo "  (none)"; fi
wineserver -k 2>/dev/null
exit $status
