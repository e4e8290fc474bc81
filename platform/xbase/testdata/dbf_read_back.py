#!/usr/bin/python3
"""Reads a table with python3-dbfread and python3-dbf and compares every value with the
expected ones.

    dbf_read_back.py TABLE EXPECTED.json

EXPECTED.json: {"fields": [names], "records": [[value, ...], ...]}, a value being null, a text
(C), a number written as text ("-12.50", N), "YYYY-MM-DD" (D) or true/false (L). Both readers
must find the code page 866 from the header by themselves. Prints every difference; exit code 0
when there is none."""
import datetime
import decimal
import json
import sys

import dbf
import dbfread


def norm(value, kind):
    """A reader's value in the form of the expected file."""
    if value is None:
        return None
    if kind == "C":
        value = value.rstrip(" ")
        return value if value else None
    if kind in ("N", "F"):
        return decimal.Decimal(str(value))
    if kind == "D":
        return value.isoformat() if isinstance(value, datetime.date) else None
    if kind == "L":
        return bool(value)
    return value


def expected_value(value, kind):
    if value is not None and kind in ("N", "F"):
        return decimal.Decimal(value)
    return value


def compare(reader, rows, types, expected, problems):
    if len(rows) != len(expected["records"]):
        problems.append("%s: %d records, expected %d" % (reader, len(rows), len(expected["records"])))
        return
    for i, (row, want) in enumerate(zip(rows, expected["records"])):
        for name, kind, got, exp in zip(expected["fields"], types, row, want):
            g = norm(got, kind)
            e = expected_value(exp, kind)
            if g != e:
                problems.append("%s: record %d field %s: %r, expected %r" % (reader, i + 1, name, g, e))


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []

    table = dbfread.DBF(path, load=True)
    if table.encoding != "cp866":
        problems.append("dbfread: encoding %s" % table.encoding)
    names = [f.name for f in table.fields]
    if names != expected["fields"]:
        problems.append("dbfread: fields %r" % names)
    types = [f.type for f in table.fields]
    compare("dbfread", [[r[n] for n in names] for r in table.records], types, expected, problems)

    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        if not t.codepage.name.startswith("cp866"):
            problems.append("dbf: code page %s" % t.codepage.name)
        names = [n.upper() for n in t.field_names]
        if names != expected["fields"]:
            problems.append("dbf: fields %r" % names)
        compare("dbf", [list(r) for r in t], types, expected, problems)
    finally:
        t.close()

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
