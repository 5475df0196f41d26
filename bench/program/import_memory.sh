#!/usr/bin/env bash
# The import's reading of hostile files: each file made by kavlo_import_memory, then read in a
# process of its own under /usr/bin/time -v; prints the file, its bytes, its sheets' inflated bytes,
# the outcome and the peak resident memory. After scripts/build.sh:
#
#   bench/program/import_memory.sh [DIR]     # the files go into DIR (a temporary folder by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="${KAVLO_BUILD_DIR:-$root/build}/bench/program/kavlo_import_memory"
dir="${1:-$(mktemp -d)}"
export QT_QPA_PLATFORM=offscreen

mkdir -p "$dir"
"$program" make "$dir" > "$dir/made.tsv"
printf '%-22s %12s %14s  %-28s %10s %8s\n' file bytes inflated outcome "max RSS" seconds
while IFS=$'\t' read -r file bytes inflated; do
  out=$( { /usr/bin/time -v "$program" read "$dir/$file" > "$dir/$file.out"; } 2>&1 )
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$out")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' <<<"$out")
  outcome=$(cut -f2 "$dir/$file.out")
  printf '%-22s %12s %14s  %-28s %7s MB %8s\n' "$file" "$bytes" "$inflated" "$outcome" "$((rss / 1024))" "$wall"
done < "$dir/made.tsv"
