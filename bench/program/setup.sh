# Sourced by the program's benchmarks: what each of them needs before it starts the program.

# The signed-in fixture: $KAVLO_FIXTURE, or the first shared/fixtures/signed-in found in a folder
# above the project ($1); empty when there is none.
signed_in_fixture() {
  if [[ -n "${KAVLO_FIXTURE:-}" ]]; then
    echo "$KAVLO_FIXTURE"
    return
  fi
  local up="$1"
  while [[ "$up" != / ]]; do
    up=$(dirname "$up")
    if [[ -d "$up/shared/fixtures/signed-in" ]]; then
      echo "$up/shared/fixtures/signed-in"
      return
    fi
  done
}

# The address a stand-in started with its log in $1 listens on, once it has said so (at most 10 s);
# nothing when it never did.
standin_address() {
  local address=""
  for _ in $(seq 1 100); do
    address=$(sed -n 's/^kavlo_standin listening on //p' "$1" | head -n 1)
    [[ -n "$address" ]] && break
    sleep 0.1
  done
  echo "$address"
}

# Other processes keeping $load cores busy (KAVLO_BENCH_LOAD), each a loop that never sleeps:
# start_load starts them, stop_load ends them.
busy=()
start_load() {
  for _ in $(seq 1 "$load"); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
}
stop_load() {
  local pid
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  busy=()
}

# The start-up a measured run shares (run.sh, institution.sh): the tools it needs, a scratch copy
# of the signed-in fixture, the stand-in on it, and the program's session under Xvfb.
#
# need_session_tools PROGRAM...: every outside tool of a session and the given built programs
# are there, else says which is missing and ends the run.
need_session_tools() {
  local tool program
  for tool in xvfb-run dbus-run-session gnome-keyring-daemon xdotool python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install.sh brings it)" >&2; exit 1; }
  done
  for program in "$@"; do
    [[ -x "$program" ]] || { echo "$program is not built (scripts/build.sh)" >&2; exit 1; }
  done
}

# fixture_scratch ROOT NAME: a fresh scratch folder ($scratch, kavlo-NAME.XXXXXX) holding a copy of
# the signed-in fixture's home and stand-in data; $support is the profile's data folder in it. The
# stand-in and the busy cores started later are ended, and the folder removed, when the run ends.
scratch=""
standin=""
fixture_scratch() {
  local fixture
  fixture="$(signed_in_fixture "$1")"
  [[ -d "$fixture/home" && -f "$fixture/standin.db" ]] ||
    { echo "the signed-in fixture is absent (shared/fixtures/signed-in)" >&2; exit 1; }
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavlo-$2.XXXXXX")
  trap end_session EXIT
  cp -R "$fixture/home" "$scratch/home"
  cp "$fixture/standin.db" "$scratch/standin.db"
  chmod -R u+w "$scratch"
  support="$scratch/home/.local/share/Kavlo/kavlo"
}
end_session() {
  stop_load
  # The stand-in's end by SIGTERM is a failing status: under `set -e` it ended the trap before the
  # scratch folder (650 MB and more) was removed.
  if [[ -n "$standin" ]]; then
    kill "$standin" 2>/dev/null || true
    wait "$standin" 2>/dev/null || true
  fi
  [[ -n "$scratch" ]] && rm -rf "$scratch"
  return 0
}

# start_standin STANDIN OUT: the stand-in (built program STANDIN) on the scratch's data, its log and
# traffic in OUT; $standin is its process, $address where it listens.
start_standin() {
  "$1" --port 0 --data "$scratch/standin.db" --traffic-log "$2/standin.traffic" >"$2/standin.log" 2>&1 &
  standin=$!
  address=$(standin_address "$2/standin.log")
  [[ -n "$address" ]] || { cat "$2/standin.log" >&2; echo "the stand-in did not start" >&2; exit 1; }
}

# run_session SCRIPT OUT [NAME=VALUE...]: the busy cores started and the load noted in OUT/load.txt,
# then `SCRIPT --inside OUT` in the scratch's home, under Xvfb (display KAVLO_BENCH_DISPLAY, else
# the first free one) inside a session bus, the program's servers the stand-in and its debug logs
# on, with the given variables besides; the load noted again after it.
run_session() {
  local script="$1" dir="$2" display=(-a)
  shift 2
  [[ -n "${KAVLO_BENCH_DISPLAY:-}" ]] && display=(-n "$KAVLO_BENCH_DISPLAY")
  start_load
  uptime | tee "$dir/load.txt"
  echo "cores kept busy by other processes: $load of $(nproc)" | tee -a "$dir/load.txt"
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
      KAVLO_BUILD_DIR="$build" "$@" \
      xvfb-run "${display[@]}" -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$script" --inside "$dir"
  )
  uptime | tee -a "$dir/load.txt"
  stop_load
}
