#!/usr/bin/env python3
"""What the window's thread was doing in each late ping of a run with perf samples
(KAVLO_BENCH_PERF=1 bench/program/institution.sh): for every hold longer than late_ms, the
functions on the UI thread's stacks while it held, each counted once a sample, most frequent first.

    bench/program/hold_frames.py build/bench-institution [late_ms=40] [top=18]

Times are the wall clock's on both sides (the probe's events, perf's CLOCK_REALTIME samples)."""
import collections
import os
import re
import subprocess
import sys

# Frames that say nothing of the hold: the event loop and the runtime beneath every sample.
NOISE = re.compile(r"^(\[unknown\]|_start|__libc_start|main$|QCoreApplication::exec|QGuiApplication::exec|QApplication::exec|"
                   r"QEventLoop::exec|QEventDispatcher|g_main_context|g_main_loop|postEventSourceDispatch|"
                   r"QCoreApplication::notifyInternal|QApplication::notify|QApplicationPrivate::notify_helper)")


def holds(events, limit):
    lines = open(events, errors="replace").read().splitlines()
    start = float(lines[0].split()[0])
    pid = lines[0].split()[2] if len(lines[0].split()) > 2 else None
    for line in lines:
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "start":
            pid = parts[2]
            break
    out = []
    held_until = 0.0
    for line in lines:
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[1] != "ping":
            continue
        sent, answered = float(parts[2].split()[0]), float(parts[0])
        if answered - sent <= limit or sent < held_until:
            continue
        held_until = answered
        out.append((sent, answered))
    return start, pid, out


def samples(data, pid, sent_ms, answered_ms):
    window = f"{sent_ms / 1000:.6f},{answered_ms / 1000:.6f}"
    text = subprocess.run(["perf", "script", "-i", data, "--tid", pid, "--time", window, "-F", "tid,time,ip,sym"],
                          capture_output=True, text=True, errors="replace").stdout
    stack = []
    for line in text.splitlines() + [""]:
        if not line.strip():
            if stack:
                yield stack
            stack = []
        elif line.startswith("\t"):
            # "<address> <function>": a frame of the sample above it.
            sym = line.strip().split(" ", 1)[-1]
            sym = re.sub(r"\+0x[0-9a-f]+$", "", sym)
            stack.append(sym)


def main() -> None:
    out = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 40.0
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 18
    start, pid, found = holds(os.path.join(out, "app.events"), limit)
    marks = []
    if os.path.exists(os.path.join(out, "marks")):
        for raw in open(os.path.join(out, "marks")):
            parts = raw.split()
            if len(parts) == 2:
                marks.append((float(parts[0]), parts[1]))
    for sent, answered in found:
        step = next((name for at, name in reversed(marks) if at <= sent), "-")
        stacks = list(samples(os.path.join(out, "perf-steps.data"), pid, sent, answered))
        print(f"{(sent - start) / 1000:7.2f} s  held {answered - sent:5.0f} ms  after mark {step}: {len(stacks)} samples")
        counts = collections.Counter()
        for stack in stacks:
            counts.update({frame for frame in stack if not NOISE.match(frame)})
        for frame, n in counts.most_common(top):
            print(f"    {n:4d}  {frame[:150]}")


if __name__ == "__main__":
    main()
