#!/usr/bin/env bash
# The program's first frame beside a bare Qt window's, and nothing else: the quick measure of the
# start that bench/program/run.sh takes among many others. After scripts/build.sh:
#
#   bench/program/first_frame.sh                    # 5 starts of each, 10,000 sales
#   KAVLO_BENCH_STARTS=9 KAVLO_BENCH_SALES=100000 bench/program/first_frame.sh
#   KAVLO_BENCH_LOAD=4 bench/program/first_frame.sh  # 4 cores kept busy by other processes
#   bench/program/first_frame.sh /elsewhere/kavlo_app build/kavlo_app   # two builds side by side
#
# It writes the busy shop once (kavlo_busy_profile into a copy of the signed-in fixture), starts
# the stand-in, and under Xvfb, inside a session bus with the fixture's keyring unlocked, starts in
# turn the bare window and each program given (build/kavlo_app unless told; each with its data/
# beside it, each from a fresh copy of the profile), each watched by kavlo_ui_probe; a program is
# ended (SIGTERM) a moment after its window is shown. Taking the starts in turn lets a machine
# whose load changes weigh on every column alike. It prints every start's first frame (ms from the
# start of the process to the window's first exposure) and the medians beside the bare window's.
# Logs stay in $KAVLO_BENCH_OUT (default build/bench-first-frame). KAVLO_BENCH_APP_ENV (e.g.
# "LD_DEBUG=statistics") is added to the programs' environment, and KAVLO_BENCH_APP_WRAP is a
# command they are started under (e.g. "perf record -k CLOCK_REALTIME -g -o /tmp/start.data --").
# On a machine that other work shares, KAVLO_BENCH_NICE (e.g. -15, as root) runs the display, the
# starts and the busy loops of KAVLO_BENCH_LOAD at that niceness: the other work then weighs on
# them as little as on a quiet machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
here="$root/bench/program"
tools="$build/bench/program"
starts="${KAVLO_BENCH_STARTS:-5}"

if [[ "${1:-}" == "--inside" ]]; then
  out="$2" pristine="$3" home="$4"
  shift 4
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  # Waits until the events file has the window's first exposure (at most 30 s).
  shown() {
    local until=$((SECONDS + 30))
    while ((SECONDS < until)); do
      grep -qF "window shown" "$1" 2>/dev/null && return 0
      sleep 0.02
    done
    return 1
  }
  app_env=() wrap=()
  [[ -n "${KAVLO_BENCH_APP_ENV:-}" ]] && read -r -a app_env <<<"$KAVLO_BENCH_APP_ENV"
  [[ -n "${KAVLO_BENCH_APP_WRAP:-}" ]] && read -r -a wrap <<<"$KAVLO_BENCH_APP_WRAP"
  for i in $(seq 1 "$starts"); do
    "$tools/kavlo_ui_probe" --out "$out/bare-$i.events" -- "$tools/kavlo_bare_window" --quit-after-ms 1000 >/dev/null
    n=0
    for program in "$@"; do
      n=$((n + 1))
      rm -rf "$home"
      cp -R "$pristine" "$home"
      sleep 0.5
      env "${app_env[@]}" "$tools/kavlo_ui_probe" --out "$out/app$n-$i.events" -- "${wrap[@]}" "$program" \
        >"$out/app$n-$i.stdout" 2>"$out/app$n-$i.stderr" &
      probe=$!
      shown "$out/app$n-$i.events" || echo "start $i of $program: the window was not shown" >&2
      sleep 1
      kill -TERM "$probe" 2>/dev/null || true
      wait "$probe" || true
      sleep 0.5
    done
  done
  exit 0
fi

programs=("$@")
((${#programs[@]})) || programs=("$build/kavlo_app")
sales="${KAVLO_BENCH_SALES:-10000}"
out="${KAVLO_BENCH_OUT:-$build/bench-first-frame}"
# shellcheck source=setup.sh
source "$here/setup.sh"
fixture="$(signed_in_fixture "$root")"
[[ -d "$fixture/home" && -f "$fixture/standin.db" ]] || { echo "the signed-in fixture is absent (shared/fixtures/signed-in)" >&2; exit 1; }
for tool in xvfb-run dbus-run-session gnome-keyring-daemon python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install.sh brings it)" >&2; exit 1; }
done
for program in "${programs[@]}" "$build/kavlo_standin" "$tools/kavlo_ui_probe" "$tools/kavlo_bare_window" "$tools/kavlo_busy_profile"; do
  [[ -x "$program" ]] || { echo "$program is not built (scripts/build.sh)" >&2; exit 1; }
done
for i in "${!programs[@]}"; do programs[i]=$(realpath "${programs[i]}"); done

rm -rf "$out"
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavlo-first-frame.XXXXXX")
standin=""
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "$standin" ]]; then
    kill "$standin" 2>/dev/null || true
    wait "$standin" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
cp -R "$fixture/home" "$scratch/pristine"
cp "$fixture/standin.db" "$scratch/standin.db"
chmod -R u+w "$scratch"
echo "writing the busy shop ($sales sales) ..."
"$tools/kavlo_busy_profile" make --support "$scratch/pristine/.local/share/Kavlo/kavlo" --standin "$scratch/standin.db" \
  --sales "$sales" --remote "$scratch/remote_sales.json" >"$out/profile.txt"

"$build/kavlo_standin" --port 0 --data "$scratch/standin.db" >"$out/standin.log" 2>&1 &
standin=$!
address=$(standin_address "$out/standin.log")
[[ -n "$address" ]] || { cat "$out/standin.log" >&2; echo "the stand-in did not start" >&2; exit 1; }

nice=(nice -n "${KAVLO_BENCH_NICE:-0}")
[[ -n "${KAVLO_BENCH_FIFO:-}" ]] && nice=(chrt -f "$KAVLO_BENCH_FIFO")
for _ in $(seq 1 "${KAVLO_BENCH_LOAD:-0}"); do
  "${nice[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done
echo "cores kept busy by other processes: ${KAVLO_BENCH_LOAD:-0} of $(nproc); niceness ${KAVLO_BENCH_NICE:-0}; $(uptime)" | tee "$out/load.txt"
home="$scratch/home"
(
  cd "$scratch"
  env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    KAVLO_SERVERS_ACCOUNT_BASE="$address/api" KAVLO_SERVERS_SYNC_BASE="$address/api/sync" \
    KAVLO_SERVERS_DOWNLOAD_BASE="$address" KAVLO_BUILD_DIR="$build" KAVLO_BENCH_STARTS="$starts" \
    "${nice[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$here/first_frame.sh" --inside "$out" \
    "$scratch/pristine" "$home" "${programs[@]}"
)
echo "after: $(uptime)" >>"$out/load.txt"
python3 - "$out" "$starts" "${programs[@]}" <<'PY'
import statistics, sys
out, starts, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def frame(path):
    """ms from the start to the first frame, and the UI thread's CPU ms by then."""
    start = shown = cpu = None
    for raw in open(path, errors="replace"):
        parts = raw.split(" ", 2)
        if len(parts) < 2:
            continue
        if parts[1] == "start" and start is None:
            start = float(parts[0])
        elif parts[1] == "out" and "window shown" in raw and shown is None:
            shown = float(parts[0])
        elif parts[1] == "cpu" and shown is not None and cpu is None:
            cpu = float(parts[2].split()[1])
    return (shown - start if start is not None and shown is not None else None), cpu

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None

fmt = lambda v: "-" if v is None else f"{v:.0f}"
columns = [("bare window", [frame(f"{out}/bare-{i}.events") for i in range(1, starts + 1)])]
for n, program in enumerate(programs, 1):
    columns.append((program, [frame(f"{out}/app{n}-{i}.events") for i in range(1, starts + 1)]))
print("first frame: ms from the start of the process / the UI thread's CPU ms by then")
for n, (name, _) in enumerate(columns):
    print(f"  [{n}] {name}")
print("start " + "".join(f"{f'[{n}]':>14}" for n in range(len(columns))))
for i in range(starts):
    print(f"{i + 1:5} " + "".join(f"{fmt(v[i][0]) + ' / ' + fmt(v[i][1]):>14}" for _, v in columns))
walls = [median([w for w, _ in v]) for _, v in columns]
cpus = [median([c for _, c in v]) for _, v in columns]
print("median" + "".join(f"{fmt(w) + ' / ' + fmt(c):>14}" for w, c in zip(walls, cpus)))
least = lambda values: min([v for v in values if v is not None], default=None)
print("least " + "".join(f"{fmt(least([w for w, _ in v])) + ' / ' + fmt(least([c for _, c in v])):>14}" for _, v in columns))
if walls[0] and cpus[0]:
    print("ratio " + "".join(f"{'-' if w is None or c is None else f'{w / walls[0]:.2f} / {c / cpus[0]:.2f}':>14}"
                             for w, c in zip(walls, cpus)))
PY
