#!/usr/bin/env bash
# Runs a command on a private session bus of its own (dbus-run-session with
# session-bus.conf beside this script), never on the user's bus.
# Usage: bus-session.sh COMMAND [ARGS...]; exits with the command's code, or 77
# (skipped) when no bus can start here.
set -euo pipefail
config="$(dirname "$0")/session-bus.conf"
command -v dbus-run-session >/dev/null ||
  { echo "SKIP: dbus-run-session is missing: run scripts/setup.sh" >&2; exit 77; }
if ! out="$(dbus-run-session --config-file="$config" -- true 2>&1)"; then
  echo "SKIP: no session bus starts here: $out" >&2
  exit 77
fi
# The tests take a bus as theirs only with this mark: never the user's notifications.
export KORVEX_TEST_BUS=1
exec dbus-run-session --config-file="$config" -- "$@"
