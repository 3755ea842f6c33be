#!/usr/bin/env bash
# Starts Korvex on a virtual X server with a window manager and a tray, with fresh
# settings, pings 127.0.0.1, runs a ListScan of loopback addresses beside the ISPinger,
# and saves a picture of the screen as docs/korvex.png (or the path given). Taken by
# hand, not by CI. Only loopback is pinged.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-docs/korvex.png}")"

missing=()
for p in xvfb imagemagick openbox trayer xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash scripts/setup.sh
bash scripts/build.sh

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
wm_pid=""
tray_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "No free X display number." >&2; exit 1; }

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

export DISPLAY="$display" QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Ostrel Software" && chmod 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/Ostrel Software/Korvex.ini" <<'INI'
[MRU]
Address=text:127.0.0.1

[Options]
ISPAddress=text:127.0.0.1
StartISP=int:1
ListScanPackets=int:1

[ListScan]
Hosts\127.0.0.1=text:127.0.0.1
Hosts\127.0.0.2=text:127.0.0.2
Hosts\localhost=text:localhost
INI
openbox >/dev/null 2>&1 &
wm_pid=$!
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray_pid=$!
sleep 1
# The first start fills the screen, as the window manager maximises it.
# From the scratch folder, so that the default log file lands there.
korvex="$(realpath "${KORVEX_BUILD_DIR:-build}/korvex")"
(cd "$work" && exec "$korvex" >/dev/null 2>&1) &
app_pid=$!
sleep 5
kill -0 "$app_pid" 2>/dev/null || { echo "Korvex did not stay up." >&2; exit 1; }
win="$(xdotool search --pid "$app_pid" --name 'Korvex' | tail -1)"
xdotool windowactivate --sync "$win" key --window "$win" ctrl+p
sleep 7
xdotool key --window "$win" ctrl+i
sleep 6

mkdir -p "$(dirname "$OUT")"
import -window root "$OUT"
echo "Saved $OUT"
