#!/usr/bin/env bash
# Starts Korvex on a virtual X server with fresh settings and saves a picture of the
# screen as docs/korvex.png (or the path given). Taken by hand, not by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-docs/korvex.png}")"

missing=()
for p in xvfb imagemagick; do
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
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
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

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

export DISPLAY="$display" QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No window manager runs here to maximise the window: give it the whole screen.
# From the scratch folder, so that the default log file lands there.
korvex="$(realpath "${KORVEX_BUILD_DIR:-build}/korvex")"
(cd "$work" && exec "$korvex" -geometry 1280x800+0+0 >/dev/null 2>&1) &
app_pid=$!
sleep 4
kill -0 "$app_pid" 2>/dev/null || { echo "Korvex did not stay up." >&2; exit 1; }

mkdir -p "$(dirname "$OUT")"
import -display "$display" -window root "$OUT"
echo "Saved $OUT"
