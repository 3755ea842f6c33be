#!/usr/bin/env bash
# A desktop of its own for a test executable: a virtual X server, a window manager
# (openbox) and a notification-area host (trayer).
#
#   xdesktop.sh run CMD [ARGS...]   start them, run CMD on that display with Qt's
#                                   xcb platform, stop them, exit with CMD's code
#
# Exit 77 (skipped) when one of them is missing or does not start in time. Every
# wait is bounded; whatever was started is stopped on every way out.
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }

[ "${1:-}" = run ] && [ $# -ge 2 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
shift

for tool in Xvfb openbox trayer; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup.sh installs it)"
done

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for _ in $(seq 50); do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 0.5
for i in 1 2; do
    kill -0 "${pids[$i]}" 2>/dev/null || skip "$( [ "$i" = 1 ] && echo openbox || echo trayer ) did not start"
done

# The tests wait (bounded) for the tray to be taken themselves.
export QT_QPA_PLATFORM=xcb
# No OpenGL: the tests draw nothing that needs it.
export QT_XCB_GL_INTEGRATION=none
unset WAYLAND_DISPLAY
"$@"
