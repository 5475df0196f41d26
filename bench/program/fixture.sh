# Sourced by the program's benchmarks: the signed-in fixture, $KAVLO_FIXTURE or the first
# shared/fixtures/signed-in found in a folder above the project ($1); empty when there is none.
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
