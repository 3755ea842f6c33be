#!/usr/bin/env bash
# Set-up, build, and start Korvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${KORVEX_BUILD_DIR:-build}/korvex" "$@"
