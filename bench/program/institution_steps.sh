# shellcheck shell=bash disable=SC2154  # out, here, probe and mark are institution.sh's
# The steps an owner takes on the busy institution, sourced by institution.sh inside its session once
# the program has settled on the institution's home. Positions are in the program's window (1280 x
# 720, left-to-right, English), the records those kavlo_busy_institution writes. Each step is timed
# by institution_steps.py from its mark (written by xdotool itself right before the key or click) to
# the program's log line that says it is done; the window then settles before the next.

count() { grep -cF -- "$1" "$out/app.events" || true; }
# Waits until the program's log has more than $2 lines with $1 (at most $3 s).
wait_line() {
  local text="$1" before="$2" until=$((SECONDS + $3))
  while ((SECONDS < until)); do
    [[ $(count "$text") -gt "$before" ]] && return 0
    kill -0 "$probe" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}
# The window answered every ping within 50 ms for 2 s (at most 60 s).
settle() { python3 "$here/settle.py" "$out/app.events" 2000 60000 || true; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# timed NAME LINE XDOTOOL-COMMAND...: marks NAME right before xdotool sends the command (a key, a
# click where the pointer is), waits for one more LINE in the log (at most 120 s), then for the
# window to settle (NAME-settled).
timed() {
  local name="$1" line="$2" before
  shift 2
  before=$(count "$line")
  xdotool exec --sync --args 3 bash -c "echo \$(date +%s%3N) $name >>'$out/marks'" "$@"
  wait_line "$line" "$before" 120 || { mark "$name-gave-up"; import -window root "$out/$name-gave-up.png" 2>/dev/null || true; }
  settle
  mark "$name-settled"
}
# held NAME X Y: a click at X Y whose only figure is the window's longest hold, from the mark NAME
# right before it until the window settled (NAME-settled).
held() {
  press "$2" "$3"
  xdotool exec --sync --args 3 bash -c "echo \$(date +%s%3N) $1 >>'$out/marks'" click 1
  sleep 0.3
  settle
  mark "$1-settled"
}
# timed_keys NAME LINE TEXT: each character of TEXT typed as its own timed step (NAME-1, NAME-2, ...).
timed_keys() {
  local name="$1" line="$2" text="$3" i
  for ((i = 0; i < ${#text}; i++)); do
    timed "$name-$((i + 1))" "$line" key "${text:i:1}"
  done
}
# press X Y: the pointer to a place of the window, then a click there.
press() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.3; }
# On an account's page: Transfer, 300 typed, the next account as the target, the pointer on Save (the
# caller's `timed` clicks it).
transfer_of_300() {
  click 382 388
  sleep 0.5
  xdotool type --delay 15 "300"
  click 757 366
  sleep 0.5
  xdotool key Down Return
  sleep 0.3
  press 895 496
}

# An employee's pay and a transfer, each timed from Save to the end of the lists' save.
save_steps() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  # An employee's pay: the employees (sidebar), the first one's sheet, Pay salary, the amount, Save.
  held employees-open 86 230
  held employee-open 400 359
  click 392 346
  sleep 0.5
  xdotool type --delay 15 "15000"
  press 895 427
  timed pay-save "the institution's lists saved" click 1

  # A transfer: the accounts (sidebar), the first one's page, Transfer, the amount, the next account
  # as the target, Save.
  held accounts-open 97 314
  held account-open 400 344
  transfer_of_300
  timed transfer-save "the institution's lists saved" click 1
}

institution_steps() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true

  # The invoices (sidebar): the list of every invoice to its first rows, then three keystrokes of a
  # search that leaves a few.
  press 78 514
  timed docs-open "institution documents list shown with its rows" click 1
  click 700 253
  timed_keys docs-key "institution documents list rows shown again" "741"

  # The first invoice found, its page scrolled to its actions, and its PDF shared: written into the
  # documents folder (the written file ends the step), then offered to save elsewhere (dismissed).
  # The list stays open beneath the page.
  click 640 354
  settle
  xdotool mousemove --window "$window" 780 500
  for _ in $(seq 1 30); do xdotool click 5; done
  settle
  local before_export="$out/before-export"
  touch "$before_export"
  press 458 666
  xdotool exec --sync --args 3 bash -c "echo \$(date +%s%3N) docs-export >>'$out/marks'" click 1
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    if [[ -n "$(find "$HOME/Documents" -name '*.pdf' -newer "$before_export" -print -quit 2>/dev/null)" ]]; then
      mark docs-export-written
      break
    fi
    sleep 0.01
  done
  settle
  mark docs-export-settled
  xdotool key Escape
  settle

  products_open

  save_steps

  # The stamping tool (the side bar's "Document stamping", the owner's Documents group): a PDF of 10
  # A4 pages picked through the file selector (its path typed), its pages rasterised at 150 dpi; timed
  # from the Return that picks it to the program's line that the document opened, with the window's
  # longest hold meanwhile.
  local pdf="$out/ten-pages.pdf"
  if gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile="$pdf" \
    -c '/Helvetica findfont 36 scalefont setfont 1 1 10 { 72 720 moveto (Page ) show 3 string cvs show showpage } for' \
    >/dev/null 2>&1; then
    click 100 556
    settle
    import -window root "$out/stamp-screen.png" 2>/dev/null || true
    click 839 523                                    # "PDF file": the file selector
    sleep 1.5
    xdotool type --delay 10 "$pdf"
    timed stamp-open "a document to stamp opened" key Return
    import -window root "$out/stamp-opened.png" 2>/dev/null || true
  fi
}

# The staff and account pages and the contracts list, each opened afresh in its own tab and timed to
# the line that says its last row is drawn: every tab but the home closed first, then the
# employees (500), the accounts (50) and the first account's page (1,000 movements), a transfer
# from it saved and its page drawn again, the contracts (2,000) and three keystrokes of a search.
staff_steps() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The tab bar's "close all" (its end, in the window's first 40 px).
  click 1256 20
  settle

  press 86 230
  timed staff-employees "institution list rows drawn: instEmployeesScreen" click 1
  press 97 314
  timed staff-accounts "institution list rows drawn: instBanksScreen" click 1
  press 400 344
  timed staff-account "institution history drawn: instBankDetail" click 1

  transfer_of_300
  timed staff-transfer "institution history drawn: instBankDetail" click 1

  press 86 272
  timed staff-contracts "institution contracts rows drawn:" click 1
  click 700 285
  timed_keys staff-contracts-key "institution contracts rows drawn:" "199"
}

# The products (sidebar) to their first rows, then three keystrokes of a search.
products_open() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  press 80 430
  timed inventory-open "institution inventory shown with its rows" click 1
  click 700 367
  timed_keys inventory-key "institution inventory rows shown again" "123"
}

# An import of products through the window: a workbook of KAVLO_BENCH_IMPORT_ROWS products (20,000
# unless told, names no stored product has) written here, the home's settings, "Store & billing", "Import
# from another program", "Choose a file" with its path typed (import-pick: read and detected, the
# window's hold only), "Preview" (import-preview, to the engine's line) and "Import" (import-run, to
# the engine's line that it was written). Each is timed with the window's longest hold until it
# settled; the import's longest hold is the longest of the three.
import_steps() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  local book="$out/products.xlsx"
  python3 "$here/products_workbook.py" "$book" "${KAVLO_BENCH_IMPORT_ROWS:-20000}" >/dev/null
  xdotool key Escape
  click 72 188; sleep 1; settle                      # the side bar's Home: its tab in front
  click 1228 89; sleep 1; settle                     # the home's settings
  click 990 412; sleep 1; settle                     # "Store & billing"
  click 615 452; sleep 1; settle                     # "Import from another program"
  click 335 343; sleep 1.5                           # "Choose a file": the file selector
  xdotool type --delay 10 "$book"
  xdotool exec --sync --args 3 bash -c "echo \$(date +%s%3N) import-pick >>'$out/marks'" key Return
  sleep 1
  settle
  mark import-pick-settled
  xdotool mousemove --window "$window" 900 500
  for _ in $(seq 1 40); do xdotool click 5; done    # to the page's end: "Preview"
  settle
  press 636 607
  timed import-preview "the institution's import previewed:" click 1
  xdotool mousemove --window "$window" 900 500
  for _ in $(seq 1 40); do xdotool click 5; done    # to the preview's "Import"
  settle
  press 636 587
  timed import-run "the institution's import written:" click 1
  import -window root "$out/import-done.png" 2>/dev/null || true
  xdotool key Escape
  settle
}

# The home's figures and the period report: the home opened again over another tab (a new page,
# its figures worked out again from the lists, or kept), the report opened from the side bar to its
# figures with the sales, then the year's figures from its chip (found by the place the report's
# line names). The window is made taller for these steps, so the side bar shows the report's entry
# without scrolling, and given its size back after them.
figures_steps() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  local report_line="institution report figures shown with the sales:" at
  xdotool windowsize --sync "$window" 1280 1000 2>/dev/null || xdotool windowsize "$window" 1280 1000
  settle
  click 97 314                                       # the accounts, so the home is opened again
  settle
  press 86 188                                       # the side bar's home
  timed dashboard-reopen "institution home shown with its figures" click 1
  press 86 714                                       # the side bar's report (finance group)
  timed report-open "$report_line" click 1
  at=$(grep -F -- "$report_line" "$out/app.events" | tail -n 1 | sed -n 's/.*periodYear \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  if [[ -n "$at" ]]; then
    # shellcheck disable=SC2086  # "X Y"
    press $at
    timed report-year "$report_line" click 1
  else
    mark report-year-not-found
  fi
  import -window root "$out/report-year.png" 2>/dev/null || true
  xdotool windowsize --sync "$window" 1280 720 2>/dev/null || xdotool windowsize "$window" 1280 720
  settle
  settle
}

# A sale at the cash desk into the busy institution's documents, as a seller makes it: the side
# bar's "Switch user", the seller's card, the owner's PIN chosen and confirmed (a device asks for it
# before anyone else uses it; one made for this run), the seller's password (KAVLO_BENCH_SELLER_PASSWORD,
# made per run by institution.sh), the seller's home, "New sale", a product (its code typed in the
# search and its one row chosen), its sheet's "Add", and "Save invoice" with the whole total paid:
# timed from that press to the program's line that the sale is in the books, with the window's
# longest hold until it settled. The dialogs' places are those of the program's 1280 x 720 window.
desk_sale() {
  window=$(xdotool search --onlyvisible --name '^Kavlo$' | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  local password="${KAVLO_BENCH_SELLER_PASSWORD:-}" pin
  [[ -n "$password" ]] || { mark desk-sale-no-seller; return 0; }
  pin=$(python3 -c 'import secrets; print(f"{secrets.randbelow(10**6):06d}")')
  xdotool key Escape
  click 87 689; sleep 1; settle                      # "Switch user"
  import -window root "$out/desk-switch.png" 2>/dev/null || true
  click 800 358; sleep 1; settle                     # the seller's card
  import -window root "$out/desk-pin.png" 2>/dev/null || true
  xdotool type --delay 20 "$pin"; xdotool key Return
  xdotool type --delay 20 "$pin"; xdotool key Return # the PIN chosen and confirmed
  sleep 1; settle
  import -window root "$out/desk-password.png" 2>/dev/null || true
  xdotool type --delay 20 "$password"; xdotool key Return
  sleep 2; settle
  import -window root "$out/desk-home.png" 2>/dev/null || true
  click 283 35; sleep 1; settle                      # "New sale": the sale dialog
  import -window root "$out/desk-new-sale.png" 2>/dev/null || true
  click 542 266                                      # the product search
  xdotool type --delay 30 "C119999"; sleep 1; settle # the last product's code: its one row
  xdotool key Down Return; sleep 1; settle           # chosen: the product's sheet
  import -window root "$out/desk-add-sheet.png" 2>/dev/null || true
  click 785 506; sleep 0.5; settle                   # the sheet's "Add": one in the cart
  import -window root "$out/desk-cart.png" 2>/dev/null || true
  press 910 541                                      # "Save invoice", the whole total paid
  timed desk-sale "the institution's desk sale stored:" click 1
  import -window root "$out/desk-saved.png" 2>/dev/null || true
}
