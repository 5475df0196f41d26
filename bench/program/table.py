#!/usr/bin/env python3
"""One markdown table of runs of bench/program/run.sh (their figures.json, written by analyse.py):
a column per run, sorted by sales and then by the cores kept busy, each figure beside the bare
window's of the same run where there is one, and the aim of each row. A figure that misses its aim
is marked with a cross. Under the table, each run's time, commit and load average.

    table.py RUN_DIR...
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from analyse import size_text  # noqa: E402


def ms(v):
    return "-" if v is None else f"{v:,.0f} ms"


# Bytes as the run's own figures write them.
size = size_text


def missed(value, ok):
    """The cell, crossed when the figure misses its aim (ok False); as it is when there is no aim."""
    return f"✗ {value}" if ok is False else value


def big(f):
    # The aims kept from the earlier table hold three times over at 300,000 sales.
    return 3 if (f.get("sales") or 0) >= 300000 else 1


def below(value, limit):
    return None if value is None or limit is None else value <= limit


def first_frame(f):
    frame, bare = f.get("first_frame_ms"), f.get("bare_first_frame_ms")
    ratio = f", {frame / bare:.1f}×" if frame and bare else ""
    return missed(f"{ms(frame)} ({ms(bare)}{ratio})", below(frame, 1.5 * bare if bare else None))


def beyond_bare(value, f, margin):
    bare = f.get("bare_longest_ping_ms")
    return below(value, bare + margin if bare is not None else None)


def startup_ping(f):
    value = f.get("startup_longest_ping_ms")
    return missed(f"{ms(value)} ({ms(f.get('bare_longest_ping_ms'))})", beyond_bare(value, f, 50 * big(f)))


def dashboard(f):
    return missed(ms(f.get("dashboard_ms")), below(f.get("dashboard_ms"), 1500 * big(f)))


def memory(f):
    value = f.get("memory_per_stored_byte")
    # A small book's figure is mostly what the program holds whatever the book: no aim below 100,000.
    limit = 2.5 * big(f) if (f.get("sales") or 0) >= 100000 else None
    return missed("-" if value is None else f"{value:.2f}", below(value, limit))


def saves(f):
    first, next_ = f.get("first_save_ms"), f.get("next_save_ms")
    ok = None if first is None or next_ is None else max(first, next_) <= 100 * big(f)
    return missed(f"{ms(first)} / {ms(next_)}", ok)


def pull(f):
    value, ping = f.get("pull_ms"), f.get("pull_longest_ping_ms")
    ok = below(value, 1000 * big(f))
    held = beyond_bare(ping, f, 50)
    if ok is not None and held is not None:
        ok = ok and held
    return missed(f"{ms(value)} ({ms(ping)})", ok)


def ten(f, key, text, limit=None):
    if not f.get("ten_saved"):
        return "-"
    value = f.get(key)
    return missed(text(value), below(value, limit))


def cpu(f, key, limit):
    """The CPU beyond what the bare window spends answering the pings over the same time (the aim's
    figure), and all of it."""
    if not f.get("ten_saved"):
        return "-"
    beyond, whole = f.get(f"{key}_beyond_bare_ms"), f.get(f"{key}_ms")
    return missed(f"{ms(beyond)} ({ms(whole)})", below(beyond, limit))


def ten_up(f):
    got = f.get("ten_sync") or {}
    return ten(f, "ten_up_per_sale", lambda v: f"{size(v)} ({size(got.get('up'))})")


def ten_down(f):
    got = f.get("ten_sync") or {}
    return ten(f, "ten_down_per_sale", lambda v: f"{size(v)} ({size(got.get('down'))})")


def ten_own(f):
    if not f.get("ten_saved"):
        return "-"
    back = (f.get("ten_sync") or {}).get("own_back")
    return missed(size(back), back == 0 if back is not None else None)


def ten_pushes(f):
    if not f.get("ten_saved"):
        return "-"
    got = f.get("ten_sync") or {}
    pushes = got.get("sales_pushes")
    refused = got.get("sales_pushes_refused") or 0
    return missed(f"{pushes}" + (f" ({refused} refused)" if refused else ""), below(pushes, 2))


def ten_ping(f):
    if not f.get("ten_saved"):
        return "-"
    value = f.get("ten_longest_ping_ms")
    return missed(f"{ms(value)} ({ms(f.get('bare_longest_ping_ms'))})", beyond_bare(value, f, 50))


def ten_saves(f):
    if not f.get("ten_saved"):
        return "-"
    mean, longest = f.get("ten_save_mean_ms"), f.get("ten_save_max_ms")
    return missed(f"{ms(mean)} / {ms(longest)}", below(longest, 100 * big(f)))


def ten_settled(f):
    if not f.get("ten_saved"):
        return "-"
    failed = f.get("ten_failed_pushes")
    after = f.get("ten_settle_after_last_save_ms")
    settled = "not settled" if after is None else f"settled {after / 1000:,.1f} s after the last save"
    return missed(f"{failed} failed; {settled}", failed == 0 and after is not None)


def bare_cpu(f):
    value = f.get("bare_cpu_ms_per_s")
    return "-" if value is None else f"{value[0]:,.0f} ms (UI thread {value[1]:,.0f} ms)"


def ten_span(f):
    span = f.get("ten_span_s")
    saved = f.get("ten_saved")
    return "-" if span is None else f"{saved} saved, begun over {span + 5:,.0f} s"


ROWS = [
    ("first frame (bare window's, times)", "1.5 × bare", first_frame),
    ("dashboard with figures", "1.5 s (4.5 s at 300,000)", dashboard),
    ("start-up: longest unanswered ping (bare window's worst)", "bare + 50 ms (+ 150 ms at 300,000)", startup_ping),
    ("memory at the settle point, per stored byte", "2.5 at 100,000 (7.5 at 300,000)", memory),
    ("Save to \"Invoice saved\", first / next sale", "100 ms (300 ms at 300,000)", saves),
    ("pull of 100 + 100 changed rows, Ctrl+R to merged (longest ping until settled)",
     "1 s (3 s at 300,000), ping bare + 50 ms", pull),
    ("ten sales: bytes up per sale (the ten)", "the change's, not the book's", ten_up),
    ("ten sales: bytes down per sale (the ten)", "the change's, not the book's", ten_down),
    ("ten sales: saved, and the time they were begun over", "10, 50 s", ten_span),
    ("ten sales: texts of its own pulled back", "none", ten_own),
    ("ten sales: pushes of the sales list", "2", ten_pushes),
    ("ten sales: process CPU per sale, beyond the bare window's (all of it)", "1 s",
     lambda f: cpu(f, "ten_cpu_per_sale", 1000)),
    ("ten sales: UI-thread CPU per sale, beyond the bare window's (all of it)", "100 ms",
     lambda f: cpu(f, "ten_ui_cpu_per_sale", 100)),
    ("ten sales: Save to \"Invoice saved\", mean / longest", "100 ms (300 ms at 300,000)", ten_saves),
    ("ten sales: longest unanswered ping (bare window's worst)", "bare + 50 ms", ten_ping),
    ("ten sales: push requests failed; the sync after the last save", "none; settles", ten_settled),
    ("the bare window's CPU a second, answering the pings", "-", bare_cpu),
]


def run_name(f):
    sales = f"{f.get('sales') or 0:,}"
    busy = f.get("busy_cores") or 0
    return f"{sales} quiet" if busy == 0 else f"{sales}, {busy} {'core' if busy == 1 else 'cores'} busy"


def main():
    runs = []
    for folder in sys.argv[1:]:
        path = os.path.join(folder, "figures.json")
        if not os.path.exists(path):
            continue
        with open(path) as fh:
            f = json.load(fh)
        info = os.path.join(folder, "run.txt")
        f["_info"] = open(info).read().strip() if os.path.exists(info) else ""
        runs.append(f)
    if not runs:
        print("no runs with figures.json", file=sys.stderr)
        return 1
    runs.sort(key=lambda f: (f.get("sales") or 0, f.get("busy_cores") or 0))
    print("| measured | aim | " + " | ".join(run_name(f) for f in runs) + " |")
    print("|---|---|" + "---|" * len(runs))
    for name, aim, cell in ROWS:
        print(f"| {name} | {aim} | " + " | ".join(cell(f) for f in runs) + " |")
    print()
    for f in runs:
        loads = "-".join(f.get("load_averages") or [])
        stored = f.get("stored_bytes")
        print(f"- {run_name(f)} ({size(stored)} stored): load average {loads or '-'}; {f['_info']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
