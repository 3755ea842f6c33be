#!/usr/bin/env bash
# Runs a command in a desktop session of its own: a virtual X server with a window
# manager, so that windows are activated and keys are bound as on a user's desktop
# (offscreen Qt binds keys as Windows does). Qt programs in it use the xcb platform.
# With --tray the session also has a notification area (trayer) for the command's
# tray icons.
# With --screen WxH the screen has that size (default 1600x1000).
# Usage: xsession.sh [--tray] [--screen WxH] COMMAND [ARGS...]; exits with the
# command's code, or 77 (skipped) when a tool of the session is missing.
set -euo pipefail
tray=0
screen=1600x1000
while :; do
  case "${1:-}" in
    --tray) tray=1; shift ;;
    --screen) screen="$2"; shift 2 ;;
    *) break ;;
  esac
done
tools=(Xvfb openbox)
[ "$tray" = 1 ] && tools+=(trayer)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing: run scripts/setup.sh" >&2; exit 77; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and names it once it takes connections.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# Openbox starts the command once it manages the screen; the command ends the session.
# The tray host goes with it (the command waits for the tray to be taken itself).
{
  printf '#!/usr/bin/env bash\ncd %q || exit 1\n: > %q\n' "$PWD" "$work/started"
  if [ "$tray" = 1 ]; then
    printf 'trayer --edge top --align right --widthtype request --height 24 >%q 2>&1 &\n' "$work/trayer.log"
    printf 'tray_pid=$!\n'
    # For a test that takes the tray away (and starts one again itself).
    printf 'export KORVEX_TEST_TRAY_PID=$tray_pid\n'
  fi
  printf '%q ' "$@"
  printf '>%q 2>&1\necho $? > %q\n' "$work/out" "$work/rc"
  [ "$tray" = 1 ] && printf 'kill "$tray_pid" 2>/dev/null; wait "$tray_pid" 2>/dev/null\n'
  printf 'openbox --exit\n'
} > "$work/run"
chmod +x "$work/run"
mkdir -m 700 "$work/runtime"
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  openbox --startup "$work/run" >"$work/openbox.log" 2>&1 || true
# A window manager that ends early (openbox can crash when a window goes while it
# handles it) does not end a command that runs: the result is still the command's.
if [ -e "$work/started" ] && [ ! -s "$work/rc" ]; then
  echo "The window manager ended before the command; waiting for the command." >&2
  for _ in $(seq 1 2400); do
    [ -s "$work/rc" ] && break
    sleep 0.1
  done
fi
# The window manager leaves the command no descriptor but its own: its output waited in a file.
[ -e "$work/out" ] && cat "$work/out"
[ -s "$work/rc" ] || { echo "The command did not run:" >&2; cat "$work/openbox.log" >&2; exit 1; }
exit "$(cat "$work/rc")"
