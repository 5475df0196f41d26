#!/usr/bin/env python3
"""The stand-in's own time on a busy shop's sales list: a push that carries it and a pull that
answers it, timed from a plain client so that the figures are the stand-in's alone.

    taskset -c 2-3 bench/standin_sync.py build/kavlo_standin [--records 170000] [--rounds 2]

It starts the stand-in (pinned with --standin-cores) on a fresh data file in a scratch folder,
gives one device an owner's grant, then pushes the list (the first push stores it, the next ones
replace it naming its base, as a device does) and pulls it from the start. For each request it
prints the wall time and the CPU the stand-in spent on it; for the pull also the time to the
answer's first byte (the stand-in's work before it sends).
"""
import argparse
import hashlib
import http.client
import json
import os
import random
import sqlite3
import subprocess
import tempfile
import time

WORKSPACE, DEVICE, GRANT = "KVL-0B0B-1C1C", "device-B", "bench-grant"


def sales_list(records):
    """A sales-like list of about 750 bytes a record, with quotes, escapes and Arabic and French text."""
    rnd = random.Random(7)
    rows = []
    for i in range(records):
        rows.append({"id": f"sale-{i:07d}", "number": f"SI-{i:07d}", "customer": "Épicerie \"Al-Nour\" مخبز",
                     "note": "line\\one\n\ttab" if i % 50 == 0 else "", "total": round(rnd.random() * 1000, 2),
                     "lines": [{"product": f"p{j}", "name": "Café moulu 250 g — بن", "qty": j + 1, "price": 12.5}
                               for j in range(8)],
                     "updated_at": "2024-03-05T14:07:09.120Z"})
    return json.dumps(rows, ensure_ascii=False, separators=(",", ":"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("standin")
    ap.add_argument("--records", type=int, default=170000)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--standin-cores", default="4-7")
    args = ap.parse_args()

    data = sales_list(args.records)
    text = data.encode()
    print(f"list of {len(text):,} bytes, {args.records:,} records")
    with tempfile.TemporaryDirectory() as scratch:
        db_path = os.path.join(scratch, "standin.db")
        proc = subprocess.Popen(["taskset", "-c", args.standin_cores, args.standin, "--port", "0", "--data", db_path],
                                stdout=subprocess.PIPE, text=True)
        try:
            port = int(proc.stdout.readline().strip().rsplit(":", 1)[1])
            db = sqlite3.connect(db_path, timeout=10)
            db.execute("INSERT INTO grants(token, workspace_id, kind, email, device_id) VALUES (?, ?, 'owner', ?, ?)",
                       (GRANT, WORKSPACE, "bench@example.com", DEVICE))
            db.commit()
            db.close()

            def cpu():
                fields = open(f"/proc/{proc.pid}/stat").read().rsplit(")", 1)[1].split()
                return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

            headers = {"Authorization": "Bearer " + GRANT, "Content-Type": "application/json"}
            base = None
            for _ in range(args.rounds):
                blob = {"db_name": "kavlo", "key": "kavlo_sales", "data": data, "updated_at": "2024-03-05T14:07:09.120Z"}
                if base:
                    blob["base_sha256"] = base
                body = json.dumps({"workspace_id": WORKSPACE, "device_id": DEVICE, "blobs": [blob]},
                                  ensure_ascii=False).encode()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=900)
                c0, t0 = cpu(), time.time()
                conn.request("POST", "/api/sync/push", body, headers)
                answer = conn.getresponse().read()
                t1 = time.time()
                print(f"push of {len(body):,} bytes: answered in {t1 - t0:.2f} s, stand-in CPU {cpu() - c0:.2f} s: {answer.decode()}")
                base = hashlib.sha256(text).hexdigest()
            for _ in range(args.rounds):
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=900)
                c0, t0 = cpu(), time.time()
                conn.request("GET", f"/api/sync/pull?workspace_id={WORKSPACE}&device_id={DEVICE}"
                                    "&since=2000-01-01T00:00:00Z", headers=headers)
                reply = conn.getresponse()
                first = reply.read(1)
                t1 = time.time()
                rest = reply.read()
                t2 = time.time()
                print(f"pull: answer of {len(first) + len(rest):,} bytes, first byte in {t1 - t0:.2f} s, whole in "
                      f"{t2 - t0:.2f} s, stand-in CPU {cpu() - c0:.2f} s")
        finally:
            proc.terminate()
            proc.wait()


if __name__ == "__main__":
    main()
