#!/usr/bin/env bash
# Fails when the given library (the program's data/app.so) asks the loader for a library that only a
# print or an import needs: poppler (and the twenty libraries it brings), Qt Print Support, libzip
# and libxlsxwriter (and the crypto library they bring) are loaded at their first use, so the
# program's start does not load them before the window's first frame. Skipped (code 77) without
# readelf.
set -euo pipefail
library="$1"
command -v readelf >/dev/null || { echo "readelf not found"; exit 77; }
[[ -f "$library" ]] || { echo "no such file: $library"; exit 1; }
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n "$needed" ]] || { echo "$library names no library (not a shared library?)"; exit 1; }
found=$(grep -E '^lib(poppler|Qt6PrintSupport|zip|xlsxwriter|crypto)\b' <<<"$needed" || true)
if [[ -n "$found" ]]; then
  echo "$library loads at start what only a print or an import needs:"
  echo "$found"
  exit 1
fi
echo "$library loads none of the print's and the import's libraries at start"
