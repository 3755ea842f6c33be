#!/usr/bin/env bash
# Set-up, build, and every test. Tests labelled "net" build namespace networks and
# need root; without it they report themselves skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir "${KORVEX_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
