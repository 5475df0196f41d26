#!/usr/bin/env bash
# Configures (once) and builds everything into build/ with Ninja and ccache.
# Warnings are errors (KAVLO_WERROR=OFF turns that off), the same for every build so switching
# between the run and the test commands does not rebuild everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
# Clones in other folders (CI's fresh clone) share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Precompiled headers (cmake/Precompiled.cmake) are cached only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
werror="${KAVLO_WERROR:-ON}"
# clang-16: GCC 12 destroys temporaries inside a co_await expression twice (docs/architecture.md).
cc="${KAVLO_CC:-clang-16}" cxx="${KAVLO_CXX:-clang++-16}"
# KAVLO_SANITIZE=address builds everything with AddressSanitizer (use its own build folder).
# KAVLO_DEBUG_INFO=lines keeps only line tables (CI); KAVLO_PCH=OFF builds without precompiled
# headers (cmake/Precompiled.cmake).
sanitize="${KAVLO_SANITIZE:-}"

# shellcheck source=configure_guard.sh
source "$root/scripts/configure_guard.sh"
kavlo_need_tools "$cc" "$cxx"
kavlo_configure "$build" "${KAVLO_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DKAVLO_SANITIZE="$sanitize" \
  -DKAVLO_DEBUG_INFO="${KAVLO_DEBUG_INFO:-full}" -DKAVLO_PCH="${KAVLO_PCH:-ON}" -DKAVLO_UNITY="${KAVLO_UNITY:-ON}" \
  -DKAVLO_WERROR="$werror"
# Moc runs again for a target when its list of files changed (a new file picked up by the folder
# globs); CMake's own check misses new headers in incremental builds.
while IFS= read -r info; do
  target_dir="${info%/CMakeFiles/*}"
  name=$(basename "$(dirname "$info")" .dir)
  stamp="$target_dir/$name/timestamp"
  if [[ -f "$stamp" && "$info" -nt "$stamp" ]]; then rm -f "$stamp"; fi
done < <(find "$build" -path '*CMakeFiles/*_autogen.dir/AutogenInfo.json' 2>/dev/null)
cmake --build "$build" --parallel "${KAVLO_BUILD_JOBS:-$(nproc)}"
