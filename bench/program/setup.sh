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
