#!/usr/bin/env bash
# A screen's coroutine runs only while the screen lives (app/ui/kavlo_guard.h): in a feature
# module's UI (app/<module>/ui, the modules of app/CMakeLists.txt's kavlo_module lines) every
# co_await awaits kavlo::guarded(object, task), whatever it waits for (a dialog, the books, another
# of the screen's own coroutines), so no statement after a wait runs for a closed screen. Work that
# must finish when the screen is closed during it (a sale being recorded) is a task of the module's
# core, awaited here under the guard. Comments and string literals are skipped; a co_await and its
# kavlo::guarded may stand on different lines.
# Prints "file:line: ..." for each unguarded wait and exits 1 when there is one.
#
#   check_guarded_waits.sh [ROOT]   checks ROOT/app (default: this repository), so a test can run
#                                   it over a small tree of its own.
set -uo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
app="$root/app"

# The files whose waits need no guard, as "path under app/<TAB>reason": they hold no screen and
# touch no widget after a wait; the screens await them under their own guard.
exceptions=(
  $'shop/ui/invoice_export_service.cpp\tthe shop\'s document outlets and their joined steps (print, export): adapters over the documents\' tasks that run to their end however the screen that asked went'
)

mapfile -t modules < <(sed -nE 's/^kavlo_module\(([a-z_]+).*/\1/p' "$app/CMakeLists.txt")
files=()
for m in "${modules[@]}"; do
  [[ -d "$app/$m/ui" ]] || continue
  mapfile -t -O "${#files[@]}" files < <(find "$app/$m/ui" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
if [[ ${#files[@]} -eq 0 ]]; then
  echo "guarded waits: no module UI files"
  exit 0
fi

skip=$(printf '%s\n' "${exceptions[@]+"${exceptions[@]}"}" | cut -f1)
KAVLO_APP="$app/" KAVLO_SKIP="$skip" perl -e '
  my %skip = map { $_ => 1 } grep { length } split /\n/, $ENV{KAVLO_SKIP};
  my ($files, $bad) = (0, 0);
  for my $file (@ARGV) {
    (my $rel = $file) =~ s/^\Q$ENV{KAVLO_APP}\E//;
    next if $skip{$rel};
    open(my $fh, "<", $file) or die "$file: $!\n";
    local $/;
    my $text = <$fh>;
    close $fh;
    $files++;
    my @lines = split /\n/, $text, -1;
    # Comments, string and character literals (raw strings too) become blanks, newlines kept, so
    # what is left is code at the same lines and columns.
    my $blank = sub { (my $s = $_[0]) =~ s/[^\n]/ /g; $s };
    $text =~ s{
        ( //[^\n]*
        | /\*.*?\*/
        | \b(?:u8|[uUL])?R"([^()\\\s]{0,16})\(.*?\)\2"
        | "(?:[^"\\\n]|\\.)*"
        | \x27(?:[^\x27\\\n]|\\.)*\x27 )
    }{ $blank->($1) }gsex;
    while ($text =~ /\bco_await\b/g) {
      my $at = pos($text);
      next if substr($text, $at) =~ /^\s*kavlo::guarded\s*\(/;
      my $line = (substr($text, 0, $at) =~ tr/\n//) + 1;
      (my $shown = $lines[$line - 1]) =~ s/^\s+|\s+$//g;
      print "app/$rel:$line: a wait not through kavlo::guarded: $shown\n";
      $bad++;
    }
  }
  if ($bad) {
    print "unguarded waits: $bad; a screen closed during such a wait would go on (await kavlo::guarded(this, task); scripts/check_guarded_waits.sh)\n";
    exit 1;
  }
  print "guarded waits: $files module UI files, every wait guarded\n";
' "${files[@]}"
