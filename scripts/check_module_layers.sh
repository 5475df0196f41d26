#!/usr/bin/env bash
# What may use what, checked on the includes (the build alone would not catch every case: every
# target sees the whole app/ folder and the Qt include root):
#   - code without widgets (kavlo_core's folders and every app/<module>/core) includes no Qt Widgets
#     header and nothing of the UI folders or of a module's UI;
#   - kavlo_core includes no feature module;
#   - a module's UI includes no other module's UI (modules reach each other through the registry),
#     but the controls of the module UIs its UI_USES names;
#   - a module includes another module's core only when it names it: its core what its CORE_USES
#     names, its UI that and what its UI_USES names (a UI named there brings its core);
#   - a module (its core and its UI) reads and writes its books through books/: it includes neither
#     storage/local_store.h nor storage/local_db.h nor anything under store/ but store/store_error.h;
#   - a module never includes the program's context (app_context.h): it is handed the services it
#     uses (modules/module_registry.h: ModuleServices);
#   - the modules' libraries form no cycle (a core or UI linking another that links it back);
#   - every module a kavlo_module line names is used: a CORE_USES core by a file of the module's core,
#     a UI_USES core by a file of its UI, a UI_USES UI by a file of its UI (its UI or its core).
#   - a module writes only through a change of the books: no repository save, no map save, no
#     storage key typed as text.
# Prints each break and exits 1 when there is one.
#
#   check_module_layers.sh [ROOT]   checks ROOT/app (default: this repository), so a test can run
#                                   it over a small tree of its own.
set -uo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
app="$root/app"
qt_widgets=""
for dir in /usr/include/x86_64-linux-gnu/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  if [[ -d "$dir" ]]; then qt_widgets="$dir"; break; fi
done

# The feature modules: the kavlo_module(<name>) calls of app/CMakeLists.txt.
mapfile -t modules < <(sed -nE 's/^kavlo_module\(([a-z_]+).*/\1/p' "$app/CMakeLists.txt")

# What a module's line names after a keyword (CORE_USES or UI_USES), as "kavlo_x_core kavlo_y_ui".
uses_of() {  # module keyword
  sed -nE "s/^kavlo_module\($1( .*)?\)$/\1/p" "$app/CMakeLists.txt" \
    | sed -nE "s/.*$2((  *kavlo_[a-z_]+)*).*/\1/p" | xargs
}
# The modules a list of targets names ("kavlo_debt_core kavlo_stock_ui" -> "debt stock").
modules_in() {
  local t out=""
  for t in $1; do
    t="${t#kavlo_}"
    t="${t%_core}"
    t="${t%_ui}"
    out+=" $t"
  done
  echo $out
}

# The headers and sources of a module's part (core or ui) into `files`; false when it has none.
part_files() {  # module part
  files=()
  [[ -d "$app/$1/$2" ]] || return 1
  mapfile -t files < <(find "$app/$1/$2" -type f \( -name '*.h' -o -name '*.cpp' \))
  [[ ${#files[@]} -gt 0 ]]
}

broken=0
report() {
  echo "$1"
  broken=1
}

# The Qt Widgets headers by name ("QWidget", "QLabel" ...), as an alternation.
widget_headers=""
if [[ -n "$qt_widgets" ]]; then
  widget_headers=$(find "$qt_widgets" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n' | paste -sd'|')
fi

ui_folders='ui/|widgets/|screens/|navigation/|platform/ui/'
module_ui=""
module_any=""
for m in "${modules[@]}"; do
  module_ui+="${module_ui:+|}$m/ui/"
  module_any+="${module_any:+|}$m/"
done

check_no_widgets() {  # files...
  [[ $# -gt 0 ]] || return 0
  local hits
  hits=$(grep -nHE "^#include \"($ui_folders${module_ui:+|$module_ui})" "$@")
  [[ -n "$hits" ]] && report "code without widgets includes a UI folder:"$'\n'"${hits//"$root"\//}"
  hits=$(grep -nHE '^#include <QtWidgets[/>]' "$@")
  [[ -n "$hits" ]] && report "code without widgets includes Qt Widgets:"$'\n'"${hits//"$root"\//}"
  if [[ -n "$widget_headers" ]]; then
    # One fixed-string pass over the includes: "#include <QLabel>" for every Qt Widgets header.
    hits=$(grep -nHF -f <(tr '|' '\n' <<<"$widget_headers" | sed 's/.*/#include <&>/') "$@")
    [[ -n "$hits" ]] && report "code without widgets includes a Qt Widgets header:"$'\n'"${hits//"$root"\//}"
  fi
  return 0
}

# kavlo_core's folders.
mapfile -t core_files < <(cd "$app" && find app_context.h app_context.cpp l10n utils models services platform books account storage net sync security \
  store search state modules -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null \
  | grep -vE '^platform/(ui|doubles)/|^modules/all/' | sed "s|^|$app/|")
check_no_widgets "${core_files[@]}"
if [[ -n "$module_any" && ${#core_files[@]} -gt 0 ]]; then
  hits=$(grep -nHE "^#include \"($module_any)" "${core_files[@]}")
  [[ -n "$hits" ]] && report "kavlo_core includes a feature module:"$'\n'"${hits//"$root"\//}"
fi

# The layers of kavlo_core, lowest first: a folder includes only its own layer and those below it.
# storage may name the storage keys (a leaf table of names); account and services, where use cases
# and long-lived services live, may take the context they are handed.
layers=(utils l10n platform store storage books net security models sync account services search state modules)
layer_of() {  # folder -> rank, or nothing
  local i
  for i in "${!layers[@]}"; do [[ "${layers[$i]}" == "$1" ]] && { echo "$i"; return; }; done
}
for folder in "${layers[@]}"; do
  rank=$(layer_of "$folder")
  [[ -d "$app/$folder" ]] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"; line="${rest%%:*}"; inc="${rest#*:}"
    target=$(sed -nE 's/^#include "([a-z_]+)[/.].*/\1/p' <<<"$inc")
    [[ -z "$target" || "$target" == "$folder" ]] && continue
    [[ "$folder" == storage && "$inc" == '#include "books/storage_keys.h"' ]] && continue
    # The module table's words, icons and accents are still read from the registry's entries here.
    [[ "${file#"$app"/}" == models/app_module.cpp && "$inc" == '#include "modules/module_registry.h"' ]] && continue
    if [[ "$target" == app_context ]]; then
      [[ "$folder" == account || "$folder" == services ]] && continue
      report "$folder/ includes the context (a lower layer is handed what it needs): ${file#"$root"/}:$line"
      continue
    fi
    trank=$(layer_of "$target")
    [[ -z "$trank" ]] && continue
    if ((trank > rank)); then
      report "$folder/ includes the upper layer $target/: ${file#"$root"/}:$line: $inc"
    fi
  done < <(grep -rnE '^#include "' "$app/$folder" --include='*.h' --include='*.cpp' \
             | grep -vE "^$app/platform/(ui|doubles)/|^$app/modules/all/")
done

for m in "${modules[@]}"; do
  part_files "$m" core && check_no_widgets "${files[@]}"
  if [[ -d "$app/$m/ui" ]]; then
    # The other modules' UIs this one names in its UI_USES may be included.
    uses=$(sed -nE "s/^kavlo_module\($m( .*)?\)$/\1/p" "$app/CMakeLists.txt" | sed -nE 's/.*UI_USES(.*)/\1/p')
    others=""
    for o in "${modules[@]}"; do
      [[ "$o" == "$m" ]] && continue
      [[ " $uses " == *" kavlo_${o}_ui "* ]] && continue
      others+="${others:+|}$o/ui/"
    done
    [[ -z "$others" ]] && continue
    part_files "$m" ui || continue
    hits=$(grep -nHE "^#include \"($others)" "${files[@]}")
    [[ -n "$hits" ]] && report "$m's UI includes another module's UI:"$'\n'"${hits//"$root"\//}"
  fi
done

# A module includes another module's core only when it names it.
for m in "${modules[@]}"; do
  core_named=" $(modules_in "$(uses_of "$m" CORE_USES)") "
  ui_named="$core_named$(modules_in "$(uses_of "$m" UI_USES)") "
  for part in core ui; do
    [[ -d "$app/$m/$part" ]] || continue
    named="$core_named"
    [[ "$part" == ui ]] && named="$ui_named"
    others=""
    for o in "${modules[@]}"; do
      [[ "$o" == "$m" || "$named" == *" $o "* ]] && continue
      others+="${others:+|}$o/core/"
    done
    [[ -z "$others" ]] && continue
    part_files "$m" "$part" || continue
    hits=$(grep -nHE "^#include \"($others)" "${files[@]}")
    [[ -n "$hits" ]] && report "$m's $part includes a module core its kavlo_module line does not name:"$'\n'"${hits//"$root"\//}"
  done
done

# Includes no module's core or UI may have: the lines matching `pattern`, but those matching
# `allowed` (when given), each reported as "<module>'s <part> <what>".
forbid_in_modules() {  # pattern allowed what
  local m part hits
  for m in "${modules[@]}"; do
    for part in core ui; do
      part_files "$m" "$part" || continue
      hits=$(grep -nHE "$1" "${files[@]}")
      [[ -n "$2" && -n "$hits" ]] && hits=$(grep -vE "$2" <<<"$hits")
      [[ -n "$hits" ]] && report "$m's $part $3:"$'\n'"${hits//"$root"\//}"
    done
  done
  return 0
}

# Modules reach the store only through the books.
forbid_in_modules '^#include "(storage/local_store\.h|storage/local_db\.h|store/)' ':#include "store/store_error\.h"' \
  "includes the store (modules use the books)"
# Modules are handed the program's services they use, never the program's context.
forbid_in_modules '^#include "app_context\.h"' '' "includes the program's context (a module is handed its services)"

# Every name of a kavlo_module line is used: a link nothing includes only hides which module needs
# which. A CORE_USES core is included by the module's core (a core only the UI includes belongs in
# UI_USES); a UI_USES core by the module's UI; a UI_USES UI by the module's UI, which may include
# only that UI's core (a UI named brings its core).
for m in "${modules[@]}"; do
  for keyword in CORE_USES UI_USES; do
    part=core
    [[ "$keyword" == UI_USES ]] && part=ui
    for t in $(uses_of "$m" "$keyword"); do
      o="${t#kavlo_}"
      o="${o%_core}"
      o="${o%_ui}"
      wanted="$o/core/"
      [[ "$t" == *_ui ]] && wanted="$o/ui/|$o/core/"
      used=""
      if [[ -d "$app/$m/$part" ]]; then
        used=$(grep -rlE "^#include \"($wanted)" "$app/$m/$part" --include='*.h' --include='*.cpp' | head -1)
      fi
      [[ -z "$used" ]] && report "$m's kavlo_module line names $t ($keyword), which nothing of $m's $part includes"
    done
  done
done

# No cycle between the modules' libraries: a walk from each core or UI library along what it links
# (its module line's CORE_USES for the core; its own core and UI_USES for the UI) never comes back
# to it. A UI may use a module whose core uses this module's core: that is no cycle for the linker.
declare -A edges=()
for m in "${modules[@]}"; do
  core_edges=""
  for t in $(uses_of "$m" CORE_USES); do core_edges+=" ${t#kavlo_}"; done
  edges[${m}_core]="$core_edges"
  ui_edges="${m}_core"
  for t in $(uses_of "$m" UI_USES); do ui_edges+=" ${t#kavlo_}"; done
  edges[${m}_ui]="$ui_edges"
done
declare -A state=()  # 1: on the walk's path, 2: done
cycle=""
walk() {  # module path
  local m="$1" path="$2" n
  state[$m]=1
  for n in ${edges[$m]:-}; do
    [[ "$n" == "$m" ]] && continue
    if [[ "${state[$n]:-0}" == 1 ]]; then
      [[ -z "$cycle" ]] && cycle="$path -> $n"
    elif [[ "${state[$n]:-0}" == 0 ]]; then
      walk "$n" "$path -> $n"
    fi
  done
  state[$m]=2
}
for m in $(printf '%s\n' "${!edges[@]}" | sort); do
  [[ "${state[$m]:-0}" == 0 ]] && walk "$m" "$m"
done
[[ -n "$cycle" ]] && report "the modules' CORE_USES/UI_USES form a cycle: $cycle"

# ---- Every write of a module goes through a change of the books -------------------------------
# A module (its core and its UI) writes its books only through a books::BooksChange: it saves no
# repository (a ListRepository's or MapRepository's save or update), saves no map through the
# store (saveMap), and names every stored key by books/storage_keys.h, never as a "kavlo_..." text.
# Comments are left out of the search (they may name a key).

# The stored keys named "kavlo_..." in books/storage_keys.h, as an alternation.
stored_keys=""
if [[ -f "$app/books/storage_keys.h" ]]; then
  stored_keys=$(sed -nE 's/.*StorageKey [A-Za-z0-9_]+\{[^,]+, *"(kavlo_[A-Za-z0-9_]+)"\}.*/\1/p' "$app/books/storage_keys.h" \
                  | sort -u | paste -sd'|')
fi
write_files=()
for m in "${modules[@]}"; do
  for part in core ui; do
    [[ -d "$app/$m/$part" ]] && mapfile -t -O "${#write_files[@]}" write_files < <(find "$app/$m/$part" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  done
done

repository_saves=""
map_saves=""
key_texts=""
if [[ ${#write_files[@]} -gt 0 ]]; then
  # One pass collects the repositories each file (with its header of the same name) holds by name,
  # the second finds the writes: "kind<TAB>file:line" per hit.
  while IFS=$'\t' read -r kind where; do
    rel="${where#"$app"/}"
    m="${rel%%/*}"; rest="${rel#*/}"; part="${rest%%/*}"
    line="$m's $part: app/$rel"
    case "$kind" in
      repository) repository_saves+=$'\n'"$line" ;;
      map) map_saves+=$'\n'"$line" ;;
      key) key_texts+=$'\n'"$line" ;;
    esac
  done < <(awk -v keys="$stored_keys" '
    # The line without its comments (the insides of block comments blanked as well).
    function code(line,   out, i, n, c, two, quote) {
      out = ""; quote = ""; n = length(line); i = 1
      while (i <= n) {
        c = substr(line, i, 1); two = substr(line, i, 2)
        if (block) { if (two == "*/") { block = 0; i += 2 } else { i++ }; continue }
        if (quote != "") {
          out = out c
          if (c == "\\") { out = out substr(line, i + 1, 1); i += 2; continue }
          if (c == quote) quote = ""
          i++; continue
        }
        if (two == "//") break
        if (two == "/*") { block = 1; i += 2; continue }
        if (c == "\"") quote = c
        out = out c; i++
      }
      return out
    }
    FNR == 1 { block = 0; stem = FILENAME; sub(/\.(h|cpp)$/, "", stem) }
    {
      c = code($0)
      if (pass == 1) {
        s = c
        while (match(s, /(List|Map)Repository[ ]*[&*>]*[ ]*(const[ ]*[&*]?[ ]*)?[A-Za-z_][A-Za-z0-9_]*/)) {
          d = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
          sub(/.*[^A-Za-z0-9_]/, "", d)
          if (d != "const") names[stem] = names[stem] "|" d
        }
        next
      }
      if (c ~ /(\.|->)(list|map)\(([^()]|\([^()]*\))*\)[ ]*(\.|->)[ ]*(save|update)\(/ ||
          (stem in names && c ~ ("(^|[^A-Za-z0-9_])(" substr(names[stem], 2) ")(\\(([^()]|\\([^()]*\\))*\\))?[ ]*(\\.|->)[ ]*(save|update)\\(")))
        print "repository\t" FILENAME ":" FNR
      if (c ~ /(^|[^A-Za-z0-9_])saveMap(LocalOnly)?\(/) print "map\t" FILENAME ":" FNR
      if (keys != "" && c ~ ("\"(" keys ")\"")) print "key\t" FILENAME ":" FNR
    }' pass=1 "${write_files[@]}" pass=2 "${write_files[@]}")
fi
[[ -n "$repository_saves" ]] && report "a module saves a repository (it writes through a BooksChange):$repository_saves"
[[ -n "$map_saves" ]] && report "a module saves a map around a change (BooksChange::map writes it):$map_saves"
[[ -n "$key_texts" ]] && report "a module types a storage key (books/storage_keys.h names it):$key_texts"

if [[ $broken -eq 0 ]]; then echo "module layers: ${#modules[@]} modules, no break"; fi
exit $broken
