#!/usr/bin/env bash
# Cross-compiles the Windows program's own files (runner/win32, the shared runner logic and the
# resources) with mingw-w64 and links them into kavlo_app.exe against a stand-in engine, so a
# broken Windows file fails CI without Windows or Qt. The Qt engine (runner/qt_engine.cpp) is built
# on Linux by the ordinary build and on Windows by the Windows build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${KAVLO_BUILD_DIR:-$root/build}/windows-check"
mkdir -p "$out"

cxx=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres
for tool in "$cxx" "$windres"; do
  command -v "$tool" >/dev/null || { echo "check_windows: $tool is missing; scripts/install.sh brings mingw-w64" >&2; exit 1; }
done
launcher=()
command -v ccache >/dev/null && launcher=(ccache)

flags=(-std=c++20 -O1 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -municode
       -I"$root/runner" -I"$root/app")
sources=(
  runner/runner_logic.cpp
  runner/plugin_registrant.cpp
  runner/win32/utils.cpp
  runner/win32/win32_window.cpp
  runner/win32/host_window.cpp
  runner/win32/view_container.cpp
  runner/win32/main.cpp
  tests/runner/windows_check/engine_standin.cpp
)

pids=()
objects=()
for source in "${sources[@]}"; do
  object="$out/$(echo "$source" | tr '/' '_').o"
  objects+=("$object")
  "${launcher[@]}" "$cxx" "${flags[@]}" -c "$root/$source" -o "$object" &
  pids+=($!)
done
"$windres" -DKAVLO_EMBED_MANIFEST -I"$root/runner/win32" -O coff \
  "$root/runner/win32/runner.rc" -o "$out/runner.res.o" &
pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
((failed == 0)) || { echo "check_windows: the Windows runner does not compile" >&2; exit 1; }

"$cxx" -municode -mwindows -static -o "$out/kavlo_app.exe" "${objects[@]}" "$out/runner.res.o" -ldwmapi -lole32

# The program carries its icon, manifest and version block.
strings_le=$(x86_64-w64-mingw32-strings -el "$out/kavlo_app.exe")
strings_8=$(x86_64-w64-mingw32-strings -a "$out/kavlo_app.exe")
for text in "kavlo_app.exe" "1.1.10+125" "Kavlo"; do
  grep -qF "$text" <<<"$strings_le" || { echo "check_windows: the version block lacks \"$text\"" >&2; exit 1; }
done
for text in 'level="asInvoker"' 'PerMonitorV2' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'; do
  grep -qF "$text" <<<"$strings_8" || { echo "check_windows: the manifest lacks $text" >&2; exit 1; }
done
headers=$(x86_64-w64-mingw32-objdump -p "$out/kavlo_app.exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "check_windows: kavlo_app.exe is not a GUI program" >&2; exit 1; }
echo "check_windows: kavlo_app.exe cross-compiled"
