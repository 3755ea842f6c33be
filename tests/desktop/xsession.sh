#!/usr/bin/env bash
# Runs a command in a desktop session of its own: a virtual X server with a window
# manager, so that windows are activated and keys are bound as on a user's desktop
# (offscreen Qt binds keys as Windows does). Qt programs in it use the xcb platform.
# Usage: xsession.sh COMMAND [ARGS...]; exits with the command's code.
set -euo pipefail
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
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
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# Openbox starts the command once it manages the screen; the command ends the session.
{
  printf '#!/usr/bin/env bash\ncd %q || exit 1\n' "$PWD"
  printf '%q ' "$@"
  printf '>%q 2>&1\necho $? > %q\nopenbox --exit\n' "$work/out" "$work/rc"
} > "$work/run"
chmod +x "$work/run"
mkdir -m 700 "$work/runtime"
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  openbox --startup "$work/run" >"$work/openbox.log" 2>&1 || true
# The window manager leaves the command no descriptor but its own: its output waited in a file.
[ -e "$work/out" ] && cat "$work/out"
[ -s "$work/rc" ] || { echo "The command did not run:" >&2; cat "$work/openbox.log" >&2; exit 1; }
exit "$(cat "$work/rc")"
