#!/usr/bin/env bash
# Set-up, build, and start Korvex. For a normal user the built program gets the
# cap_net_raw capability (through sudo), as Debian's ping has it, so that it can ping.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
program="${KORVEX_BUILD_DIR:-build}/korvex"
# Every link writes a new file without the capability: grant it again when missing.
if [ "$(id -u)" -ne 0 ] && [[ "$(/usr/sbin/getcap "$program")" != *cap_net_raw* ]]; then
    echo "Granting $program cap_net_raw (sudo setcap) so that it can ping without root."
    sudo setcap cap_net_raw+ep "$program" || echo "Not granted: $program --check tells how to allow pings." >&2
fi
exec "$program" "$@"
