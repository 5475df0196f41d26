#!/usr/bin/env bash
# Names the frames of the "stack N: module+offset ..." lines a benchmark prints with
# KAVLO_BENCH_STALL_STACKS set (see bench/stall_stacks.h). Reads the benchmark's stderr on stdin.
#   KAVLO_BENCH_STALL_STACKS=30 build/bench/kavlo_bench --benchmark_filter=... 2>&1 | tools/stall_stacks.sh
set -euo pipefail
frames="${FRAMES:-14}"
while IFS= read -r line; do
  case "$line" in
    "stack "*)
      echo "${line%%:*}:"
      n=0
      for frame in ${line#*:}; do
        n=$((n + 1)); [[ $n -gt $frames ]] && break
        module="${frame%+*}"; offset="${frame##*+}"
        name=$(addr2line -f -C -e "$module" "$offset" 2>/dev/null | head -n 1 | cut -c1-150)
        echo "    $name  [$(basename "$module")]"
      done ;;
    *) echo "$line" ;;
  esac
done
