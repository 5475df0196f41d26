#!/usr/bin/env python3
"""The steps bench/program/institution.sh drives on the busy institution, each timed from the mark
written right before its key or click to the program's log line that says it is done, with the
longest unanswered ping from the mark until the window settled after it (the bare window's worst
beside it, over its whole run).

    institution_steps.py APP_EVENTS BARE_EVENTS MARKS [--json FIGURES_JSON]

A step is the mark NAME (right before the press), the line it waits for (or "mark:OTHER", a mark the
script writes when it sees the step done outside the program, a file written say), and NAME-settled
(the window answered every ping within 50 ms for a while after it); a step with no line (a click
that opens a screen with no line of its own) has only its hold. A keystroke step repeated
(NAME-1, NAME-2, ...) is printed as its range."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from analyse import first_line, read, stalls  # noqa: E402

# (mark, the line that ends it, what it is, the aim)
STEPS = [
    ("docs-open", "institution documents list shown with its rows", "documents list to its first rows", "200 ms"),
    ("docs-key", "institution documents list rows shown again", "documents list: a search keystroke to its rows", "100 ms"),
    ("docs-export", "mark:docs-export-written", "a document's PDF written (share) from its page", "-"),
    ("inventory-open", "institution inventory shown with its rows", "inventory to its first rows", "200 ms"),
    ("inventory-key", "institution inventory rows shown again", "inventory: a search keystroke to its rows", "100 ms"),
    ("employees-open", "", "the employees (500) opened: the window's hold", "-"),
    ("employee-open", "", "an employee's pay sheet opened", "-"),
    ("pay-save", "the institution's lists saved", "an employee's pay: Save to saved", "100 ms"),
    ("accounts-open", "", "the accounts (50) opened", "-"),
    ("account-open", "", "an account's page (1,000 movements) opened", "-"),
    ("transfer-save", "the institution's lists saved", "a transfer between accounts: Save to saved", "100 ms"),
    ("stamp-open", "a document to stamp opened", "a PDF of 10 pages opened for stamping", "off the window"),
    ("staff-employees", "institution list rows drawn: instEmployeesScreen", "the employees (500) opened, to the last row", "-"),
    ("staff-accounts", "institution list rows drawn: instBanksScreen", "the accounts (50) opened, to the last row", "-"),
    ("staff-account", "institution history drawn: instBankDetail", "an account's page (1,000 movements), to the last row", "-"),
    ("staff-transfer", "institution history drawn: instBankDetail", "a transfer: Save to its page drawn again", "-"),
    ("staff-contracts", "institution contracts rows drawn:", "the contracts (2,000) opened, to the last row", "-"),
    ("staff-contracts-key", "institution contracts rows drawn:", "contracts: a search keystroke to its rows", "100 ms"),
    ("import-pick", "", "import: a workbook of products picked, read and detected", "bare + 50 ms"),
    ("import-preview", "the institution's import previewed:", "import: Preview to its counts", "bare + 50 ms"),
    ("import-run", "the institution's import written:", "import: Import to written", "bare + 50 ms"),
    ("dashboard-reopen", "institution home shown with its figures", "the home opened again, to its figures", "300 ms"),
    ("report-open", "institution report figures shown with the sales:", "the period report opened, to its figures with the sales", "-"),
    ("report-year", "institution report figures shown with the sales:", "the report's year chosen, to its figures", "300 ms"),
    ("desk-sale", "the institution's desk sale stored:", "a cash-desk sale: Save sale to stored", "100 ms"),
]


def read_marks(path):
    out = []
    with open(path) as f:
        for raw in f:
            parts = raw.split()
            if len(parts) == 2:
                out.append((parts[1], float(parts[0])))
    return out


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("bare")
    parser.add_argument("marks")
    parser.add_argument("--json")
    args = parser.parse_args()
    app, bare = read(args.app), read(args.bare)
    marks = read_marks(args.marks)
    settled = {name[: -len("-settled")]: t for name, t in marks if name.endswith("-settled")}
    bare_longest, _ = stalls(bare, bare["start"], bare["end"])
    figures = {"bare_longest_ping_ms": bare_longest}
    rows = []
    for step, line, what, aim in STEPS:
        times, holds = [], []
        for name, at in marks:
            if name != step and not (name.startswith(step + "-") and name[len(step) + 1:].isdigit()):
                continue
            if not line:
                done = None  # a step whose only figure is the hold
            elif line.startswith("mark:"):
                done = next((t for other, t in marks if other == line[5:] and t >= at), None)
            else:
                done = first_line(app, line, at)
            end = settled.get(name) or done or app["end"]
            longest, _ = stalls(app, at, end)
            if line:
                times.append(done - at if done is not None and done <= end else None)
            holds.append(longest)
        if not holds:
            continue
        got = [t for t in times if t is not None]
        span = lambda v: "-" if not v else (f"{min(v):,.0f} ms" if round(min(v)) == round(max(v)) else f"{min(v):,.0f}-{max(v):,.0f} ms")
        missed = len(times) - len(got)
        rows.append((what, aim, span(got) + (f" ({missed} never)" if missed else "") if times else "-", span(holds)))
        figures[step] = {"ms": times, "longest_ping_ms": holds}
    width = max([len(r[0]) for r in rows] + [10])
    print(f"{'step':{width}}  {'aim':>8}  {'figure':>16}  {'longest ping':>14}  (bare window's worst: {bare_longest:,.0f} ms)")
    for what, aim, got, hold in rows:
        print(f"{what:{width}}  {aim:>8}  {got:>16}  {hold:>14}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
