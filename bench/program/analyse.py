#!/usr/bin/env python3
"""Reads the events kavlo_ui_probe wrote for the program and for the bare window, and the marks of
bench/program/run.sh, and prints the real program's figures beside the bare window's.

A ping answered later than LATE_MS counts as the UI thread held: the time it was held is the union
of [sent, answered] of those pings; the longest is the latest answer of any ping. A ping never
answered counts until the end of the window looked at."""
import sys

LATE_MS = 50.0


def read(path):
    ev = {"start": None, "lines": [], "pings": [], "rss": [], "end": None}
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


def main():
    app_path, bare_path, hold_path, marks_path, stored = sys.argv[1:6]
    stored = int(stored)
    app, bare, hold, m = read(app_path), read(bare_path), read(hold_path), marks(marks_path)
    rows = []

    def row(name, value, bare_value="", note=""):
        rows.append((name, value, bare_value, note))

    ms = lambda v: "-" if v is None else f"{v:,.0f} ms"
    bare_frame = first_line(bare, "window shown")
    bare_frame = bare_frame - bare["start"] if bare_frame else None
    frame = first_line(app, "window shown")
    dash = first_line(app, "shop home shown with its figures")
    row("first frame", ms(frame - app["start"] if frame else None), ms(bare_frame))
    row("dashboard with figures", ms(dash - app["start"] if dash else None), ms(bare_frame), "bare: its first frame")
    settled = m.get("settled", app["end"])
    b_long, b_held = stalls(bare, bare["start"], bare["end"])
    if frame:
        longest, held = stalls(app, frame, settled)
        row(f"start-up ({(settled - app['start']) / 1000:.1f} s to settled): longest unanswered ping", ms(longest), ms(b_long))
        row("start-up: time the UI thread did not answer (pings later than 50 ms)", ms(held), ms(b_held))
    rss = rss_at(app, settled)
    bare_rss = rss_at(bare, bare["end"])
    if rss:
        row("memory after load", f"{rss / 1024:,.0f} MB", f"{bare_rss / 1024:,.0f} MB" if bare_rss else "-")
        row("memory per stored byte", f"{rss * 1024 / stored:.2f}", "",
            f"{(rss - (bare_rss or 0)) * 1024 / stored:.2f} beyond the bare window; {stored / 1e6:.0f} MB stored")
    for mark, name in (("save-pressed", "first sale of the book"), ("next-save-pressed", "next sale")):
        if mark not in m:
            continue
        saved = first_line(app, "post-save actions shown", m[mark])
        longest, held = stalls(app, m[mark], saved or settled)
        row(f"Save to \"Invoice saved\" (3 scanned lines), {name}", ms(saved - m[mark] if saved else None), "",
            f"longest unanswered ping {longest:,.0f} ms")
    if "pull-pressed" in m:
        pulled = first_line(app, "pull ended", m["pull-pressed"])
        # The window's answers are watched until the program settles after the pull: the screens
        # read the merged lists again after "pull ended", and a hold there is the pull's too.
        end = m.get("done") or pulled or m.get("pull-gave-up", app["end"])
        longest, held = stalls(app, m["pull-pressed"], end)
        row("pull of 100 + 100 changed rows (Ctrl+R to merged)", ms(pulled - m["pull-pressed"] if pulled else None), "",
            f"longest unanswered ping {longest:,.0f} ms, held {held:,.0f} ms (until settled)")
    h_long, _ = stalls(hold, hold["start"], hold["end"])
    row("check: the bare window holding its UI thread 300 ms", ms(h_long), "", "the probe must see about 300 ms")

    width = max(len(r[0]) for r in rows)
    print(f"{'':{width}}  {'program':>12}  {'bare window':>12}")
    for name, value, bare_value, note in rows:
        print(f"{name:{width}}  {value:>12}  {bare_value:>12}  {note}")


if __name__ == "__main__":
    main()
