#!/usr/bin/env python3
"""Compares what two devices prepared by two_devices.sh and the stand-in hold, after a trial.

  bench/program/two_devices_compare.py DIR [PRODUCT_NAME] [--exact] [--skip b]
                                       [--sale-on-a-and-server NAME] [--invoice CLIENT ...]

Prints every key of the three books whose text differs between device a, device b and the
stand-in (parsed JSON; a device's list is its stored text with the journal entries written since
its last compaction applied, as the store reads it), the product's stock on each side ("sold" and
"quantity" of kavlo_inventory, what its lots have left, the sales holding it), and any document
number or sale id held twice. Exit status 1 when anything differs or repeats.

--exact: the product's whole history is in the books (a trial made it), so on every side its
"sold" must equal the units of its lines in the sales not in the trash, and its lots' "consumed"
must equal "sold". --skip b leaves device b out (a device that logged out holds nothing).
--sale-on-a-and-server NAME: a sale saved under that invoice name must be on a and the stand-in.
--invoice CLIENT (repeated): an institution invoice of that client must be on every side, once, with
a document number of its own and paid in full (its paid payments reach its total).
"""
import collections
import json
import sqlite3
import sys


def device_texts(path):
    """Every key of one book of a device: its text, with the journal entries not yet compacted."""
    c = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    tables = {name for (name,) in c.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    journal = "kv_journal" in tables
    keys = [k for (k,) in c.execute("SELECT key FROM kv_blobs" + (" UNION SELECT key FROM kv_journal" if journal else ""))]
    out = {}
    for key in keys:
        row = c.execute("SELECT data FROM kv_blobs WHERE key = ?", (key,)).fetchone()
        text = row[0] if row else ""
        entries = []
        if journal:
            state = c.execute("SELECT compacted FROM kv_list_state WHERE key = ?", (key,)).fetchone()
            entries = c.execute("SELECT plan, rows FROM kv_journal WHERE key = ? AND seq > ? ORDER BY seq",
                                (key, state[0] if state else 0)).fetchall()
        if entries:
            rows = json.loads(text or "[]")
            for plan, added in entries:
                # A plan is runs of (source, count): source -1 takes the entry's next rows, any other
                # copies rows of the list before it from that index.
                runs, added, made, taken = json.loads(plan)["runs"], json.loads(added), [], 0
                for i in range(0, len(runs), 2):
                    source, count = runs[i], runs[i + 1]
                    if source == -1:
                        made += added[taken:taken + count]
                        taken += count
                    else:
                        made += rows[source:source + count]
                rows = made
            text = json.dumps(rows)
        out[key] = text
    return out


def server_texts(path, db):
    c = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    return {k: v for k, v in c.execute("SELECT key, data FROM sync_blobs WHERE db_name = ?", (db,))}


def parsed(text):
    if text is None:
        return None
    try:
        return json.loads(text)
    except ValueError:
        return text


def institution_faults(side, documents, clients):
    """The faults of one side's institution documents: a wanted invoice missing, repeated or not
    paid in full, or a document number held twice."""
    faults = 0
    documents = [d for d in documents if isinstance(d, dict)]
    for client in clients:
        found = [d for d in documents if d.get("docType", "invoice") == "invoice" and d.get("clientName") == client
                 and d.get("status") != "trashed"]
        if len(found) != 1:
            print(f"{side}: {len(found)} invoices of {client!r}")
            faults += 1
            continue
        d = found[0]
        subtotal = sum(l.get("qty", 1) * l.get("unitPrice", 0) for l in d.get("lines") or [] if isinstance(l, dict))
        total = subtotal * (1 + d.get("taxRate", 0) / 100)
        paid = sum(p.get("amount", 0) for p in d.get("payments") or [] if isinstance(p, dict) and p.get("paidDate"))
        print(f"{side}: {client!r} {d.get('docNo')} total {total:g} paid {paid:g}")
        if not d.get("docNo") or paid + 0.0001 < total or total <= 0:
            faults += 1
            print(f"{side}: the invoice of {client!r} is not numbered or not paid in full")
    if clients:
        twice = [v for v, n in collections.Counter(d.get("docNo") for d in documents if d.get("docNo")).items() if n > 1]
        if twice:
            faults += 1
            print(f"{side}: documents share a number: {twice}")
    return faults


def main():
    args = sys.argv[1:]
    exact = "--exact" in args
    skipped = set()
    wanted_sale = None
    invoices = []
    plain = []
    i = 0
    while i < len(args):
        if args[i] == "--exact":
            pass
        elif args[i] == "--skip":
            i += 1
            skipped.add(args[i])
        elif args[i] == "--sale-on-a-and-server":
            i += 1
            wanted_sale = args[i]
        elif args[i] == "--invoice":
            i += 1
            invoices.append(args[i])
        else:
            plain.append(args[i])
        i += 1
    folder = plain[0]
    product = plain[1] if len(plain) > 1 else "Product 100005"
    support = folder + "/{}/home/.local/share/Kavlo/kavlo/{}.db"
    faults = 0
    books = {}
    devices = [d for d in ("a", "b") if d not in skipped]
    for db in ("kavlo", "institution", "personal"):
        sides = {}
        for device in devices:
            try:
                sides[device] = device_texts(support.format(device, db))
            except sqlite3.Error:
                sides[device] = {}
        sides["server"] = server_texts(folder + "/standin.db", db)
        books[db] = sides
        for key in sorted(set().union(*sides.values())):
            values = {side: parsed(texts.get(key)) for side, texts in sides.items()}
            if any(value != values["server"] for value in values.values()):
                faults += 1
                names = list(values)
                pairs = [(x, y) for n, x in enumerate(names) for y in names[n + 1:]]
                same = ", ".join(f"{x}=={y} {values[x] == values[y]}" for x, y in pairs)
                print(f"differs: {db}/{key} ({same})")
    for side, texts in books["institution"].items():
        faults += institution_faults(side, parsed(texts.get("inst_documents")) or [], invoices)
    for side, texts in books["kavlo"].items():
        if invoices:
            break  # an institution's trial: no shop product to follow
        inventory = parsed(texts.get("kavlo_inventory")) or []
        lots = parsed(texts.get("kavlo_stock_batches")) or []
        sales = parsed(texts.get("kavlo_sales")) or []
        item = next((p for p in inventory if isinstance(p, dict) and p.get("name") == product), None)
        holding = [(s.get("docNo"), [l.get("qty") for l in s.get("items") or [] if l.get("name") == product])
                   for s in sales if any(l.get("name") == product for l in s.get("items") or [])]
        if item:
            left = sum(l.get("qty", 0) - l.get("consumed", 0) for l in lots if l.get("item") == product)
            print(f"{side}: quantity {item.get('quantity')} sold {item.get('sold')} lots left {left}; "
                  f"{len(sales)} sales, {len(holding)} of them with the product: {sorted(holding, key=str)}")
            if exact:
                lines = sum(l.get("qty", 0) for s in sales if isinstance(s, dict) and s.get("status") != "trashed"
                            for l in s.get("items") or [] if l.get("name") == product)
                consumed = sum(l.get("consumed", 0) for l in lots if l.get("item") == product)
                if item.get("sold") != lines:
                    faults += 1
                    print(f"{side}: {product} sold {item.get('sold')}, its sales' lines hold {lines}")
                if consumed != item.get("sold"):
                    faults += 1
                    print(f"{side}: {product} sold {item.get('sold')}, its lots consumed {consumed}")
        else:
            print(f"{side}: no {product}; {len(sales)} sales")
            if exact:
                faults += 1
        if wanted_sale and side in ("a", "server"):
            if not any(isinstance(s, dict) and s.get("invoiceName") == wanted_sale for s in sales):
                faults += 1
                print(f"{side}: no sale named {wanted_sale!r}")
        for field in ("docNo", "id"):
            twice = [v for v, n in collections.Counter(s.get(field) for s in sales if isinstance(s, dict)).items() if n > 1]
            if twice:
                faults += 1
                print(f"{side}: sales share a {field}: {twice}")
    print("the same everywhere" if faults == 0 else f"{faults} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
