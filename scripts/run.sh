#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in server on 127.0.0.1 and starts
# Kavlo pointed at it. Needs a display; on a machine without one: xvfb-run -a scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != "offscreen" ]]; then
  echo "No display found. Run it under a virtual display:  xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

"$root/scripts/install.sh"
"$root/scripts/build.sh"

# Secrets go to the system's secret service; a headless session gets its own unlocked keyring.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && -z "${KAVLO_IN_DBUS:-}" ]]; then
  export KAVLO_IN_DBUS=1
  exec dbus-run-session -- "$0" "$@"
fi
if [[ -n "${KAVLO_IN_DBUS:-}" ]] && command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi

mkdir -p "$build/standin"
out="$build/standin/standin.log"
"$build/kavlo_standin" --port "${KAVLO_STANDIN_PORT:-0}" --data "$build/standin/standin.db" >"$out" 2>&1 &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true' EXIT

address=""
for _ in $(seq 1 100); do
  address=$(sed -n 's/^kavlo_standin listening on //p' "$out" | head -n 1)
  [[ -n "$address" ]] && break
  kill -0 "$standin_pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$address" ]] || { echo "the stand-in server did not start" >&2; exit 1; }
echo "stand-in server: $address"

# The support desk's key for owner-PIN resets: a fresh one for each local run.
pin_reset_key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')

# The program reads its server addresses from kavlo.ini beside it.
cat > "$build/kavlo.ini" <<INI
[servers]
account_base=$address/api
sync_base=$address/api/sync
download_base=$address

[google]
auth_url=$address/google/auth
token_url=$address/google/token
userinfo_url=$address/google/userinfo
client_id=kavlo-standin-client
client_secret=kavlo-standin-secret

[security]
pin_reset_key=$pin_reset_key
INI

"$build/kavlo_app" "$@"
