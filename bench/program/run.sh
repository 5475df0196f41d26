#!/usr/bin/env bash
# The real program at a busy shop's size, measured from outside as a shop owner meets it. One
# command (after scripts/build.sh):
#
#   bench/program/run.sh            # 100,000 sales
#   KAVLO_BENCH_PERF=60 bench/program/run.sh   # and perf samples of the first 60 s
#   KAVLO_BENCH_PERF_PULL=20 bench/program/run.sh   # and perf samples of the pull's first 20 s
#   KAVLO_BENCH_PERF_SALE=12 bench/program/run.sh   # and perf samples of the scripted sale
#   KAVLO_BENCH_PERF_TEN=100 bench/program/run.sh   # and perf samples of the ten sales and their sync
#   KAVLO_BENCH_PERF_FROM_START=1 bench/program/run.sh   # perf samples from the program's first instruction
#     (KAVLO_BENCH_PERF_HZ sets the rate of all, 49 a second unless told; the samples' times are
#     the wall clock's, as app.events's: bench/program/holds.py lists the late pings)
#   KAVLO_BENCH_SALES=300000 bench/program/run.sh
#   KAVLO_BENCH_BOOKKEEPING=1 bench/program/run.sh   # every row carrying the store's merge bookkeeping,
#     the two devices' changes made apart (a book kept by this version; the other runs read an older one)
#   KAVLO_BENCH_LOAD=4 bench/program/run.sh   # 4 cores kept busy by other processes the whole run
#     (the bare window's runs too, so its figures are the same load's)
#   KAVLO_BENCH_SYNC_LIMIT=600   # the longest wait (s) for the sync to settle around the ten sales
#   bench/program/table.sh runs the three sizes, quiet and loaded, and prints one table.
#
# It copies the signed-in fixture (shared/fixtures/signed-in: a profile of the program's first
# version), writes the busy shop into it and into the stand-in's data (kavlo_busy_profile), starts
# the stand-in, and under Xvfb, inside a session bus with the fixture's keyring unlocked:
#   1. a bare Qt window (kavlo_bare_window) of the program's size, the figures to read beside;
#   2. the same bare window holding its UI thread 300 ms: the check that the pings see the UI thread;
#   3. kavlo_app on the busy profile, watched by kavlo_ui_probe (pings every 10 ms, memory, every
#      line it logs with its time): the first frame, the dashboard with its figures, then the wait
#      until the UI thread has answered every ping within 50 ms for 5 s (at most 120 s: "settled");
#   4. two sales of three scanned products saved through the sale editor (xdotool keys), each timed
#      from the key that saves to "Invoice saved" (the first of a book, then the next);
#   5. another device's change of 100 sales pushed to the stand-in (through its push request, as a
#      device sends it), and Ctrl+R: the pull that merges it with the 100 sales changed here, timed
#      to its end;
#   6. once the sync has settled (sync_settle.py: no request answered and neither the program nor
#      the stand-in busy for 35 s, KAVLO_BENCH_SYNC_QUIET_MS), ten sales as in 4, one begun every 5 s (or as soon as the one
#      before it is done, when it took longer), then the wait until the sync has settled again. Only now does the stand-in take this device's sales list (it refuses
#      it until the other device's step): what a sale costs the sync is measured here.
# The stand-in writes a line per request answered (standin.traffic: the bodies' bytes, the texts a
# push or pull moved) and the probe the program's CPU time (the process's and the UI thread's).
# analyse.py prints the figures beside the bare window's, what each part of the run cost the sync
# and the CPU, and the ten sales' figures (figures.json for table.py). Logs stay in $KAVLO_BENCH_OUT
# (default build/bench-program).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
here="$root/bench/program"
tools="$build/bench/program"

if [[ "${1:-}" == "--inside" ]]; then
  out="$2"
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  mark() { echo "$(date +%s%3N) $1" >>"$out/marks"; }
  count() { grep -cF -- "$1" "$out/app.events" || true; }
  # Waits until the sync has settled (at most $2 s): true when it did, the time its activity was
  # last seen (ms since the epoch) in $settled_at.
  sync_wait() {
    local app_pid
    # Longer than the program's wait before it pushes a big list again (30 s), so a change that
    # waits to be sent is counted in the sync it belongs to.
    local quiet_ms="${KAVLO_BENCH_SYNC_QUIET_MS:-35000}"
    app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events")
    settled_at=$(python3 "$here/sync_settle.py" "$KAVLO_BENCH_TRAFFIC" "$app_pid" "$KAVLO_BENCH_STANDIN_PID" "$quiet_ms" $(($1 * 1000)))
  }
  # Waits until the program's log has more than $2 lines with $1 (at most $3 s).
  wait_line() {
    local text="$1" before="$2" until=$((SECONDS + $3))
    while ((SECONDS < until)); do
      [[ $(count "$text") -gt "$before" ]] && return 0
      kill -0 "$probe" 2>/dev/null || return 1
      sleep 0.05
    done
    return 1
  }
  # The bare window: its own figures, then with its UI thread held (the probe's check).
  "$tools/kavlo_ui_probe" --out "$out/bare.events" -- "$tools/kavlo_bare_window" --quit-after-ms 6000 >/dev/null
  "$tools/kavlo_ui_probe" --out "$out/hold.events" -- "$tools/kavlo_bare_window" --hold-ms 300 --hold-at-ms 1500 \
    --quit-after-ms 3000 >/dev/null

  if [[ -n "${KAVLO_BENCH_PERF_FROM_START:-}" ]] && command -v perf >/dev/null; then
    # Samples from the program's very first instruction (the first frame included), in perf.data.
    perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-49}" --call-graph dwarf,16384 -o "$out/perf.data" -- \
      "$tools/kavlo_ui_probe" --out "$out/app.events" -- "$build/kavlo_app" &
  else
    "$tools/kavlo_ui_probe" --out "$out/app.events" -- "$build/kavlo_app" &
  fi
  probe=$!
  if [[ -n "${KAVLO_BENCH_PERF:-}" && -z "${KAVLO_BENCH_PERF_FROM_START:-}" ]] && command -v perf >/dev/null; then
    # Samples of the program's start-up (KAVLO_BENCH_PERF seconds) for `perf report -i perf.data`.
    app_pid=""
    while [[ -z "$app_pid" ]]; do
      sleep 0.1
      app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events" 2>/dev/null)
    done
    perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-49}" --call-graph dwarf,16384 -p "$app_pid" -o "$out/perf.data" -- sleep "$KAVLO_BENCH_PERF" >/dev/null 2>&1 &
  fi
  wait_line "shop home shown with its figures" 0 "${KAVLO_BENCH_START_LIMIT:-300}" || { echo "the dashboard never showed" >&2; kill "$probe"; exit 1; }
  # Settled: every ping answered within 50 ms for 5 s.
  python3 "$here/settle.py" "$out/app.events" 5000 120000
  mark settled
  import -window root "$out/settled.png" 2>/dev/null || true
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  if [[ -n "${KAVLO_BENCH_PERF_SALE:-}" ]] && command -v perf >/dev/null; then
    # Samples of the sale (KAVLO_BENCH_PERF_SALE seconds) for `perf report -i perf-sale.data`.
    app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events")
    perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-49}" --call-graph dwarf,16384 -p "$app_pid" -o "$out/perf-sale.data" -- sleep "$KAVLO_BENCH_PERF_SALE" >/dev/null 2>&1 &
    sleep 0.5
  fi
  if [[ -x "$here/sale.sh" ]]; then
    # shellcheck source=/dev/null
    source "$here/sale.sh"
    # The first sale of the book writes its lists in the store's own form (a book an earlier
    # version wrote); the next one is every later sale.
    save_scanned_sale "$window" save-pressed && python3 "$here/settle.py" "$out/app.events" 3000 60000 || true
    mark first-sale-settled
    save_scanned_sale "$window" next-save-pressed next && python3 "$here/settle.py" "$out/app.events" 3000 60000 || true
    mark next-sale-settled
    import -window root "$out/sales.png" 2>/dev/null || true
  fi
  # The other device pushes its 100 changed sales to the stand-in; Ctrl+R pulls and merges them.
  "$tools/kavlo_busy_profile" remote --standin "$KAVLO_BENCH_STANDIN_DB" --sync "$KAVLO_SERVERS_SYNC_BASE" \
    --remote "$out/remote_sales.json" | tee "$out/remote.txt"
  pulls=$(count "pull ended")
  if [[ -n "${KAVLO_BENCH_PERF_PULL:-}" ]] && command -v perf >/dev/null; then
    # Samples of the pull (KAVLO_BENCH_PERF_PULL seconds) for `perf report -i perf-pull.data`.
    app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events")
    perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-49}" --call-graph dwarf,16384 -p "$app_pid" -o "$out/perf-pull.data" -- sleep "$KAVLO_BENCH_PERF_PULL" >/dev/null 2>&1 &
    sleep 0.5
  fi
  # Focused first: without a window manager the focus can take long to come, and that wait is
  # not the program's. The sale's sheet closed by Escape leaves the window without a focused
  # control under Xvfb, where the key would reach no screen: the product search is clicked first.
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 720 122 click 1
  sleep 0.3
  mark pull-pressed
  xdotool key ctrl+r
  wait_line "pull ended" "$pulls" 120 || mark pull-gave-up
  python3 "$here/settle.py" "$out/app.events" 3000 60000 || true
  mark done
  import -window root "$out/last.png" 2>/dev/null || true
  if [[ -x "$here/sale.sh" ]]; then
    # Ten sales in a row, one begun every 5 s (or once the one before is done), from a settled sync
    # (the push of what the pull merged is over) until it has settled again.
    sync_limit="${KAVLO_BENCH_SYNC_LIMIT:-600}"
    if sync_wait "$sync_limit"; then
      echo "$settled_at pull-sync-settled" >>"$out/marks"
    else
      mark ten-start-unsettled
    fi
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    mark ten-start
    if [[ -n "${KAVLO_BENCH_PERF_TEN:-}" ]] && command -v perf >/dev/null; then
      # Samples of the ten sales and their sync (KAVLO_BENCH_PERF_TEN seconds) for `perf report -i perf-ten.data`.
      app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events")
      perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-49}" --call-graph dwarf,16384 -p "$app_pid" -o "$out/perf-ten.data" -- sleep "$KAVLO_BENCH_PERF_TEN" >/dev/null 2>&1 &
      sleep 0.5
    fi
    began=$(date +%s%3N)
    for i in $(seq 1 10); do
      wait_ms=$((began + (i - 1) * 5000 - $(date +%s%3N)))
      if ((wait_ms > 0)); then sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"; fi
      save_scanned_sale "$window" "ten-$i-save-pressed" next || import -window root "$out/ten-$i-gave-up.png" 2>/dev/null || true
      sleep 0.3  # the saved sheet's closing (a click while it is open only closes it)
    done
    mark ten-saved
    if sync_wait "$sync_limit"; then
      echo "$settled_at ten-settled" >>"$out/marks"
    else
      mark ten-unsettled
    fi
    # Taken once the measured span is over: a screenshot holds the window for up to a second under
    # Xvfb, which the pings of the ten sales would count as the program's.
    import -window root "$out/ten.png" 2>/dev/null || true
  fi
  kill -TERM "$probe" 2>/dev/null || true
  wait "$probe" || true
  exit 0
fi

sales="${KAVLO_BENCH_SALES:-100000}"
out="${KAVLO_BENCH_OUT:-$build/bench-program}"
load="${KAVLO_BENCH_LOAD:-0}"
# shellcheck source=setup.sh
source "$here/setup.sh"
need_session_tools "$build/kavlo_app" "$build/kavlo_standin" "$tools/kavlo_ui_probe" "$tools/kavlo_bare_window" \
  "$tools/kavlo_busy_profile"

rm -rf "$out"
mkdir -p "$out"
fixture_scratch "$root" bench-program
echo "writing the busy shop ($sales sales) ..."
bookkeeping=()
[[ "${KAVLO_BENCH_BOOKKEEPING:-0}" == 1 ]] && bookkeeping=(--bookkeeping)
"$tools/kavlo_busy_profile" make --support "$support" --standin "$scratch/standin.db" --sales "$sales" \
  --remote "$out/remote_sales.json" "${bookkeeping[@]}" | tee "$out/profile.txt"
stored=$(sed -n 's/^stored_bytes //p' "$out/profile.txt")

start_standin "$build/kavlo_standin" "$out"
run_session "$here/run.sh" "$out" KAVLO_BENCH_STANDIN_DB="$scratch/standin.db" \
  KAVLO_BENCH_TRAFFIC="$out/standin.traffic" KAVLO_BENCH_STANDIN_PID="$standin"
python3 "$here/analyse.py" "$out/app.events" "$out/bare.events" "$out/hold.events" "$out/marks" "$stored" \
  --traffic "$out/standin.traffic" --json "$out/figures.json" --sales "$sales" --load "$load" --load-file "$out/load.txt" |
  tee "$out/figures.txt"
