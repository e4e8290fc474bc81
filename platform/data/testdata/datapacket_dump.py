#!/usr/bin/python3
"""An independent reader of client-dataset XML data packets, for the interop tests.

Written from the published description of the format, with xml.etree only:
  DATAPACKET Version="2.0"
    METADATA
      FIELDS: one FIELD per column (attrname, fieldtype, WIDTH for strings, SUBTYPE); a field of
              fieldtype "nested" holds its own FIELDS and PARAMS
      PARAMS
    ROWDATA: one ROW per record, a column's value in the attribute named after it (no attribute:
             null); the rows of a nested column are the children of an element named after
             the column inside the ROW, each named "ROW" + the column's name.
Values: integers and r8 as decimal text, dates yyyymmdd, boolean TRUE/FALSE. bin.hex: SUBTYPE
"Binary" (and any other binary subtype) is BASE64; the text subtypes "Text" and "Formatted" are
plain attribute text. One exception, the program's own rule for "Formatted": a value that does
not begin with "<" cannot be a data packet's text and is BASE64 (the bytes of an attached file,
which XML could not carry as text); one that is not valid BASE64 stays plain text.

Attribute names of FIELD are read without regard to letter case; so are the columns' names in
rows.

Usage: datapacket_dump.py OUT FILE... writes to OUT, for each file:
  file <name>
  field <path> <name> <fieldtype> <width or -> <subtype or ->
  row <path> <number>
  value <path> <field> <canonical value>
where <path> is "/" for the packet's own fields and "/Oper" for those of its nested table Oper;
"/#2" for the packet's row 2 and "/#2/Oper" for the nested rows of row 2 ("/#2/Oper#1"...);
strings and blobs are given as the hexadecimal of their UTF-8 text or bytes.
"""
import base64
import binascii
import datetime
import os
import re
import sys
import xml.etree.ElementTree as ET

# windows-1251 with its one unassigned byte, 0x98, read as U+0098 (what the program does).
DECODE = [bytes([b]).decode("cp1251") if b != 0x98 else "\u0098" for b in range(256)]
ENCODE = {ch: bytes([b]) for b, ch in enumerate(DECODE)}


def decode_1251(raw):
    return "".join(DECODE[b] for b in raw)


def encode_1251(text):
    return b"".join(ENCODE[ch] for ch in text)


def attr(element, name):
    for key, value in element.attrib.items():
        if key.lower() == name.lower():
            return value
    return None


class Column:
    def __init__(self, field):
        self.name = attr(field, "attrname")
        self.type = attr(field, "fieldtype") or ""
        self.width = attr(field, "WIDTH") or ""
        self.subtype = attr(field, "SUBTYPE") or ""
        self.nested = columns(field) if self.type == "nested" else None


def columns(owner):
    fields = owner.find("FIELDS")
    if fields is None:
        raise ValueError("no FIELDS")
    return [Column(f) for f in fields.findall("FIELD")]


def blob(column, text):
    sub = column.subtype.lower()
    if sub == "text" or sub == "widetext":
        return text.encode("utf-8")
    if sub == "formatted":
        if not text.startswith("<"):
            try:
                return base64.b64decode(text, validate=True)
            except binascii.Error:
                pass
        return encode_1251(text)
    return base64.b64decode(text, validate=True)


def canonical(column, text):
    t = column.type
    if t == "string" or t == "string.uni":
        return text.encode("utf-8").hex()
    if t in ("i1", "i2", "i4", "i8", "ui1", "ui2", "ui4"):
        return None if text.strip() == "" else str(int(text))
    if t == "r8":
        return None if text.strip() == "" else "%.17g" % float(text)
    if t == "date":
        if text.strip() == "":
            return None
        return datetime.datetime.strptime(text.strip(), "%Y%m%d").strftime("%Y%m%d")
    if t == "boolean":
        return text.upper()
    if t == "bin.hex":
        return blob(column, text).hex()
    return None


def dump_rows(out, path, cols, rows):
    for number, row in enumerate(rows, 1):
        out.append("row %s %d" % (path, number))
        for c in cols:
            if c.nested is not None:
                continue
            text = attr(row, c.name)
            if text is None:
                continue
            value = canonical(c, text)
            if value is not None:
                out.append("value %s#%d %s %s" % (path, number, c.name, value))
        for c in cols:
            if c.nested is None:
                continue
            sub = "%s#%d/%s" % (path, number, c.name)
            carried = [ch for ch in row if ch.tag.lower() == c.name.lower()]
            nested_rows = []
            for element in carried:
                nested_rows += [r for r in element if r.tag.lower() == ("ROW" + c.name).lower()]
            dump_rows(out, sub, c.nested, nested_rows)


def dump_fields(out, path, cols):
    for c in cols:
        out.append("field %s %s %s %s %s" % (path, c.name, c.type, c.width or "-",
                                             c.subtype or "-"))
    for c in cols:
        if c.nested is not None:
            dump_fields(out, path.rstrip("/") + "/" + c.name, c.nested)


def dump(path):
    raw = open(path, "rb").read()
    m = re.match(rb'<\?xml[^>]*encoding="([^"]+)"[^>]*\?>', raw)
    if not m or m.group(1).lower() != b"windows-1251":
        raise ValueError("%s: not declared WINDOWS-1251" % path)
    root = ET.fromstring(decode_1251(raw[m.end():]))
    if root.tag != "DATAPACKET" or root.get("Version") != "2.0":
        raise ValueError("%s: not a DATAPACKET 2.0" % path)
    cols = columns(root.find("METADATA"))
    out = ["file " + os.path.basename(path)]
    dump_fields(out, "/", cols)
    rowdata = root.find("ROWDATA")
    dump_rows(out, "/", cols, [] if rowdata is None else rowdata.findall("ROW"))
    return out


def main():
    lines = []
    for path in sys.argv[2:]:
        lines += dump(path)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
