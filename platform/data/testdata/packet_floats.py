#!/usr/bin/python3
"""Reads the float fields of data packets as the format describes them, for the interop tests.

The format writes a float (fieldtype r8, with or without SUBTYPE "money") in a ROW attribute as
plain decimal notation: an optional "-", the integer digits (no needless leading zero), and
"." with the fraction only when the value has one, its last digit not 0; never an exponent.

Usage: packet_floats.py REGISTER EXPECTED OUT
  REGISTER  a register whose rows carry, in FILECONTEXT, data packets (as text) with r8 fields;
  EXPECTED  one line per register row: the values its packet's r8 fields must hold, as
            Python reads them (repr), separated by blanks;
  OUT       gets "ok" or the first disagreement.
The register is read with xml.etree and the encoding its declaration names (Python's own
windows-1251); each FILECONTEXT is parsed again as the packet it holds.
"""
import re
import sys
import xml.etree.ElementTree as ET

PLAIN = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?")


def floats_of(packet_text):
    # The inner packet is already text: its declaration no longer describes it.
    root = ET.fromstring(re.sub(r"^<\?xml[^>]*\?>", "", packet_text))
    fields = [f.get("attrname") for f in root.find("METADATA").find("FIELDS").findall("FIELD")
              if f.get("fieldtype") == "r8"]
    out = []
    for row in root.find("ROWDATA").findall("ROW"):
        for name in fields:
            text = row.get(name)
            if text is None:
                continue
            if not PLAIN.fullmatch(text):
                raise ValueError("%s=%r is not plain decimal notation" % (name, text))
            out.append(float(text))
    return out


def main():
    register, expected, out = sys.argv[1:4]
    rows = ET.parse(register).getroot().find("ROWDATA").findall("ROW")
    want = [[float(v) for v in line.split()] for line in open(expected) if line.strip()]
    verdict = "ok"
    try:
        if len(rows) != len(want):
            raise ValueError("%d rows, %d expected" % (len(rows), len(want)))
        for n, (row, values) in enumerate(zip(rows, want), 1):
            got = floats_of(row.get("FILECONTEXT"))
            if got != values:
                raise ValueError("row %d: %r instead of %r" % (n, got, values))
    except Exception as e:  # noqa: BLE001 - every failure is the verdict
        verdict = str(e)
    with open(out, "w", encoding="utf-8") as f:
        f.write(verdict + "\n")


if __name__ == "__main__":
    main()
