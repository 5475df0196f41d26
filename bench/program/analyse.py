#!/usr/bin/env python3
"""Reads the events kavlo_ui_probe wrote for the program and for the bare window, and the marks of
bench/program/run.sh, and prints the real program's figures beside the bare window's.

    analyse.py APP_EVENTS BARE_EVENTS HOLD_EVENTS MARKS STORED_BYTES [--traffic STANDIN_TRAFFIC]
               [--json FIGURES_JSON] [--sales N] [--load N] [--load-file LOAD_TXT]

A ping answered later than LATE_MS counts as the UI thread held: the time it was held is the union
of [sent, answered] of those pings; the longest is the latest answer of any ping. A ping never
answered counts until the end of the window looked at.

With the stand-in's traffic log (kavlo_standin --traffic-log) it also prints what each part of the
run cost the sync and the CPU: the bytes of the requests' and answers' bodies answered between its
marks, and the process's and the UI thread's CPU time (the probe's cpu events) between them; then
the ten sales in a row. --json writes every figure for bench/program/table.py."""
import argparse
import json
import sys

LATE_MS = 50.0


def read(path):
    ev = {"start": None, "lines": [], "pings": [], "rss": [], "cpu": [], "end": None}
    with open(path, errors="replace") as f:
        for raw in f:
            parts = raw.rstrip("\n").split(" ", 2)
            if len(parts) < 2:
                continue
            t, kind = float(parts[0]), parts[1]
            rest = parts[2] if len(parts) > 2 else ""
            if kind == "start":
                ev["start"] = t
            elif kind in ("out", "err"):
                ev["lines"].append((t, rest))
            elif kind == "ping":
                ev["pings"].append((float(rest), t))
            elif kind == "rss":
                ev["rss"].append((t, int(rest)))
            elif kind == "cpu":
                process, ui = rest.split()
                ev["cpu"].append((t, float(process), float(ui)))
            elif kind == "exit":
                ev["end"] = t
            ev["last"] = t
    if ev["end"] is None:
        ev["end"] = ev.get("last")
    return ev


def first_line(ev, text, after=0.0):
    for t, line in ev["lines"]:
        if t >= after and text in line:
            return t
    return None


def stalls(ev, a, b, sent_times=None):
    """Longest answer time and held time (union of late pings) for pings sent in [a, b]."""
    answered = {s: r for s, r in ev["pings"]}
    longest, spans = 0.0, []
    for s, r in ev["pings"]:
        if s < a or s > b:
            continue
        r = min(r, b) if r > b else r
        lat = r - s
        longest = max(longest, lat)
        if lat > LATE_MS:
            spans.append((s, r))
    # Pings sent while the thread was held but not answered before the end show as a gap in the
    # answers: the time from the last answer to b.
    answers = sorted(r for s, r in ev["pings"] if a <= r <= b)
    if answers and b - answers[-1] > LATE_MS:
        longest = max(longest, b - answers[-1])
        spans.append((answers[-1], b))
    spans.sort()
    held, cur = 0.0, None
    for s, r in spans:
        if cur and s <= cur[1]:
            cur = (cur[0], max(cur[1], r))
        else:
            if cur:
                held += cur[1] - cur[0]
            cur = (s, r)
    if cur:
        held += cur[1] - cur[0]
    return longest, held


def rss_at(ev, t):
    best = None
    for when, kb in ev["rss"]:
        if when <= t and kb > 0:
            best = kb
    return best


def marks(path):
    out = {}
    with open(path) as f:
        for raw in f:
            t, name = raw.split()
            out.setdefault(name, float(t))
    return out


def cpu_at(ev, t):
    """The process's and the UI thread's CPU ms at the last sample up to t (none at its start)."""
    best = (0.0, 0.0) if ev["start"] is not None and t >= ev["start"] else None
    for when, process, ui in ev["cpu"]:
        if when > t:
            break
        best = (process, ui)
    return best


def cpu_between(ev, a, b):
    start, end = cpu_at(ev, a), cpu_at(ev, b)
    if start is None or end is None:
        return None
    return end[0] - start[0], end[1] - start[1]


def read_traffic(path):
    """The stand-in's answered requests: (ms, method, path, status, up bytes, down bytes, texts), the
    texts each (name, bytes, mark) as a sync push or pull named them."""
    out = []
    with open(path, errors="replace") as f:
        for raw in f:
            parts = raw.split()
            if len(parts) < 6:
                continue
            texts = []
            for token in parts[6:]:
                name, _, rest = token.partition("=")
                size, _, flag = rest.partition(",")
                texts.append((name, int(size), flag))
            out.append((float(parts[0]), parts[1], parts[2], int(parts[3]), int(parts[4]), int(parts[5]), texts))
    return out


SALES_LIST = "kavlo/kavlo_sales"


def traffic_between(traffic, a, b):
    """What the requests answered in (a, b] moved."""
    got = {"requests": 0, "up": 0, "down": 0, "own_back": 0, "sales_pushes": 0, "sales_pushes_refused": 0,
           "pushes": 0, "pulls": 0}
    for t, _method, path, _status, up, down, texts in traffic:
        if not a < t <= b:
            continue
        got["requests"] += 1
        got["up"] += up
        got["down"] += down
        if path.endswith("/sync/push"):
            got["pushes"] += 1
            for name, _size, flag in texts:
                if name == SALES_LIST:
                    got["sales_pushes"] += 1
                    if flag == "refused":
                        got["sales_pushes_refused"] += 1
        if path.endswith("/sync/pull"):
            got["pulls"] += 1
            got["own_back"] += sum(size for _name, size, flag in texts if flag == "own")
    return got


def size_text(n):
    if n is None:
        return "-"
    for unit, scale in (("GB", 1e9), ("MB", 1e6), ("KB", 1e3)):
        if abs(n) >= scale:
            return f"{n / scale:,.1f} {unit}"
    return f"{n:,.0f} B"


def main():
    parser = argparse.ArgumentParser()
    for name in ("app", "bare", "hold", "marks"):
        parser.add_argument(name)
    parser.add_argument("stored", type=int)
    parser.add_argument("--traffic")
    parser.add_argument("--json")
    parser.add_argument("--sales", type=int)
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--load-file")
    # The line the program logs once its home shows its figures (the institution's run names its own).
    parser.add_argument("--home-line", default="shop home shown with its figures")
    args = parser.parse_args()
    stored = args.stored
    app, bare, hold, m = read(args.app), read(args.bare), read(args.hold), marks(args.marks)
    rows = []
    figures = {"sales": args.sales, "stored_bytes": stored, "busy_cores": args.load}
    if args.load_file:
        try:
            figures["load_averages"] = [line.split("load average:")[1].split(",")[0].strip()
                                        for line in open(args.load_file) if "load average:" in line]
        except OSError:
            pass

    def row(name, value, bare_value="", note=""):
        rows.append((name, value, bare_value, note))

    ms = lambda v: "-" if v is None else f"{v:,.0f} ms"
    bare_frame = first_line(bare, "window shown")
    bare_frame = bare_frame - bare["start"] if bare_frame else None
    frame = first_line(app, "window shown")
    dash = first_line(app, args.home_line)
    row("first frame", ms(frame - app["start"] if frame else None), ms(bare_frame))
    row("dashboard with figures", ms(dash - app["start"] if dash else None), ms(bare_frame), "bare: its first frame")
    figures["first_frame_ms"] = frame - app["start"] if frame else None
    figures["bare_first_frame_ms"] = bare_frame
    figures["dashboard_ms"] = dash - app["start"] if dash else None
    settled = m.get("settled", app["end"])
    b_long, b_held = stalls(bare, bare["start"], bare["end"])
    figures["bare_longest_ping_ms"] = b_long
    if frame:
        longest, held = stalls(app, frame, settled)
        row(f"start-up ({(settled - app['start']) / 1000:.1f} s to settled): longest unanswered ping", ms(longest), ms(b_long))
        row("start-up: time the UI thread did not answer (pings later than 50 ms)", ms(held), ms(b_held))
        figures["startup_longest_ping_ms"] = longest
    rss = rss_at(app, settled)
    bare_rss = rss_at(bare, bare["end"])
    if rss:
        row("memory after load", f"{rss / 1024:,.0f} MB", f"{bare_rss / 1024:,.0f} MB" if bare_rss else "-")
        row("memory per stored byte", f"{rss * 1024 / stored:.2f}", "",
            f"{(rss - (bare_rss or 0)) * 1024 / stored:.2f} beyond the bare window; {stored / 1e6:.0f} MB stored")
        figures["memory_per_stored_byte"] = rss * 1024 / stored
    for mark, name, key in (("save-pressed", "first sale of the book", "first_save"),
                            ("next-save-pressed", "next sale", "next_save")):
        if mark not in m:
            continue
        saved = first_line(app, "post-save actions shown", m[mark])
        longest, held = stalls(app, m[mark], saved or settled)
        row(f"Save to \"Invoice saved\" (3 scanned lines), {name}", ms(saved - m[mark] if saved else None), "",
            f"longest unanswered ping {longest:,.0f} ms")
        figures[f"{key}_ms"] = saved - m[mark] if saved else None
    if "invoice-save-pressed" in m:
        saved = first_line(app, "snack shown: Saved", m["invoice-save-pressed"])
        longest, held = stalls(app, m["invoice-save-pressed"], m.get("invoice-settled") or saved or app["end"])
        row("Save to \"Saved\" (an institution invoice of one service line)", ms(saved - m["invoice-save-pressed"] if saved else None),
            ms(b_long), f"longest unanswered ping {longest:,.0f} ms (until settled); bare: its longest ping")
        figures["invoice_save_ms"] = saved - m["invoice-save-pressed"] if saved else None
        figures["invoice_save_longest_ping_ms"] = longest
    if "pull-pressed" in m:
        pulled = first_line(app, "pull ended", m["pull-pressed"])
        # The window's answers are watched until the program settles after the pull: the screens
        # read the merged lists again after "pull ended", and a hold there is the pull's too.
        end = m.get("done") or pulled or m.get("pull-gave-up", app["end"])
        longest, held = stalls(app, m["pull-pressed"], end)
        row("pull of 100 + 100 changed rows (Ctrl+R to merged)", ms(pulled - m["pull-pressed"] if pulled else None), "",
            f"longest unanswered ping {longest:,.0f} ms, held {held:,.0f} ms (until settled)")
        figures["pull_ms"] = pulled - m["pull-pressed"] if pulled else None
        figures["pull_longest_ping_ms"] = longest
    h_long, _ = stalls(hold, hold["start"], hold["end"])
    row("check: the bare window holding its UI thread 300 ms", ms(h_long), "", "the probe must see about 300 ms")
    figures["hold_check_ms"] = h_long

    width = max(len(r[0]) for r in rows)
    print(f"{'':{width}}  {'program':>12}  {'bare window':>12}")
    for name, value, bare_value, note in rows:
        print(f"{name:{width}}  {value:>12}  {bare_value:>12}  {note}")

    if args.traffic:
        sync_figures(args.traffic, app, bare, m, figures)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


def sync_figures(traffic_path, app, bare, m, figures):
    """What each part of the run cost the sync (the stand-in's traffic) and the CPU, and the ten
    sales in a row."""
    traffic = read_traffic(traffic_path)
    ms = lambda v: "-" if v is None else f"{v:,.0f} ms"
    print()
    # What a window costs while it only answers the probe's pings: the bare window's CPU from a
    # second after its first frame to its end, per second.
    bare_rate = None
    bare_frame = first_line(bare, "window shown")
    if bare_frame and bare["end"] > bare_frame + 2000:
        bare_cpu = cpu_between(bare, bare_frame + 1000, bare["end"])
        if bare_cpu:
            seconds = (bare["end"] - bare_frame - 1000) / 1000
            bare_rate = (bare_cpu[0] / seconds, bare_cpu[1] / seconds)
            figures["bare_cpu_ms_per_s"] = list(bare_rate)
            print(f"the bare window's own CPU, answering the pings: {bare_rate[0]:,.0f} ms a second "
                  f"(UI thread {bare_rate[1]:,.0f} ms)")
    # The parts, each between two marks; a part the run did not reach is left out.
    parts = [("start-up (start to settled)", "startup", app["start"], m.get("settled")),
             ("first sale (to the window settled; the stand-in refuses the sales list)", "first_sale",
              m.get("settled"), m.get("first-sale-settled")),
             ("next sale (the same)", "next_sale", m.get("first-sale-settled"), m.get("next-sale-settled")),
             ("the other device's pull (Ctrl+R to the sync settled)", "pull", m.get("pull-pressed"),
              m.get("pull-sync-settled") or m.get("done")),
             ("ten sales (first to the sync settled)", "ten", m.get("ten-start"),
              m.get("ten-settled") or m.get("ten-unsettled"))]
    header = ["part", "up", "down", "own texts back", "sales list pushes", "process CPU", "UI-thread CPU", "time"]
    lines = []
    for name, key, a, b in parts:
        if a is None or b is None:
            continue
        got = traffic_between(traffic, a, b)
        cpu = cpu_between(app, a, b)
        figures[f"{key}_sync"] = got
        figures[f"{key}_cpu_ms"] = list(cpu) if cpu else None
        figures[f"{key}_span_ms"] = b - a
        lines.append([name, size_text(got["up"]), size_text(got["down"]), size_text(got["own_back"]),
                      str(got["sales_pushes"]), ms(cpu[0] if cpu else None), ms(cpu[1] if cpu else None),
                      f"{(b - a) / 1000:,.1f} s"])
    widths = [max(len(r[i]) for r in [header] + lines) for i in range(len(header))]
    for r in [header] + lines:
        print("  ".join(r[0].ljust(widths[0]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))

    if "ten-start" not in m:
        return
    end = m.get("ten-settled") or m.get("ten-unsettled")
    presses = [m[k] for k in (f"ten-{i}-save-pressed" for i in range(1, 11)) if k in m]
    # A sale whose save was not seen within the script's wait counts as not saved (a later line is
    # the next sale's).
    saves = []
    for i in range(1, 11):
        pressed = m.get(f"ten-{i}-save-pressed")
        if pressed is None or f"ten-{i}-save-pressed-gave-up" in m:
            continue
        saved = first_line(app, "post-save actions shown", pressed)
        if saved:
            saves.append(saved - pressed)
    count = len(saves)
    figures["ten_saved"] = count
    figures["ten_settled"] = "ten-settled" in m
    print()
    print(f"ten sales in a row, one begun every 5 s: {count} saved")
    if count == 0 or end is None:
        return
    got = figures["ten_sync"]
    cpu = figures["ten_cpu_ms"]
    longest, held = stalls(app, m["ten-start"], end)
    # The pushes and requests the program's log says failed (a time-out, a dropped connection).
    failed = sum(1 for t, line in app["lines"] if m["ten-start"] <= t <= end and "/sync/push" in line and " failed:" in line)
    # Beyond the bare window's: the CPU the window would spend answering the pings over the same time
    # taken away (the aims are about the program's work, not the probe's).
    span = end - m["ten-start"]
    beyond = None
    if cpu and bare_rate:
        beyond = ((cpu[0] - bare_rate[0] * span / 1000) / count, (cpu[1] - bare_rate[1] * span / 1000) / count)
    figures.update({
        "ten_up_per_sale": got["up"] / count, "ten_down_per_sale": got["down"] / count,
        "ten_cpu_per_sale_ms": cpu[0] / count if cpu else None, "ten_ui_cpu_per_sale_ms": cpu[1] / count if cpu else None,
        "ten_cpu_per_sale_beyond_bare_ms": beyond[0] if beyond else None,
        "ten_ui_cpu_per_sale_beyond_bare_ms": beyond[1] if beyond else None,
        "ten_longest_ping_ms": longest, "ten_held_ms": held, "ten_failed_pushes": failed,
        "ten_save_mean_ms": sum(saves) / count, "ten_save_max_ms": max(saves),
        "ten_settle_after_last_save_ms": (m["ten-settled"] - m["ten-saved"]) if "ten-settled" in m and "ten-saved" in m else None,
        "ten_span_s": (presses[-1] - presses[0]) / 1000 if len(presses) > 1 else None})
    settle = figures["ten_settle_after_last_save_ms"]
    rows = [("bytes up per sale (mean; the whole ten)", f"{size_text(got['up'] / count)}; {size_text(got['up'])}"),
            ("bytes down per sale (mean; the whole ten)", f"{size_text(got['down'] / count)}; {size_text(got['down'])}"),
            ("texts of its own pulled back (the whole ten)", size_text(got["own_back"])),
            ("pushes of the sales list (refused)", f"{got['sales_pushes']} ({got['sales_pushes_refused']})"),
            ("sync requests: pushes / pulls / push requests failed", f"{got['pushes']} / {got['pulls']} / {failed}"),
            ("process CPU per sale (beyond the bare window's)",
             f"{ms(figures['ten_cpu_per_sale_ms'])} ({ms(figures['ten_cpu_per_sale_beyond_bare_ms'])})"),
            ("UI-thread CPU per sale (beyond the bare window's)",
             f"{ms(figures['ten_ui_cpu_per_sale_ms'])} ({ms(figures['ten_ui_cpu_per_sale_beyond_bare_ms'])})"),
            ("the ten begun over", "-" if figures["ten_span_s"] is None else f"{figures['ten_span_s'] + 5:,.0f} s"),
            ("Save to \"Invoice saved\", mean / longest", f"{ms(sum(saves) / count)} / {ms(max(saves))}"),
            ("longest unanswered ping (bare window's worst)", f"{ms(longest)} ({ms(figures['bare_longest_ping_ms'])})"),
            ("time the UI thread did not answer", ms(held)),
            ("sync settled after the last save", "not within the limit" if settle is None else f"{settle / 1000:,.1f} s")]
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print(f"  {name:{width}}  {value}")


if __name__ == "__main__":
    main()
