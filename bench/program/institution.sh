#!/usr/bin/env bash
# The real program on a busy institution, measured from outside as run.sh measures the shop: one
# command (after scripts/build.sh):
#
#   bench/program/institution.sh        # 50,000 documents of 10 lines, 5,000 products, 20,000 lots
#   KAVLO_BENCH_DOCUMENTS=100000 bench/program/institution.sh
#   KAVLO_BENCH_LOAD=4 bench/program/institution.sh   # 4 cores kept busy by other processes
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
#   4. one invoice saved end to end: the invoices list, "New invoice", a client and a service line
#      typed in the editor, "Save" (marked right before the press) to the "Saved" message, then
#      settled again. The time from the press to the message and the longest unanswered ping
#      meanwhile are its figures.
# analyse.py prints the figures beside the bare window's (memory per stored byte among them). Logs
# stay in $KAVLO_BENCH_OUT (default build/bench-institution).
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
  # One invoice of a service line made in the editor and saved; positions are in the program's
  # window (1280 x 720), as bench/program/two_devices.sh's "invoice".
  save_invoice() {
    local window
    window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
    [[ -n "$window" ]] || return 1
    click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
    click 77 513; sleep 2                            # the side bar's "Invoices"
    python3 "$here/settle.py" "$out/app.events" 1000 60000 || true
    click 1195 78; sleep 2                           # "New invoice": the editor, its client focused
    xdotool type --delay 20 "Bench client"
    click 1197 392; sleep 1                          # "Add service"
    xdotool type --delay 20 "Cleaning"
    xdotool key Tab Tab; xdotool type --delay 20 "100"
    click 932 489                                    # the line's "Save"
    python3 "$here/settle.py" "$out/app.events" 1000 30000 || true
    local before
    before=$(grep -cF -- "snack shown: Saved" "$out/app.events" || true)
    # The mark is written by xdotool itself right before it sends the click.
    xdotool mousemove --window "$window" 1218 78 sleep 0.3 \
      exec --sync --args 3 bash -c "echo \$(date +%s%3N) invoice-save-pressed >>'$out/marks'" click 1
    local limit=$((SECONDS + 60))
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
  save_invoice || import -window root "$out/invoice-gave-up.png" 2>/dev/null || true
  kill -TERM "$probe" 2>/dev/null || true
  wait "$probe" || true
  exit 0
fi

documents="${KAVLO_BENCH_DOCUMENTS:-50000}"
out="${KAVLO_BENCH_OUT:-$build/bench-institution}"
# shellcheck source=setup.sh
source "$here/setup.sh"
fixture="$(signed_in_fixture "$root")"
[[ -d "$fixture/home" && -f "$fixture/standin.db" ]] || { echo "the signed-in fixture is absent (shared/fixtures/signed-in)" >&2; exit 1; }
for tool in xvfb-run dbus-run-session gnome-keyring-daemon python3 xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install.sh brings it)" >&2; exit 1; }
done
for program in "$build/kavlo_app" "$build/kavlo_standin" "$tools/kavlo_ui_probe" "$tools/kavlo_bare_window" "$tools/kavlo_busy_institution"; do
  [[ -x "$program" ]] || { echo "$program is not built (scripts/build.sh)" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavlo-bench-institution.XXXXXX")
standin=""
load="${KAVLO_BENCH_LOAD:-0}"
cleanup() {
  stop_load
  if [[ -n "$standin" ]]; then
    kill "$standin" 2>/dev/null || true
    wait "$standin" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
cp -R "$fixture/home" "$scratch/home"
cp "$fixture/standin.db" "$scratch/standin.db"
chmod -R u+w "$scratch"
support="$scratch/home/.local/share/Kavlo/kavlo"
echo "writing the busy institution ($documents documents) ..."
"$tools/kavlo_busy_institution" make --support "$support" --standin "$scratch/standin.db" --documents "$documents" |
  tee "$out/profile.txt"
stored=$(sed -n 's/^stored_bytes //p' "$out/profile.txt")

"$build/kavlo_standin" --port 0 --data "$scratch/standin.db" --traffic-log "$out/standin.traffic" >"$out/standin.log" 2>&1 &
standin=$!
address=$(standin_address "$out/standin.log")
[[ -n "$address" ]] || { cat "$out/standin.log" >&2; echo "the stand-in did not start" >&2; exit 1; }

start_load
uptime | tee "$out/load.txt"
echo "cores kept busy by other processes: $load of $(nproc)" | tee -a "$out/load.txt"
(
  cd "$scratch"
  env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_CACHE_HOME="$scratch/home/.cache" \
    QT_LOGGING_RULES="kavlo.http.debug=true;kavlo.ui.debug=true;kavlo.sync.debug=true;kavlo.store.debug=true" \
    KAVLO_SERVERS_ACCOUNT_BASE="$address/api" KAVLO_SERVERS_SYNC_BASE="$address/api/sync" \
    KAVLO_SERVERS_DOWNLOAD_BASE="$address" KAVLO_GOOGLE_AUTH_URL="$address/google/auth" \
    KAVLO_GOOGLE_TOKEN_URL="$address/google/token" KAVLO_GOOGLE_USERINFO_URL="$address/google/userinfo" \
    KAVLO_GOOGLE_CLIENT_ID=kavlo-standin-client KAVLO_GOOGLE_CLIENT_SECRET=kavlo-standin-secret \
    KAVLO_BUILD_DIR="$build" \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$here/institution.sh" --inside "$out"
)
uptime | tee -a "$out/load.txt"
stop_load
python3 "$here/analyse.py" "$out/app.events" "$out/bare.events" "$out/hold.events" "$out/marks" "$stored" \
  --json "$out/figures.json" --load "$load" --load-file "$out/load.txt" --home-line "$home_line" |
  tee "$out/figures.txt"
