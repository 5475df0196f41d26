#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless). Extra arguments go to ctest,
# e.g. scripts/test.sh -R services
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh"
"$root/scripts/check_windows.sh"
cd "${KAVLO_BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
