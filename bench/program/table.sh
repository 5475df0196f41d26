#!/usr/bin/env bash
# The real program's benchmark (bench/program/run.sh) at a busy shop's three sizes, quiet and with
# half the machine's cores kept busy by other processes, in one markdown table beside the bare
# window's figures of each run (after scripts/build.sh):
#
#   bench/program/table.sh                    # 10,000, 100,000 and 300,000 sales, quiet and loaded
#   bench/program/table.sh 300000             # one size alone (a run at 300,000 takes minutes)
#   KAVLO_BENCH_RUNS=quiet bench/program/table.sh 10000   # the quiet run only ("loaded": the other)
#   KAVLO_BENCH_LOAD=2 bench/program/table.sh # the loaded runs' busy cores (default: half of them)
#   bench/program/table.sh --table            # the table of the runs kept, nothing run
#
# Each run keeps its logs in $KAVLO_BENCH_TABLE_OUT/<sales>-quiet or <sales>-load<N> (default
# build/bench-table); running a size again replaces its runs, and the table holds every run kept
# there, so sizes run one at a time join into one table (table.md in that folder).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
here="$root/bench/program"
table_out="${KAVLO_BENCH_TABLE_OUT:-$build/bench-table}"
load="${KAVLO_BENCH_LOAD:-$(($(nproc) / 2))}"
runs="${KAVLO_BENCH_RUNS:-quiet loaded}"

sizes=()
only_table=0
for arg in "$@"; do
  case "$arg" in
    --table) only_table=1 ;;
    *[!0-9]* | "") echo "usage: $0 [--table] [SALES...]" >&2; exit 2 ;;
    *) sizes+=("$arg") ;;
  esac
done
((${#sizes[@]} > 0)) || sizes=(10000 100000 300000)

mkdir -p "$table_out"
if ((only_table == 0)); then
  for sales in "${sizes[@]}"; do
    for kind in $runs; do
      case "$kind" in
        quiet) busy=0 dir="$table_out/$sales-quiet" ;;
        loaded) busy="$load" dir="$table_out/$sales-load$load" ;;
        *) echo "KAVLO_BENCH_RUNS takes quiet and loaded" >&2; exit 2 ;;
      esac
      echo "== $sales sales, $busy cores kept busy: $dir"
      commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
      [[ -z "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]] || commit="$commit with changes"
      # A run that fails (the dashboard never showed, say) leaves its logs; the others go on.
      KAVLO_BENCH_SALES="$sales" KAVLO_BENCH_LOAD="$busy" KAVLO_BENCH_OUT="$dir" "$here/run.sh" ||
        echo "the run of $sales sales ($busy busy) failed: see $dir" >&2
      echo "$(date '+%Y-%m-%d %H:%M'), commit $commit" >"$dir/run.txt"
    done
  done
fi
python3 "$here/table.py" "$table_out"/*/ | tee "$table_out/table.md"
