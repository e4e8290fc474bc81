#!/usr/bin/python3
"""Writes a compound index (.CDX) for a DBF table the way another xBase program would, from the
published structure alone and independently of the C++ code: the peer our engine must agree with.

Usage: cdx_write_foreign.py TABLE.DBF OUT.CDX [--counts shared|apart|short] TAG...

TAG is one of the tags in TAGS below (over the fields NPP N, NAME C, SOOB1 C(1), KOD C): keys,
FOR conditions and flags as that program computes them. UPPER() follows the DOS code page rule of
those programs: Latin a-z and the basic Cyrillic а-я change case, Ё Є Ї Ў (0xF0..0xF7) do not.

--counts: how a leaf entry counts the pad bytes at the end of a key that the previous key has too.
    shared  (default) the duplicate count takes the whole prefix both keys share, pad bytes
            included; the trailing count the pad bytes after it.
    apart   the trailing count takes every pad byte; the duplicate count the shared prefix before
            them, the previous key's left-out pad bytes included.
    short   a duplicate count one byte short of the shared prefix (a wrong file, for the walker).
    falling counts as shared, in the layout our engine once wrote: descending tags with their
            keys falling in the file, and its marks of key type and case rule ("LVK" and the
            type letter at 1020 of the tag header, "LVC1" at 1016) on every tag.

The tag headers keep the total length of both expressions at offset 504 (as FoxPro 2 did), not
the FOR expression's position. Trees have as many levels as their entries need.
"""

import struct
import sys

NODE = 512
NONE = 0xFFFFFFFF


def upper866(raw):
    out = bytearray(raw)
    for i, c in enumerate(out):
        if 0x61 <= c <= 0x7A:
            out[i] = c - 0x20
        elif 0xA0 <= c <= 0xAF:  # а..п
            out[i] = c - 0x20
        elif 0xE0 <= c <= 0xEF:  # р..я
            out[i] = c - 0x50
    return bytes(out)


def number_key(value):
    bits = struct.unpack(">Q", struct.pack(">d", value + 0.0))[0]
    bits = bits | (1 << 63) if value >= 0 else bits ^ 0xFFFFFFFFFFFFFFFF
    return struct.pack(">Q", bits)


def number(raw):
    text = raw.decode("ascii").strip()
    return float(text) if text else 0.0


# name: (key expression, FOR expression, descending, unique, numeric key, key of a record,
#        whether the FOR condition admits a record); a record is a dict of raw field bytes with
#        "_deleted" for the deletion flag.
TAGS = {
    "NAME": ("UPPER(NAME)", "", False, False, False, lambda r: upper866(r["NAME"]), None),
    "NPPD": ("NPP", "", True, False, True, lambda r: number_key(number(r["NPP"])), None),
    "KODU": ("KOD", "", False, True, False, lambda r: r["KOD"], None),
    "SOOB": ("NAME", "SOOB1='3'", False, False, False, lambda r: r["NAME"],
             lambda r: r["SOOB1"] == b"3"),
    "LIVE": ("NPP", "!DELETED()", True, False, True, lambda r: number_key(number(r["NPP"])),
             lambda r: not r["_deleted"]),
    "ODD": ("NPP", "MOD(NPP,2)=1", False, False, True, lambda r: number_key(number(r["NPP"])),
            lambda r: int(number(r["NPP"])) % 2 == 1),
}


def read_table(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len = struct.unpack_from("<IHH", data, 4)
    fields = []
    at, offset = 32, 1
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        length = data[at + 16]
        fields.append((name, offset, length))
        offset += length
        at += 32
    records = []
    for n in range(count):
        raw = data[header_len + n * record_len:header_len + (n + 1) * record_len]
        rec = {name: raw[o:o + length] for name, o, length in fields}
        rec["_deleted"] = raw[0:1] == b"*"
        records.append(rec)
    return records


def bits_for(v):
    return v.bit_length()


def counts(prev, key, pad, how):
    """The duplicate and trailing counts of `key` after `prev` (None for a leaf's first key)."""
    length = len(key)
    pads = length - len(key.rstrip(pad))
    if prev is None:
        return 0, pads
    common = 0
    while common < length and key[common] == prev[common]:
        common += 1
    if how == "apart":
        return min(common, length - pads), pads
    if how == "short":
        dup = min(common, length - pads)
        return max(dup - 1, 0), pads
    return common, length - max(common, length - pads)


def leaf_layout(keylen, max_rec):
    count_bits = bits_for(keylen)
    need = bits_for(max_rec) + 2 * count_bits
    nbytes = max(3, (need + 7) // 8)
    return nbytes, nbytes * 8 - 2 * count_bits, count_bits


def leaf_image(entries, keylen, pad, how, root, left, right):
    """A leaf of (key, recno) entries, or None when they do not fit."""
    nbytes, rbits, cbits = leaf_layout(keylen, max([r for _, r in entries] + [1]))
    node = bytearray(NODE)
    struct.pack_into("<HHII", node, 0, 3 if root else 2, len(entries), left, right)
    keyend = NODE
    prev = None
    for i, (key, rec) in enumerate(entries):
        dup, trail = counts(prev, key, pad, how)
        stored = key[dup:keylen - trail]
        keyend -= len(stored)
        if keyend < 24 + (i + 1) * nbytes:
            return None
        node[keyend:keyend + len(stored)] = stored
        v = rec | (dup << rbits) | (trail << (rbits + cbits))
        node[24 + i * nbytes:24 + (i + 1) * nbytes] = v.to_bytes(nbytes, "little")
        prev = key
    struct.pack_into("<H", node, 12, keyend - (24 + len(entries) * nbytes))
    struct.pack_into("<I", node, 14, (1 << rbits) - 1)
    node[18] = (1 << cbits) - 1
    node[19] = (1 << cbits) - 1
    node[20], node[21], node[22], node[23] = rbits, cbits, cbits, nbytes
    return node


class Writer:
    def __init__(self, how):
        self.how = how
        self.data = bytearray()

    def take(self, size):
        at = len(self.data)
        self.data += bytes(size)
        return at

    def tree(self, entries, keylen, pad):
        """Writes a tree of sorted entries; returns the root's offset."""
        groups, start = [], 0
        while start < len(entries) or not groups:
            end = start + 1 if start < len(entries) else start
            while end < len(entries) and leaf_image(entries[start:end + 1], keylen, pad,
                                                    self.how, False, 0, 0) is not None:
                end += 1
            groups.append(entries[start:end])
            start = end
        level = [(self.take(NODE), g) for g in groups]
        for k, (at, g) in enumerate(level):
            left = level[k - 1][0] if k else NONE
            right = level[k + 1][0] if k + 1 < len(level) else NONE
            self.data[at:at + NODE] = leaf_image(g, keylen, pad, self.how, len(level) == 1,
                                                 left, right)
        # Interior levels: each key the last entry under its child.
        children = [(at, g[-1] if g else None) for at, g in level]
        capacity = (NODE - 12) // (keylen + 8)
        while len(children) > 1:
            parents = []
            for k in range(0, len(children), capacity):
                part = children[k:k + capacity]
                parents.append((self.take(NODE), part))
            nxt = []
            for k, (at, part) in enumerate(parents):
                node = bytearray(NODE)
                left = parents[k - 1][0] if k else NONE
                right = parents[k + 1][0] if k + 1 < len(parents) else NONE
                struct.pack_into("<HHII", node, 0, 1 if len(parents) == 1 else 0, len(part),
                                 left, right)
                for i, (child, (key, rec)) in enumerate(part):
                    p = 12 + i * (keylen + 8)
                    node[p:p + keylen] = key
                    struct.pack_into(">II", node, p + keylen, rec, child)
                self.data[at:at + NODE] = node
                nxt.append((at, part[-1][1]))
            children = nxt
        return children[0][0]

    def header(self, at, root, keylen, options, descending, key_expr, for_expr, mark=b""):
        h = bytearray(1024)
        h[1024 - len(mark):] = mark
        struct.pack_into("<IIIHBB", h, 0, root, NONE, 1, keylen, options, 1)
        struct.pack_into("<H", h, 502, 1 if descending else 0)
        key = key_expr.encode("ascii") + b"\0"
        cond = for_expr.encode("ascii") + b"\0"
        h[512:512 + len(key)] = key
        h[512 + len(key):512 + len(key) + len(cond)] = cond
        struct.pack_into("<HHHH", h, 504, len(key) + len(cond), len(cond), 0, len(key))
        self.data[at:at + 1024] = h


def main(argv):
    args = argv[1:]
    how = "shared"
    if len(args) >= 2 and args[2:3] == ["--counts"]:
        how = args[3]
        args = args[:2] + args[4:]
    if len(args) < 3 or how not in ("shared", "apart", "short", "falling"):
        print(__doc__, file=sys.stderr)
        return 2
    table, out, names = args[0], args[1], args[2:]
    records = read_table(table)
    falling = how == "falling"
    w = Writer("shared" if falling else how)
    w.take(1024)  # the file header, written last
    directory = []
    for name in names:
        key_expr, for_expr, descending, unique, numeric, key_of, admits = TAGS[name]
        pad = b"\0" if numeric else b" "
        entries = []
        for n, r in enumerate(records, 1):
            if admits is None or admits(r):
                entries.append((key_of(r), n))
        # A descending tag lies in the file like an ascending one, keys rising; only the flag in
        # its header tells readers to walk it from the end.
        entries.sort(key=lambda e: (e[0], e[1]))
        if falling and descending:
            entries.sort(key=lambda e: (bytes(255 - c for c in e[0]), e[1]))
        if unique:
            kept = []
            for e in entries:
                if not kept or kept[-1][0] != e[0]:
                    kept.append(e)
            entries = kept
        keylen = len(key_of(records[0]))
        at = w.take(1024)
        root = w.tree(entries, keylen, pad)
        options = 0x60 | (0x01 if unique else 0) | (0x08 if for_expr else 0)
        mark = b"LVC1LVK" + (b"N" if numeric else b"C") if falling else b""
        w.header(at, root, keylen, options, descending, key_expr, for_expr, mark)
        directory.append((name.encode("ascii").ljust(10), at))
    directory.sort()
    root = w.tree(directory, 10, b" ")
    w.header(0, root, 10, 0xE0, False, "", "")
    with open(out, "wb") as f:
        f.write(w.data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
