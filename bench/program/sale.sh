# A sale of three scanned products saved through the sale editor, as a cashier makes it: sourced by
# run.sh inside its session. Positions are in the program's window (1280 x 720, left-to-right), the
# products those the busy profile writes (barcodes 6111000000000 + n).
# save_scanned_sale WINDOW MARK [next]: marks MARK right before the press that saves. The first
# sale opens the editor from the dashboard; "next" makes another in the editor the first one left.
save_scanned_sale() {
  local window="$1" name="$2" next="${3:-}"
  click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
  if [[ -z "$next" ]]; then
    click 870 201                    # the dashboard's "New sale" card
    sleep 1.5
  fi
  click 720 122                      # the product search, where the scanner types
  for code in 6111000000005 6111000000007 6111000000011; do
    xdotool type --delay 15 "$code"
    xdotool key Return
    sleep 0.5
  done
  xdotool key ctrl+s                 # the payment sheet
  sleep 1
  click 760 269                      # its name field
  xdotool type --delay 15 "Bench sale"
  local before
  before=$(count "post-save actions shown")
  # Save, in the dialog's action bar: the mark is written by xdotool itself right before it sends
  # the click, so the tool's own start (20-80 ms on a loaded machine) is not counted as the save's.
  xdotool mousemove --window "$window" 953 577 sleep 0.3 \
    exec --sync --args 3 bash -c "echo \$(date +%s%3N) $name >>'$out/marks'" click 1
  sleep 0.3
  wait_line "post-save actions shown" "$before" 30 || { mark "$name-gave-up"; return 1; }
  # The sheet takes the key once it is shown whole, and a sheet still open would take the next
  # sale's first click as a click outside it: the window answers again first.
  python3 "$here/settle.py" "$out/app.events" 300 10000 || true
  xdotool key Escape
}
