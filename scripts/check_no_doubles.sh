#!/usr/bin/env bash
# Fails when the given library (the program's data/app.so) carries a test double: the doubles live
# in kavlo_doubles, which only tests and benchmarks link. Skipped (code 77) without nm.
set -euo pipefail
library="$1"
command -v nm >/dev/null || { echo "nm not found"; exit 77; }
[[ -f "$library" ]] || { echo "no such file: $library"; exit 1; }
# Local symbols count too: the library hides its symbols but still holds their code.
symbols=$(nm -C "$library")
[[ -n "$symbols" ]] || { echo "no symbols in $library (stripped?)"; exit 77; }
pattern='\b(Memory(Preferences|SecureStorage|Clipboard)|Recording(UrlLauncher|InstallerLauncher)|ScriptedFileDialogs|FakeLocalAuth|FakeClock|FakeHomeTimers)\b'
found=$(grep -oE "$pattern" <<<"$symbols" | sort -u || true)
if [[ -n "$found" ]]; then
  echo "$library carries test doubles:"
  echo "$found"
  exit 1
fi
echo "no test doubles in $library"
