#!/usr/bin/env bash
# Configures (once) and builds everything into build/ with Ninja and ccache.
# KAVLO_WERROR=ON (the default under CI) turns warnings into errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
werror="${KAVLO_WERROR:-$([[ "${CI:-}" == "true" ]] && echo ON || echo OFF)}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE="${KAVLO_BUILD_TYPE:-RelWithDebInfo}" \
  -DKAVLO_WERROR="$werror" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
