#!/usr/bin/env bash
# Starts and closes a signed-in profile COUNT times (default 10) and fails (exit 1) when a run
# crashes, hangs, ends with a code other than 0, prints a sanitizer report or never reaches the
# sync server with the grant from the keyring; every run is reported.
#
#   scripts/startup_loop.sh [COUNT]
#
# Each run gets fresh copies of the signed-in fixture (a HOME with the support folder and a login
# keyring holding the grant, and the stand-in's database), its own stand-in server, its own session
# bus with an unlocked keyring, and the offscreen platform. The run is ended with SIGTERM after a
# wait from its first frame that changes from run to run (KAVLO_LOOP_WAITS, seconds), so the signal
# meets the start-up sync, the first pull and the settled dashboard in turn.
#
# KAVLO_BUILD_DIR: the build to run (default build/; an AddressSanitizer build works the same).
# KAVLO_FIXTURE: the fixture folder (default: shared/fixtures/signed-in, see below).
# Without the fixture the loop is skipped with exit code 77 (CTest's skip code here).
# Logs of a failed run stay in $KAVLO_BUILD_DIR/startup_loop/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
# The fixture lives in shared/ beside the source tree (a clone) or beside one of its parent
# folders (a worktree below the clone's folder); the nearest one counts.
fixture="${KAVLO_FIXTURE:-}"
if [[ -z "$fixture" ]]; then
  fixture="$root/../shared/fixtures/signed-in"
  up="$root"
  while [[ "$up" != / ]]; do
    up=$(dirname "$up")
    if [[ -d "$up/shared/fixtures/signed-in" ]]; then fixture="$up/shared/fixtures/signed-in"; break; fi
  done
fi
count="${1:-10}"
read -r -a waits <<<"${KAVLO_LOOP_WAITS:-3 0 5 1 2}"
# Seconds a run may take to show its window, and to end after SIGTERM (a sanitizer build is slower).
start_limit="${KAVLO_LOOP_START_LIMIT:-60}"
exit_limit="${KAVLO_LOOP_EXIT_LIMIT:-20}"

# One run inside its own session bus: unlock the copied keyring, start the program, end it.
if [[ "${1:-}" == "--inside-bus" ]]; then
  wait_seconds="$2"
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  "$build/kavlo_app" >app.out 2>app.err &
  app=$!
  # The wait counts from the first frame: a loaded machine (CI, a sanitizer build) takes longer to
  # get there, and a signal before the runner has set up its handler ends any program with 143.
  for _ in $(seq 1 $((start_limit * 10))); do
    grep -q "^kavlo_app: window shown" app.out 2>/dev/null && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  sleep "$wait_seconds"
  kill -TERM "$app" 2>/dev/null || true
  for _ in $(seq 1 $((exit_limit * 10))); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    echo "did not end within ${exit_limit} s of SIGTERM" >reason
    kill -KILL "$app" 2>/dev/null || true
  fi
  code=0
  wait "$app" || code=$?
  echo "$code" >app.rc
  # The keyring daemon ends with the session bus.
  exit 0
fi

[[ "$count" =~ ^[0-9]+$ && "$count" -ge 1 ]] || { echo "usage: $0 [COUNT]" >&2; exit 2; }
if [[ ! -d "$fixture/home" || ! -f "$fixture/standin.db" ]]; then
  echo "startup loop: SKIPPED: the signed-in fixture is absent (looked for $fixture/home and $fixture/standin.db)"
  exit 77
fi
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "startup loop: $tool is missing (scripts/install.sh brings it)" >&2; exit 1; }
done
for program in kavlo_app kavlo_standin; do
  [[ -x "$build/$program" ]] || { echo "startup loop: $build/$program is not built" >&2; exit 1; }
done

logs="$build/startup_loop"
rm -rf "$logs"
mkdir -p "$logs"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavlo-startup-loop.XXXXXX")
standin=""
cleanup() {
  [[ -n "$standin" ]] && kill "$standin" 2>/dev/null && wait "$standin" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# An AddressSanitizer report ends the program and names itself on stderr. Leak checking is off
# here: a run ended by a signal leaves whatever coroutines were waiting at that moment (a reply, a
# keychain job) suspended for good, and their memory goes with the process; the test suite under
# the same build checks leaks where the process goes on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1}"

failures=0
for ((i = 1; i <= count; i++)); do
  wait_seconds="${waits[$(((i - 1) % ${#waits[@]}))]}"
  run="$scratch/run-$i"
  mkdir -p "$run"
  cp -R "$fixture/home" "$run/home"
  cp "$fixture/standin.db" "$run/standin.db"
  chmod -R u+w "$run"

  "$build/kavlo_standin" --port 0 --data "$run/standin.db" >"$run/standin.log" 2>&1 &
  standin=$!
  address=""
  for _ in $(seq 1 100); do
    address=$(sed -n 's/^kavlo_standin listening on //p' "$run/standin.log" | head -n 1)
    [[ -n "$address" ]] && break
    kill -0 "$standin" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$address" ]] || { cat "$run/standin.log" >&2; echo "startup loop: the stand-in did not start" >&2; exit 1; }

  (
    cd "$run"
    env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL -u DISPLAY -u WAYLAND_DISPLAY \
      HOME="$run/home" XDG_DATA_HOME="$run/home/.local/share" XDG_CONFIG_HOME="$run/home/.config" \
      XDG_CACHE_HOME="$run/home/.cache" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="kavlo.http.debug=true" \
      KAVLO_SERVERS_ACCOUNT_BASE="$address/api" KAVLO_SERVERS_SYNC_BASE="$address/api/sync" \
      KAVLO_SERVERS_DOWNLOAD_BASE="$address" KAVLO_GOOGLE_AUTH_URL="$address/google/auth" \
      KAVLO_GOOGLE_TOKEN_URL="$address/google/token" KAVLO_GOOGLE_USERINFO_URL="$address/google/userinfo" \
      KAVLO_GOOGLE_CLIENT_ID=kavlo-standin-client KAVLO_GOOGLE_CLIENT_SECRET=kavlo-standin-secret \
      KAVLO_BUILD_DIR="$build" KAVLO_LOOP_START_LIMIT="$start_limit" KAVLO_LOOP_EXIT_LIMIT="$exit_limit" \
      dbus-run-session -- bash "$root/scripts/startup_loop.sh" --inside-bus "$wait_seconds" >bus.log 2>&1
  ) || true
  kill "$standin" 2>/dev/null || true
  wait "$standin" 2>/dev/null || true
  standin=""

  reason=""
  rc=$(cat "$run/app.rc" 2>/dev/null || echo "none")
  if [[ -f "$run/reason" ]]; then
    reason=$(cat "$run/reason")
  elif grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$run/app.err"; then
    reason="sanitizer report"
  elif [[ "$rc" != 0 ]]; then
    reason="exit code $rc"
  elif ! grep -q "^kavlo_app: window shown" "$run/app.out"; then
    reason="the window was not shown within ${start_limit} s"
  elif [[ "${wait_seconds%%.*}" -ge 3 ]] && ! grep -q "/api/sync/.*Authorization: <redacted>" "$run/app.err"; then
    # Within a few seconds a signed-in start has sent the grant from the keyring to the sync server.
    reason="no request to the sync server carried the grant (was the keyring read?)"
  fi
  if [[ -n "$reason" ]]; then
    failures=$((failures + 1))
    cp -R "$run" "$logs/run-$i"
    rm -rf "$logs/run-$i/home"
    echo "run $i (SIGTERM after ${wait_seconds} s): FAILED: $reason; logs in $logs/run-$i"
    grep -m1 -A30 -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$run/app.err" || tail -n 20 "$run/app.err"
  else
    echo "run $i (SIGTERM after ${wait_seconds} s): ok"
  fi
  rm -rf "$run"
done

echo "startup loop: $((count - failures)) of $count runs ended cleanly"
((failures == 0))
