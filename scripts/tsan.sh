#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan/ (or $KORVEX_TSAN_BUILD_DIR)
# and runs every test there; a race report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${KORVEX_TSAN_BUILD_DIR:-build-tsan}"
KORVEX_BUILD_DIR="$BUILD_DIR" bash scripts/build.sh -DKORVEX_TSAN=ON
# Trace tests start traceroute; its forked child only execs.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp die_after_fork=0 ${TSAN_OPTIONS:-}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
