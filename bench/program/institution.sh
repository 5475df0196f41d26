#!/usr/bin/env bash
# The real program on a busy institution, measured from outside as run.sh measures the shop: one
# command (after scripts/build.sh):
#
#   bench/program/institution.sh        # 50,000 documents of 10 lines, 20,000 products, 50,000 lots,
#                                       # 500 employees, 20,000 expenses, 2,000 contracts, 50 accounts
#                                       # with 50,000 movements
#   KAVLO_BENCH_DOCUMENTS=100000 bench/program/institution.sh
#   KAVLO_BENCH_PRODUCTS=5000 KAVLO_BENCH_LOTS=20000 bench/program/institution.sh   # fewer products and lots
#   KAVLO_BENCH_LOAD=4 bench/program/institution.sh   # 4 cores kept busy by other processes
#   KAVLO_BENCH_STEPS=0 bench/program/institution.sh  # the start-up and the invoice's save alone
#   KAVLO_BENCH_STEPS="save_steps figures_steps" bench/program/institution.sh  # these groups of
#                                       # steps alone (institution_steps.sh's, or save_invoice);
#                                       # "staff" for staff_steps; "desk_sale" the cash desk's sale
#   KAVLO_BENCH_DISPLAY=89 bench/program/institution.sh   # Xvfb on that display (else a free one)
#   KAVLO_BENCH_PERF=1 bench/program/institution.sh   # and perf samples of the steps and the save
#     (perf-steps.data; KAVLO_BENCH_PERF_HZ their rate, 199 a second unless told); hold_frames.py
#     lists what the window's thread was doing in each hold
#   KAVLO_BENCH_STAFF=0 bench/program/institution.sh  # without the staff pages' steps (shorter)
#
# It copies the signed-in fixture, writes the busy institution into its institution database, its
# synced base and the stand-in's data (kavlo_busy_institution, which also makes the owner's section
# the institution), starts the stand-in, and under Xvfb, inside a session bus with the fixture's
# keyring unlocked:
#   1. a bare Qt window (kavlo_bare_window) of the program's size, the figures to read beside;
#   2. the same bare window holding its UI thread 300 ms: the check that the pings see the UI thread;
#   3. kavlo_app on the busy institution, watched by kavlo_ui_probe: the first frame, the
#      institution's home with its figures, then the wait until the UI thread has answered every
#      ping within 50 ms for 5 s (at most 120 s: "settled");
#   4. the owner's steps (institution_steps.sh): the invoices list to its first rows and three search
#      keystrokes, an invoice's PDF shared from its page over the list, the products to their first
#      rows and three search keystrokes, an employee's pay and a transfer between two accounts saved;
#      then each in a fresh tab to its last row: the employees, the accounts, an account's page and a
#      transfer from it drawn again, the contracts and three search keystrokes; then the home opened
#      again over another tab, the period report opened from its quick action and its year chosen.
#   5. one invoice saved end to end: the invoices list, "New invoice", a client and a service line
#      typed in the editor, "Save" (marked right before the press) to the "Saved" message, then
#      settled again. The time from the press to the message and the longest unanswered ping
#      meanwhile are its figures.
# analyse.py prints the start-up's figures beside the bare window's (memory per stored byte among
# them), institution_steps.py each step's time and the longest unanswered ping while it ran. Logs stay
# in $KAVLO_BENCH_OUT (default build/bench-institution); bench/program/holds.py lists the holds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
here="$root/bench/program"
tools="$build/bench/program"
home_line="institution home shown with its figures"

if [[ "${1:-}" == "--inside" ]]; then
  out="$2"
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  mark() { echo "$(date +%s%3N) $1" >>"$out/marks"; }
  touch "$out/marks"
  # The centre of an editor's action ("instEditor_add_service", "instEditorSave") as "X Y" in the
  # window, from the editor's last "institution document editor ready" line (which it logs once its
  # lists are read and its layout is final).
  editor_action() {
    grep -F -- "institution document editor ready:" "$out/app.events" | tail -n 1 |
      sed -n "s/.*[:;] $1 \([0-9]*\),\([0-9]*\).*/\1 \2/p"
  }
  # One invoice of a service line made in the editor and saved. The side bar's "Invoices" and the
  # list's "New invoice" stand where they always do (1280 x 720); the editor's actions move with
  # what it shows (the contract choice of an institution with contracts), so they are found by name.
  save_invoice() {
    local window add save before
    window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
    [[ -n "$window" ]] || return 1
    click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
    # The side bar's "Invoices", on a fresh list: the steps left an invoice's page over the list, its
    # tab named by the invoice's number ("SI-" and six digits, so its close mark stands in one place):
    # that tab is closed and the list opened again.
    click 77 513; sleep 1
    python3 "$here/settle.py" "$out/app.events" 1000 60000 || true
    click 453 20; sleep 1                            # the invoice tab's close mark
    click 77 513; sleep 1
    python3 "$here/settle.py" "$out/app.events" 1000 60000 || true
    before=$(grep -cF -- "institution document editor ready:" "$out/app.events" || true)
    click 1195 78                                    # "New invoice": the editor, its client focused
    local limit=$((SECONDS + 30))
    while (( $(grep -cF -- "institution document editor ready:" "$out/app.events" || true) <= before )); do
      ((SECONDS < limit)) || { mark invoice-editor-gave-up; return 1; }
      sleep 0.05
    done
    add=$(editor_action instEditor_add_service)
    save=$(editor_action instEditorSave)
    [[ -n "$add" && -n "$save" ]] || { mark invoice-actions-not-found; return 1; }
    xdotool type --delay 20 "Bench client"
    # shellcheck disable=SC2086  # "X Y"
    click $add; sleep 1                              # "Add service": the line sheet, its description focused
    xdotool type --delay 20 "Cleaning"
    xdotool key Tab Tab; xdotool type --delay 20 "100"
    xdotool key Return                               # the line's "Save"
    python3 "$here/settle.py" "$out/app.events" 1000 30000 || true
    before=$(grep -cF -- "snack shown: Saved" "$out/app.events" || true)
    # The mark is written by xdotool itself right before it sends the click.
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $save sleep 0.3 \
      exec --sync --args 3 bash -c "echo \$(date +%s%3N) invoice-save-pressed >>'$out/marks'" click 1
    limit=$((SECONDS + 60))
    while (( $(grep -cF -- "snack shown: Saved" "$out/app.events" || true) <= before )); do
      ((SECONDS < limit)) || { mark invoice-gave-up; return 1; }
      sleep 0.05
    done
    python3 "$here/settle.py" "$out/app.events" 3000 60000 || true
    mark invoice-settled
    import -window root "$out/invoice-saved.png" 2>/dev/null || true
  }
  "$tools/kavlo_ui_probe" --out "$out/bare.events" -- "$tools/kavlo_bare_window" --quit-after-ms 6000 >/dev/null
  "$tools/kavlo_ui_probe" --out "$out/hold.events" -- "$tools/kavlo_bare_window" --hold-ms 300 --hold-at-ms 1500 \
    --quit-after-ms 3000 >/dev/null
  "$tools/kavlo_ui_probe" --out "$out/app.events" -- "$build/kavlo_app" &
  probe=$!
  until=$((SECONDS + ${KAVLO_BENCH_START_LIMIT:-300}))
  until grep -qF -- "$home_line" "$out/app.events" 2>/dev/null; do
    if ((SECONDS >= until)) || ! kill -0 "$probe" 2>/dev/null; then
      import -window root "$out/gave-up.png" 2>/dev/null || true
      echo "the institution's home never showed its figures" >&2
      kill "$probe" 2>/dev/null || true
      exit 1
    fi
    sleep 0.05
  done
  # Settled: every ping answered within 50 ms for 5 s.
  python3 "$here/settle.py" "$out/app.events" 5000 120000
  mark settled
  import -window root "$out/settled.png" 2>/dev/null || true
  # The steps run, in order: by KAVLO_BENCH_STEPS (1: all of them, the invoice's save last; 0: the
  # save alone; else the named groups) and KAVLO_BENCH_STAFF.
  steps="${KAVLO_BENCH_STEPS:-1}"
  case "$steps" in
    staff) functions="staff_steps" ;;
    1) functions="institution_steps"
       [[ "${KAVLO_BENCH_STAFF:-1}" == 1 ]] && functions+=" staff_steps"
       functions+=" figures_steps save_invoice" ;;
    0) functions="save_invoice" ;;
    *) functions="$steps" ;;
  esac
  perf_pid=""
  if [[ -n "$functions" ]]; then
    if [[ -n "${KAVLO_BENCH_PERF:-}" ]] && command -v perf >/dev/null; then
      # Samples of the steps for `perf report -i perf-steps.data` (times the wall clock's, as app.events's).
      app_pid=$(awk '$2 == "start" { print $3; exit }' "$out/app.events")
      perf record -k CLOCK_REALTIME -F "${KAVLO_BENCH_PERF_HZ:-199}" --call-graph dwarf,16384 -p "$app_pid" \
        -o "$out/perf-steps.data" >/dev/null 2>&1 &
      perf_pid=$!
      sleep 1
    fi
    # shellcheck source=institution_steps.sh
    source "$here/institution_steps.sh"
    for step in $functions; do
      if [[ "$step" == save_invoice ]]; then
        save_invoice || import -window root "$out/invoice-gave-up.png" 2>/dev/null || true
      else
        "$step"
      fi
    done
  fi
  if [[ -n "${perf_pid:-}" ]]; then
    kill -INT "$perf_pid" 2>/dev/null || true
    wait "$perf_pid" || true
  fi
  kill -TERM "$probe" 2>/dev/null || true
  wait "$probe" || true
  exit 0
fi

documents="${KAVLO_BENCH_DOCUMENTS:-50000}"
out="${KAVLO_BENCH_OUT:-$build/bench-institution}"
load="${KAVLO_BENCH_LOAD:-0}"
# shellcheck source=setup.sh
source "$here/setup.sh"
need_session_tools "$build/kavlo_app" "$build/kavlo_standin" "$tools/kavlo_ui_probe" "$tools/kavlo_bare_window" \
  "$tools/kavlo_busy_institution"

rm -rf "$out"
mkdir -p "$out"
fixture_scratch "$root" bench-institution
echo "writing the busy institution ($documents documents) ..."
# A seller's password of this run alone, for the cash desk's step.
seller_password=$(python3 -c 'import secrets; print(secrets.token_hex(8))')
"$tools/kavlo_busy_institution" make --support "$support" --standin "$scratch/standin.db" --documents "$documents" \
  --products "${KAVLO_BENCH_PRODUCTS:-20000}" --lots "${KAVLO_BENCH_LOTS:-50000}" --seller-password "$seller_password" |
  tee "$out/profile.txt"
stored=$(sed -n 's/^stored_bytes //p' "$out/profile.txt")

start_standin "$build/kavlo_standin" "$out"
run_session "$here/institution.sh" "$out" KAVLO_BENCH_SELLER_PASSWORD="$seller_password"
python3 "$here/analyse.py" "$out/app.events" "$out/bare.events" "$out/hold.events" "$out/marks" "$stored" \
  --json "$out/figures.json" --load "$load" --load-file "$out/load.txt" --home-line "$home_line" |
  tee "$out/figures.txt"
python3 "$here/institution_steps.py" "$out/app.events" "$out/bare.events" "$out/marks" --json "$out/steps.json" |
  tee -a "$out/figures.txt"
