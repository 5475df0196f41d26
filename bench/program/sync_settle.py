#!/usr/bin/env python3
"""Waits until the sync has settled: for QUIET_MS the stand-in answered no request (its traffic log,
kavlo_standin --traffic-log, got no line) and neither the program nor the stand-in used more than a
tenth of a core (their CPU time in /proc). A push is made and merged on the program's side and
stored on the stand-in's without a request being answered: the CPU shows that work, the traffic
log the requests. Prints the time (ms since the epoch) the last of that activity was seen and exits
0, or exits 1 after LIMIT_MS (still printing the last activity seen).

    sync_settle.py TRAFFIC_LOG PROGRAM_PID STANDIN_PID QUIET_MS LIMIT_MS
"""
import os
import sys
import time

BUSY_SHARE = 0.1  # of one core, over the quiet window


def cpu_ms(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    # utime and stime are the stat file's fields 14 and 15; `fields` starts at field 3.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def last_line_ms(path):
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            f.seek(max(0, size - 4096))
            lines = f.read().splitlines()
    except OSError:
        return None
    for line in reversed(lines):
        head = line.split(b" ", 1)[0]
        if head.isdigit():
            return float(head)
    return None


def main():
    traffic, program, standin = sys.argv[1], sys.argv[2], sys.argv[3]
    quiet, limit = float(sys.argv[4]), float(sys.argv[5])
    now = lambda: time.time() * 1000
    began = now()
    samples = []  # (time, program ms, stand-in ms)
    last_busy = began
    while True:
        t = now()
        samples.append((t, cpu_ms(program) or 0.0, cpu_ms(standin) or 0.0))
        # The latest sample at least one sampling step back, for the CPU used since.
        for i in range(len(samples) - 2, -1, -1):
            before = samples[i]
            if t - before[0] >= 1000:
                share = max(samples[-1][1] - before[1], samples[-1][2] - before[2]) / (t - before[0])
                if share > BUSY_SHARE:
                    last_busy = t
                break
        samples = [s for s in samples if t - s[0] <= quiet + 1000]
        last_request = last_line_ms(traffic) or 0.0
        activity = max(last_busy, last_request)
        if t - activity >= quiet and t - began >= quiet:
            print(f"{activity:.0f}")
            return 0
        if t - began >= limit:
            print(f"{activity:.0f}")
            return 1
        time.sleep(0.25)


if __name__ == "__main__":
    sys.exit(main())
