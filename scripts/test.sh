#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless), then fuzzes the decode and
# merge code for a bounded time (scripts/fuzz.sh; KAVLO_FUZZ_SECONDS=0 leaves it out). Extra
# arguments go to ctest, e.g. scripts/test.sh -R services
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh"
"$root/scripts/check_windows.sh"
(cd "${KAVLO_BUILD_DIR:-$root/build}" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@")
KAVLO_FUZZ_SECONDS="${KAVLO_FUZZ_SECONDS:-45}" "$root/scripts/fuzz.sh"
