#!/usr/bin/env bash
# Fails when the given library (the program's data/app.so) was compiled without optimisation: the
# library exports kavlo_app_built_optimised only when the compiler optimised it. CTest runs this
# for the build types that optimise. Skipped (code 77) without nm.
set -euo pipefail
library="$1"
command -v nm >/dev/null || { echo "nm not found"; exit 77; }
[[ -f "$library" ]] || { echo "no such file: $library"; exit 1; }
if nm -D --defined-only "$library" | grep -qw kavlo_app_built_optimised; then
  echo "$library was built with optimisation"
  exit 0
fi
echo "$library was built WITHOUT optimisation: the build folder's flags are wrong (CMAKE_CXX_FLAGS_<TYPE> empty?)."
echo "Remove the folder's CMakeCache.txt and run scripts/build.sh again."
exit 1
