# Sourced by scripts/build.sh and scripts/fuzz.sh around their CMake configure.
#
# kavlo_need_tools CC CXX: brings the tools a configure needs (scripts/install.sh) when one is
#   missing, or says which and fails, before any cache is written.
# kavlo_configure BUILD_DIR BUILD_TYPE CMAKE_ARGS...: configures; a cache whose flags for the build
#   type are empty (left by an earlier failed configure: every later build would be unoptimised) is
#   thrown away first, and a configure that fails leaves no cache behind for a later build to trust.

kavlo_need_tools() {
  local cc="$1" cxx="$2" missing=()
  for tool in cmake ninja "$cc" "$cxx"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "build: missing ${missing[*]}; installing what the build needs (scripts/install.sh)" >&2
  "$(dirname "${BASH_SOURCE[0]}")/install.sh" || true
  missing=()
  for tool in cmake ninja "$cc" "$cxx"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if ((${#missing[@]} > 0)); then
    echo "build: still missing ${missing[*]}: run scripts/install.sh as root (or install them) first" >&2
    return 1
  fi
}

kavlo_forget_cache() {
  rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
}

kavlo_configure() {
  local build="$1" type="$2"
  shift 2
  local cache="$build/CMakeCache.txt" upper
  upper=$(tr '[:lower:]' '[:upper:]' <<<"$type")
  if [[ -f "$cache" && "$upper" =~ ^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$ ]] &&
    grep -qE "^CMAKE_CXX_FLAGS_${upper}:STRING=\s*$" "$cache"; then
    echo "build: $cache has no flags for $type (an earlier configure failed); configuring afresh" >&2
    kavlo_forget_cache "$build"
  fi
  local log
  log=$(mktemp)
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    kavlo_forget_cache "$build"
    echo "build: the configure failed; its cache was removed so no later build uses it" >&2
    return 1
  fi
  rm -f "$log"
}
