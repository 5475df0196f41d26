#!/usr/bin/env bash
# Two real program instances of one shop (two tills of one workspace) against one stand-in, for
# trials driven by hand or by xdotool. After scripts/build.sh:
#
#   bench/program/two_devices.sh prepare DIR [SALES]  # two devices' homes and the stand-in's data
#   bench/program/two_devices.sh prepare-institution DIR [DOCUMENTS]  # the same for an institution
#                                                     # (kavlo_busy_institution, 200 documents)
#   bench/program/two_devices.sh standin DIR [--last-write-wins]  # starts the stand-in; its address
#                                                     # in DIR/address ("--last-write-wins", or
#                                                     # KAVLO_STANDIN_LAST_WRITE=1: a server that keeps
#                                                     # the last write and never checks a push's base)
#   bench/program/two_devices.sh start DIR a|b :N     # starts device a or b on display :N (Xvfb started
#                                                     # when none runs there); log in DIR/<device>.log
#   bench/program/two_devices.sh relay DIR PORT [NAME]  # a relay on 127.0.0.1:PORT to the stand-in
#   bench/program/two_devices.sh unrelay DIR [NAME]   # ends the relay: a device behind it is offline
#                                                     # (NAME tells several relays apart)
#   bench/program/two_devices.sh product DIR :N NAME COUNT  # a product made in the product sheet of
#                                                     # the device on :N (from the inventory), COUNT
#                                                     # in stock; the window is left at its home
#   bench/program/two_devices.sh pull DIR :N          # the side bar's "Sync" in the device on :N
#   bench/program/two_devices.sh logout DIR :N        # the settings' "Logout" in the device on :N
#   bench/program/two_devices.sh sell DIR :N QTY NAME [next]  # a sale of QTY of "Product 100005" in
#                                                     # the sale editor of the device on :N, saved as
#                                                     # NAME ("next": the editor is already open)
#   bench/program/two_devices.sh stop DIR             # ends what the script started (by their ids)
#   bench/program/two_devices_compare.py DIR          # every key equal on a, b and the stand-in?
#   bench/program/two_devices.sh trial DIR [--last-write-wins]  # the two tills' case, scripted (below)
#   bench/program/two_devices.sh invoice DIR :N CLIENT  # an invoice of one service line made, saved
#                                                     # and paid in the institution of the device on :N
#   bench/program/two_devices.sh institution-trial DIR [--last-write-wins]  # two institution devices
#                                                     # each make and pay an invoice (below)
#
# "sell" sells of "Product 100005" unless KAVLO_TRIAL_PRODUCT names another product. The trials put
# device b on the display after a's unless KAVLO_TRIAL_DISPLAY_B names another (its number).
#
# "trial" prepares DIR (KAVLO_TRIAL_SALES sales, 50 by default), starts the stand-in (of either
# kind) and both devices, each behind a relay of its own, on displays :KAVLO_TRIAL_DISPLAY and the
# one after it (:91 and :92 by default). Device a makes "Trial product" (10 in stock) in the product
# sheet, which stores it without "id"; once b has pulled it, both relays end (both tills apart),
# a sells 2 of it and b sells 3, both relays come back and each device pulls and pushes until the
# books agree (at most a minute). Then two_devices_compare.py DIR "Trial product" --exact: every key
# equal on a, b and the stand-in, the product's "sold" equal to the units of its sales' lines and
# its lots' "consumed" equal to "sold", on every side. Exit status 1 when not; logs and the
# screenshots of the sales stay in DIR. With KAVLO_TRIAL_LOGOUT=1 the trial goes on: b sells 1
# alone, comes back and logs out (the "logout" command) while a sells 1; then the sale b made alone
# must be on the stand-in and on a (b, logged out, is left out of the comparison).
#
# "institution-trial" prepares DIR as an institution (prepare-institution), starts the stand-in (of
# either kind) and both devices on :KAVLO_TRIAL_DISPLAY and the one after; each device makes and
# pays an invoice ("invoice") while the other does the same, then each pulls until the books agree
# on a, b and the stand-in (two_devices_compare.py DIR --institution, at most a minute): both
# invoices on every side, numbered apart, each paid. Exit status 1 when not; the screenshots and
# logs stay in DIR.
#
# KAVLO_TRIAL_ADDRESS given to "start" points that device at another address than the stand-in's
# (a relay's, "http://127.0.0.1:PORT"), so one device can go offline while the other stays online.
#
# "prepare" copies the signed-in fixture (shared/fixtures/signed-in) as device a, fills it with a
# small shop (kavlo_busy_profile, SALES sales, 300 by default) and lets the stand-in take its
# pending changes; device b is a copy of a's home after that, given what a second device of the
# same owner has of its own: a device id, an owner grant bound to it (the stand-in's "grants"), its
# place among the workspace's devices ("sync_devices", "account_devices") and the grant in its own
# keyring ("link_grant"), written with secret-tool inside b's session. The grant is made here and
# never printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
# shellcheck source=setup.sh
source "$root/bench/program/setup.sh"

command="${1:-}"
dir="${2:-}"
[[ -n "$command" && -n "$dir" ]] || { sed -n '2,/^set /{/^#/p}' "${BASH_SOURCE[0]}" >&2; exit 2; }

support_of() { echo "$dir/$1/home/.local/share/Kavlo/kavlo"; }

# ---- The window's steps (positions are in the program's window, 1280 x 720) ----

# Aims the steps below at the program's window on display $1; $2 is the pause after each click.
use_window() {
  export DISPLAY="$1"
  click_pause="${2:-0.5}"
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "$click_pause"; }
# What the window shows now, in DIR/<name>-<display>.png.
screenshot() { import -window root "$dir/$1-${DISPLAY#:}.png" 2>/dev/null || true; }
go_home() { click 72 187; sleep 1; }               # the side bar's "Home"

# ---- The trials' steps ----

# The stand-in's kind: "--last-write-wins" (or KAVLO_STANDIN_LAST_WRITE=1) in `mode`.
trial_mode() {
  mode=()
  if [[ "${1:-}" == --last-write-wins || "${KAVLO_STANDIN_LAST_WRITE:-}" == 1 ]]; then mode=(--last-write-wins); fi
  first="${KAVLO_TRIAL_DISPLAY:-91}"
  da=":$first" db=":${KAVLO_TRIAL_DISPLAY_B:-$((first + 1))}"
}
# Waits (at most $1 s) until the command after it succeeds.
wait_for() {
  local limit="$1"
  shift
  for _ in $(seq 1 $((limit * 2))); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
window_on() { DISPLAY="$1" xdotool search --onlyvisible --name '^Kavlo$' >/dev/null 2>&1; }
pulled_once() { grep -q 'api/sync/pull' "$dir/$1.log" 2>/dev/null; }
# Starts both devices (a at address $1, b at $2; none: the stand-in's) and waits for their first pull.
start_both() {
  KAVLO_TRIAL_ADDRESS="${1:-}" "$self" start "$dir" a "$da"
  KAVLO_TRIAL_ADDRESS="${2:-}" "$self" start "$dir" b "$db"
  for d in a b; do
    display="$da"; [[ "$d" == b ]] && display="$db"
    wait_for 60 window_on "$display" && wait_for 60 pulled_once "$d" || { echo "device $d did not start" >&2; exit 1; }
  done
  sleep 3
  echo "stand-in: ${mode[*]:-checks the base}; a on $da, b on $db"
}
# Each device pulls (b first) until the command after it says the books agree, at most 15 rounds.
pull_until() {
  for _ in $(seq 1 15); do
    "$self" pull "$dir" "$db"; sleep 2
    "$self" pull "$dir" "$da"; sleep 2
    "$@" && break
  done
}

# Runs "$@" inside a session bus of device $1 with its keyring unlocked (an empty password).
in_session() {
  local device="$1"
  shift
  local home="$dir/$device/home"
  env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    dbus-run-session -- bash -c 'eval "$(printf "\n" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
      export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
      exec "$@"' session "$@"
}

# Device b: a copy of a's home, given what a second device of the same owner has of its own.
second_device() {
  mkdir -p "$dir/b"
  cp -R "$dir/a/home" "$dir/b/home"

  local prefs_b workspace email device_b grant now
  prefs_b="$(support_of b)/preferences.ini"
  workspace=$(sed -n 's/^userHandle=//p' "$prefs_b")
  email=$(sed -n 's/^dataOwnerEmail=//p' "$prefs_b")
  device_b=$(python3 -c 'import uuid; print(uuid.uuid4())')
  sed -i "s/^deviceId=.*/deviceId=$device_b/" "$prefs_b"
  grant="kvg_$(python3 -c 'import secrets; print(secrets.token_urlsafe(32))')"
  now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
  sqlite3 "$dir/standin.db" <<SQL
INSERT INTO grants (token, workspace_id, kind, email, device_id) VALUES ('$grant', '$workspace', 'owner', '$email', '$device_b');
INSERT INTO sync_devices (workspace_id, device_id, platform, os, device_name, linked_at, last_seen, evicted)
  VALUES ('$workspace', '$device_b', 'desktop', 'linux', 'till-b', '$now', '$now', 0);
INSERT OR IGNORE INTO account_devices (workspace_id, device_id) VALUES ('$workspace', '$device_b');
SQL
  printf '%s' "$grant" | in_session b secret-tool store --label=Kavlo xdg:schema org.qt.keychain \
    user link_grant server Kavlo type plaintext
  unset grant
  echo "a: $(sed -n 's/^deviceId=//p' "$(support_of a)/preferences.ini")"
  echo "b: $device_b"
  echo "workspace: $workspace"
}

# Device a's home and the stand-in's store, fresh from the signed-in fixture.
fresh_first_device() {
  fixture="$(signed_in_fixture "$root")"
  [[ -d "$fixture/home" && -f "$fixture/standin.db" ]] || { echo "the signed-in fixture is absent" >&2; exit 1; }
  command -v secret-tool >/dev/null || { echo "secret-tool is missing (apt-get install libsecret-tools)" >&2; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir/a"
  cp -R "$fixture/home" "$dir/a/home"
  cp "$fixture/standin.db" "$dir/standin.db"
  chmod -R u+w "$dir"
}

case "$command" in
prepare)
  sales="${3:-300}"
  fresh_first_device
  "$build/bench/program/kavlo_busy_profile" make --support "$(support_of a)" --standin "$dir/standin.db" \
    --sales "$sales" --remote "$dir/remote_sales.json" >"$dir/profile.txt"
  # The busy profile's stand-in refuses the sales until a benchmark's pull; two tills need none of that.
  sqlite3 "$dir/standin.db" "DELETE FROM sync_rejects"
  second_device
  ;;
prepare-institution)
  documents="${3:-200}"
  fresh_first_device
  "$build/bench/program/kavlo_busy_institution" make --support "$(support_of a)" --standin "$dir/standin.db" \
    --documents "$documents" --products 100 --lots 100 >"$dir/profile.txt"
  second_device
  ;;
standin)
  mode=()
  if [[ "${3:-}" == --last-write-wins || "${KAVLO_STANDIN_LAST_WRITE:-}" == 1 ]]; then mode=(--last-write-wins); fi
  "$build/kavlo_standin" --port 0 --data "$dir/standin.db" "${mode[@]}" >"$dir/standin.log" 2>&1 &
  echo $! >"$dir/standin.pid"
  address=$(standin_address "$dir/standin.log")
  [[ -n "${address:-}" ]] || { cat "$dir/standin.log" >&2; exit 1; }
  echo "$address" >"$dir/address"
  echo "$address"
  ;;
start)
  device="${3:?device a or b}"
  display="${4:?display such as :94}"
  address="${KAVLO_TRIAL_ADDRESS:-$(cat "$dir/address")}"
  if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
    echo $! >>"$dir/xvfb.pids"
    sleep 1
  fi
  # Its own process group (job control on), so "stop" ends the session bus and the keyring with it.
  set -m
  (
    cd "$dir/$device"
    DISPLAY="$display" \
      QT_LOGGING_RULES="kavlo.http.debug=true;kavlo.ui.debug=true;kavlo.sync.debug=true;kavlo.store.debug=true" \
      KAVLO_SERVERS_ACCOUNT_BASE="$address/api" KAVLO_SERVERS_SYNC_BASE="$address/api/sync" \
      KAVLO_SERVERS_DOWNLOAD_BASE="$address" KAVLO_GOOGLE_AUTH_URL="$address/google/auth" \
      KAVLO_GOOGLE_TOKEN_URL="$address/google/token" KAVLO_GOOGLE_USERINFO_URL="$address/google/userinfo" \
      KAVLO_GOOGLE_CLIENT_ID=kavlo-standin-client KAVLO_GOOGLE_CLIENT_SECRET=kavlo-standin-secret \
      in_session "$device" "$build/kavlo_app" >>"$dir/$device.log" 2>&1 &
    echo $! >"$dir/$device.pid"
  )
  ;;
relay)
  port="${3:?port}"
  relay="${4:-relay}"
  target=$(sed -E 's|^https?://||' "$dir/address")
  python3 - "$port" "$target" >"$dir/$relay.log" 2>&1 <<'PY' &
import asyncio, sys
port, target = int(sys.argv[1]), sys.argv[2]
host, tport = target.rsplit(":", 1)
async def pipe(r, w):
    try:
        while data := await r.read(65536):
            w.write(data)
            await w.drain()
    finally:
        w.close()
async def serve(cr, cw):
    try:
        sr, sw = await asyncio.open_connection(host, int(tport))
    except OSError:
        cw.close()
        return
    await asyncio.gather(pipe(cr, sw), pipe(sr, cw), return_exceptions=True)
async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", port, reuse_address=True)
    async with server:
        await server.serve_forever()
asyncio.run(main())
PY
  echo $! >"$dir/$relay.pid"
  # Back online only once the relay listens.
  for _ in $(seq 1 100); do
    python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" \
      2>/dev/null && break
    sleep 0.1
  done
  ;;
unrelay)
  relay="${3:-relay}"
  if [[ -f "$dir/$relay.pid" ]]; then
    kill "$(cat "$dir/$relay.pid")" 2>/dev/null || true
    rm -f "$dir/$relay.pid"
  fi
  ;;
sell)
  # Positions as bench/program/sale.sh.
  use_window "${3:?display}" 0.4
  qty="${4:?quantity}" name="${5:?sale name}" next="${6:-}"
  [[ -z "$next" ]] && { click 870 201; sleep 2; }  # the dashboard's "New sale" card
  click 720 122                                    # the product search
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 "${KAVLO_TRIAL_PRODUCT:-Product 100005}"
  sleep 2
  xdotool key Down; sleep 0.3; xdotool key Return; sleep 1.2  # the add sheet, its quantity selected
  xdotool key ctrl+a; xdotool type --delay 30 "$qty"; xdotool key Return; sleep 1
  xdotool key ctrl+s; sleep 1.5                    # the payment sheet
  click 760 269                                    # its name field
  xdotool type --delay 20 "$name"
  click 953 577                                    # Save
  sleep 3
  screenshot sale
  xdotool key Escape
  ;;
product)
  use_window "${3:?display}"
  name="${4:?product name}" count="${5:?count}"
  click 82 230; sleep 1.5                          # the side bar's "Inventory"
  click 1205 78; sleep 1.5                         # "Add item": the product sheet
  click 754 245; xdotool type --delay 30 "$name"   # its name
  click 754 340; xdotool key ctrl+a; xdotool type --delay 30 "$count"  # the stock count
  click 625 389; xdotool type --delay 30 "4"       # buy price
  click 883 389; xdotool type --delay 30 "6"       # sell price
  click 971 613; sleep 2                           # Save, in the sheet's action bar
  screenshot product
  go_home
  ;;
invoice)
  # An invoice of one service line ("Cleaning", 1 x 100) made in the institution's editor, saved,
  # found again in the invoices list by its client and paid in full on its page. Positions are in
  # the program's window, as "sell"; the window is left at its home.
  use_window "${3:?display}"
  client="${4:?client name}"
  click 77 513; sleep 1.5                          # the side bar's "Invoices"
  click 1195 78; sleep 1.5                         # "New invoice": the editor, its client focused
  xdotool type --delay 30 "$client"
  click 1197 447; sleep 1                          # "Add service"
  xdotool type --delay 30 "Cleaning"
  xdotool key Tab Tab; xdotool type --delay 30 "100"  # its unit price
  click 932 489; sleep 0.5                         # the line's "Save"
  click 1218 78; sleep 3                           # the editor's "Save"
  screenshot invoice
  click 300 78; sleep 1.5                          # "Back" to the list
  click 758 253; xdotool type --delay 30 "$client"; sleep 1.5  # its search
  click 378 344; sleep 2                           # the first row: the invoice's page
  click 1168 566; sleep 1                          # "Add payment"
  click 838 274                                    # "Final payment"
  click 758 373; xdotool type --delay 30 "100"     # the amount
  click 664 423                                    # paid
  click 825 526; sleep 2                           # "Save"
  screenshot paid
  go_home
  ;;
institution-trial)
  self="${BASH_SOURCE[0]}"
  trial_mode "${3:-}"
  agree() {
    python3 "$root/bench/program/two_devices_compare.py" "$dir" --invoice "Client of a" --invoice "Client of b" \
      >"$dir/compare.txt" 2>&1
  }

  "$self" prepare-institution "$dir" "${KAVLO_TRIAL_DOCUMENTS:-200}"
  trap '"$self" stop "$dir"' EXIT
  "$self" standin "$dir" "${mode[@]}" >/dev/null
  start_both
  # Both at once: each device makes and pays its invoice while the other does the same.
  "$self" invoice "$dir" "$da" "Client of a" &
  "$self" invoice "$dir" "$db" "Client of b"
  wait
  pull_until agree
  "$self" stop "$dir"
  trap - EXIT
  sleep 1
  status=0
  agree || status=1
  cat "$dir/compare.txt"
  exit "$status"
  ;;
pull)
  # The side bar's "Sync" (a key would reach no screen where a closed sheet left no focused control).
  use_window "${3:?display}" 0
  click 67 646
  ;;
logout)
  # Home, the dashboard's settings, "About & logout", "Logout"; what the window shows then is in
  # DIR/logout-N.png (a confirmation the program asks for is answered there by hand).
  use_window "${3:?display}" 0.8
  go_home
  click 1228 89; sleep 1                           # the settings
  click 1067 571                                   # "About & logout"
  click 640 372; sleep 2                           # "Logout"
  screenshot logout
  ;;
trial)
  self="${BASH_SOURCE[0]}"
  trial_mode "${3:-}"
  product="Trial product"
  free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }
  server_holds() { [[ $(sqlite3 "file:$dir/standin.db?mode=ro" "SELECT COUNT(*) FROM sync_blobs WHERE key = 'kavlo_inventory' AND instr(data, '$product') > 0") -gt 0 ]]; }
  b_holds() {
    local file="$dir/b/home/.local/share/Kavlo/kavlo/kavlo.db"
    [[ $(sqlite3 "file:$file?mode=ro" "SELECT (SELECT COUNT(*) FROM kv_blobs WHERE key = 'kavlo_inventory' AND instr(data, '$product') > 0)
      + (SELECT COUNT(*) FROM kv_journal WHERE key = 'kavlo_inventory' AND instr(rows, '$product') > 0)") -gt 0 ]]
  }
  agree() { python3 "$root/bench/program/two_devices_compare.py" "$dir" "$product" --exact >"$dir/compare.txt" 2>&1; }

  "$self" prepare "$dir" "${KAVLO_TRIAL_SALES:-50}"
  trap '"$self" stop "$dir"' EXIT
  "$self" standin "$dir" "${mode[@]}" >/dev/null
  pa=$(free_port) pb=$(free_port)
  "$self" relay "$dir" "$pa" relay-a
  "$self" relay "$dir" "$pb" relay-b
  start_both "http://127.0.0.1:$pa" "http://127.0.0.1:$pb"

  # The product, made in a's sheet, reaches b.
  "$self" product "$dir" "$da" "$product" 10
  wait_for 30 server_holds || { echo "the product did not reach the stand-in" >&2; exit 1; }
  "$self" pull "$dir" "$db"
  wait_for 30 b_holds || { echo "b did not pull the product" >&2; exit 1; }
  sleep 2

  # Both tills apart, each sells of it, both back.
  "$self" unrelay "$dir" relay-a
  "$self" unrelay "$dir" relay-b
  KAVLO_TRIAL_PRODUCT="$product" "$self" sell "$dir" "$da" 2 "Till A"
  KAVLO_TRIAL_PRODUCT="$product" "$self" sell "$dir" "$db" 3 "Till B"
  "$self" relay "$dir" "$pa" relay-a
  "$self" relay "$dir" "$pb" relay-b
  pull_until agree

  if [[ "${KAVLO_TRIAL_LOGOUT:-}" == 1 ]]; then
    # b sells alone, comes back and logs out while a sells: the sale b made alone must survive.
    "$self" unrelay "$dir" relay-b
    KAVLO_TRIAL_PRODUCT="$product" "$self" sell "$dir" "$db" 1 "Till B alone" next
    "$self" relay "$dir" "$pb" relay-b
    "$self" logout "$dir" "$db" &
    KAVLO_TRIAL_PRODUCT="$product" "$self" sell "$dir" "$da" 1 "Till A during the logout" next
    wait
    for _ in $(seq 1 10); do
      "$self" pull "$dir" "$da"; sleep 3
    done
  fi
  "$self" stop "$dir"
  trap - EXIT
  sleep 1
  status=0
  python3 "$root/bench/program/two_devices_compare.py" "$dir" "$product" --exact \
    ${KAVLO_TRIAL_LOGOUT:+--sale-on-a-and-server "Till B alone" --skip b} || status=1
  exit "$status"
  ;;
stop)
  for f in "$dir"/a.pid "$dir"/b.pid "$dir"/standin.pid "$dir"/relay*.pid; do
    [[ -f "$f" ]] && { kill -- "-$(cat "$f")" 2>/dev/null || kill "$(cat "$f")" 2>/dev/null || true; rm -f "$f"; }
  done
  if [[ -f "$dir/xvfb.pids" ]]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/xvfb.pids"
    rm -f "$dir/xvfb.pids"
  fi
  ;;
*)
  sed -n '2,/^set /{/^#/p}' "${BASH_SOURCE[0]}" >&2
  exit 2
  ;;
esac
