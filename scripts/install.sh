#!/usr/bin/env bash
# Brings every Debian package that the build, the tests and the local run need.
# Idempotent: packages already present are not touched, so a second call takes seconds.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache clang-16 lld-16 libclang-rt-16-dev g++ pkg-config git
  # Qt 6 and the libraries the program links
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev
  qcoro-qt6-dev libsqlitecpp-dev libsqlite3-dev nlohmann-json3-dev qtkeychain-qt6-dev libsimdjson-dev
  # (the import reads xlsx with libzip and Qt's XML reader, writes its template with libxlsxwriter,
  # and opens a foreign debt-book backup with SQLite read-only)
  libzint-dev libxlsxwriter-dev libzip-dev libpoppler-qt6-dev libserialport-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts embedded at build time
  fonts-noto-core
  # running headless, looking at output
  xvfb xauth dbus gnome-keyring poppler-utils xdg-utils fonts-noto-color-emoji
  # the real program's benchmark drives the window by its keys (bench/program/run.sh)
  xdotool
  # the toolkit's own texts (dialog buttons, context menus, the file dialog) in Arabic and French
  qt6-translations-l10n
  # cross-compiling the Windows runner as a check (scripts/check_windows.sh)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
