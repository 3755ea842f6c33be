#!/usr/bin/env bash
# Set-up, build, and every test; then every test again under ThreadSanitizer
# (KORVEX_SKIP_TSAN=1 leaves that out). Tests labelled "net" build namespace
# networks and need root; without it they report themselves skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir "${KORVEX_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
if [ "${KORVEX_SKIP_TSAN:-0}" != 1 ]; then
    bash scripts/tsan.sh "$@"
fi
