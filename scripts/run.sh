#!/usr/bin/env bash
# Set-up, build, and start Korvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ ! -x "${KORVEX_BUILD_DIR:-build}/korvex" ]; then
  echo "The korvex program is not built yet: the main window is still to come." >&2
  exit 1
fi
exec "${KORVEX_BUILD_DIR:-build}/korvex" "$@"
