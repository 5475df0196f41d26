#!/usr/bin/env python3
"""The pings the window answered late in a run of bench/program/run.sh, each with the program's
log lines from its sending to its answer: where the UI thread was held and what it was doing.

    bench/program/holds.py build/bench-program/app.events [late_ms=50]
"""
import sys


def main() -> None:
    events = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 50.0
    lines = open(events, errors="replace").read().splitlines()
    start = float(lines[0].split()[0])
    logs = []
    pings = []
    for line in lines:
        parts = line.split(" ", 2)
        if len(parts) < 3:
            continue
        at = float(parts[0])
        if parts[1] in ("err", "out"):
            logs.append((at, parts[2][:140]))
        elif parts[1] == "ping":
            pings.append((float(parts[2].split()[0]), at))
    held_until = 0.0
    for sent, answered in pings:
        late = answered - sent
        # One line per hold: the first ping sent into it, which waited the longest.
        if late <= limit or sent < held_until:
            continue
        held_until = answered
        near = [f"{(t - start) / 1000:.2f} s {text}" for t, text in logs if sent - 30 <= t <= answered + 5][-4:]
        print(f"{(sent - start) / 1000:7.2f} s  held {late:5.0f} ms  " + " | ".join(near))


if __name__ == "__main__":
    main()
