#!/usr/bin/env python3
"""Waits until the probe's events show every ping of the last QUIET_MS answered within 50 ms (the
program has settled), or LIMIT_MS have passed. Usage: settle.py EVENTS QUIET_MS LIMIT_MS"""
import sys
import time

path, quiet, limit = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
began = time.time() * 1000
while time.time() * 1000 - began < limit:
    now = time.time() * 1000
    late = False
    answered = 0
    with open(path, errors="replace") as f:
        for raw in f:
            parts = raw.split(" ", 2)
            if len(parts) == 3 and parts[1] == "ping":
                sent, got = float(parts[2]), float(parts[0])
                if got >= now - quiet:
                    answered += 1
                    if got - sent > 50:
                        late = True
    # About one ping per 10 ms must have come back: a held thread answers none.
    if not late and answered >= quiet / 10 * 0.8 and now - began >= quiet:
        sys.exit(0)
    time.sleep(0.25)
sys.exit(1)
