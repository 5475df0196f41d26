#!/usr/bin/env bash
# Builds the fuzz target over the decode and merge code (tests/fuzz/) into its own folder and runs
# it from the seeds in tests/fuzz/corpus for a bounded time. Fails on any crash, sanitizer report
# or broken check; the input that did it is left in build-fuzz/artifacts/.
#   KAVLO_FUZZ_SECONDS  how long to run (default 60; 0 skips the run)
#   KAVLO_FUZZ_BUILD_DIR  where to build (default build-fuzz)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${KAVLO_FUZZ_SECONDS:-60}"
if [[ "$seconds" == 0 ]]; then
  echo "fuzz: skipped (KAVLO_FUZZ_SECONDS=0)"
  exit 0
fi
build="${KAVLO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# Only the fuzz target is built; the program, tests and benchmarks are left out.
# shellcheck source=configure_guard.sh
source "$root/scripts/configure_guard.sh"
kavlo_need_tools "${KAVLO_CC:-clang-16}" "${KAVLO_CXX:-clang++-16}"
kavlo_configure "$build" RelWithDebInfo \
  -DCMAKE_C_COMPILER="${KAVLO_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${KAVLO_CXX:-clang++-16}" \
  -DKAVLO_BUILD_FUZZ=ON -DKAVLO_BUILD_TESTS=OFF -DKAVLO_BUILD_BENCH=OFF \
  -DKAVLO_DEBUG_INFO="${KAVLO_DEBUG_INFO:-full}" -DKAVLO_WERROR="${KAVLO_WERROR:-ON}"
cmake --build "$build" --target kavlo_fuzz_blobs --parallel "$(nproc)"

# New inputs go to a scratch folder; the seeds in the repository stay as they are.
work="$build/corpus"
mkdir -p "$work" "$build/artifacts"
"$build/tests/fuzz/kavlo_fuzz_blobs" "$work" "$root/tests/fuzz/corpus" \
  -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1
