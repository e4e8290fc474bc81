#!/usr/bin/python3
"""Walks a compound index (.CDX) file by its published layout, independently of the C++ code.

Usage: cdx_walk.py FILE [--binary TAG]...

--binary TAG: the tag's keys are not character keys, so their leaves leave out trailing zero
bytes instead of trailing blanks.

Prints, for every tag in directory order:
    TAG <name> <key length> <key expression>
    DESCENDING                            (only for a descending tag)
    UNIQUE                                (only for a unique tag)
    FOR <expression>                      (only for a tag with a FOR condition)
    <key in hex> <record number>          (one line per entry, in file order)

Checks, and stops with exit status 1 and a message on stderr at the first violation:
- the file header (key length 10, compact and compound options) and every tag header;
- every node: attributes (root bit on the root only, leaf bit on leaves only), key counts,
  leaf masks against bit counts, packed entries against the key bytes at the end of the node,
  the free-space field, and the duplicate and trailing counts in one of the two ways the
  published structure allows for the pad bytes at the end of a key:
    - the trailing count leaves out every pad byte, and the duplicate count is the prefix the key
      shares with the previous one before them (counting only bytes the previous key stores, or
      also the pad bytes it leaves out);
    - the duplicate count is the whole prefix the two keys share, pad bytes included, and the
      trailing count the pad bytes after it;
- the tree: every leaf at the same depth, every interior key equal to the last entry under it,
  left and right neighbour links of every level, entries strictly in order (keys rising, in a
  descending tag too, which readers walk from the end; record numbers rising within a key; one
  entry per key in a unique tag), record numbers from 1;
- the file: every 512-byte node after the file header is a tag header, a tree node or on the
  free list (zeros after the next-free pointer), and none is used twice.
"""

import struct
import sys

NODE = 512
HEADER = 1024
NONE = 0xFFFFFFFF
MAX_DEPTH = 64


class Bad(Exception):
    pass


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def be32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def mask(bits):
    return (1 << bits) - 1


class Walker:
    def __init__(self, data, binary_tags):
        self.data = data
        self.binary = {t.upper() for t in binary_tags}
        self.used = {}

    def claim(self, off, what):
        if off % NODE or off < HEADER or off + NODE > len(self.data):
            raise Bad("%s: node offset %#x outside the file or not aligned" % (what, off))
        if off in self.used:
            raise Bad("%s: node %#x already used by %s" % (what, off, self.used[off]))
        self.used[off] = what

    def header(self, off, what):
        h = self.data[off:off + HEADER]
        if len(h) != HEADER:
            raise Bad("%s: header cut short" % what)
        root, free, _version, keylen, options = struct.unpack_from("<IIIHB", h, 0)
        keypos, keyexplen = u16(h, 508), u16(h, 510)
        forpos, forlen = u16(h, 504), u16(h, 506)
        if keypos + keyexplen > 512 or forlen > 512:
            raise Bad("%s: expression outside the pool" % what)
        expr = h[512 + keypos:512 + keypos + keyexplen].split(b"\0")[0]
        cond = b""
        if forlen > 1:
            # At its position, or right after the key expression where 504 holds the total
            # length of both.
            if forpos + forlen <= 512:
                cond = h[512 + forpos:512 + forpos + forlen].split(b"\0")[0]
            if not cond:
                at = 512 + keypos + keyexplen
                cond = h[at:at + forlen].split(b"\0")[0]
        if u16(h, 502) not in (0, 1):
            raise Bad("%s: descending flag %d" % (what, u16(h, 502)))
        if bool(options & 0x08) != bool(cond):
            raise Bad("%s: FOR option %#x without its expression, or the other way" % (what, options))
        return {"root": root, "free": free, "keylen": keylen, "options": options,
                "expr": expr.decode("latin-1"), "for": cond.decode("latin-1"),
                "descending": u16(h, 502) == 1, "unique": bool(options & 0x01)}

    def leaf(self, off, keylen, pad, what):
        b = self.data[off:off + NODE]
        attr, count, left, right, free = struct.unpack_from("<HHIIH", b, 0)
        recmask, dupmask, trailmask = u32(b, 14), b[18], b[19]
        rbits, dbits, tbits, nbytes = b[20], b[21], b[22], b[23]
        if rbits + dbits + tbits != nbytes * 8:
            raise Bad("%s: leaf %#x bit counts %d+%d+%d do not fill %d bytes"
                      % (what, off, rbits, dbits, tbits, nbytes))
        if recmask != mask(rbits) or dupmask != mask(dbits) or trailmask != mask(tbits):
            raise Bad("%s: leaf %#x masks do not match the bit counts" % (what, off))
        if (1 << dbits) <= keylen or (1 << tbits) <= keylen:
            raise Bad("%s: leaf %#x counts cannot hold the key length" % (what, off))
        entries_end = 24 + count * nbytes
        if entries_end > NODE:
            raise Bad("%s: leaf %#x has too many entries" % (what, off))
        keyend = NODE
        prev = None
        entries = []
        for i in range(count):
            v = int.from_bytes(b[24 + i * nbytes:24 + (i + 1) * nbytes], "little")
            rec = v & recmask
            dup = (v >> rbits) & dupmask
            trail = (v >> (rbits + dbits)) & trailmask
            stored = keylen - dup - trail
            if stored < 0:
                raise Bad("%s: leaf %#x entry %d counts exceed the key" % (what, off, i))
            if i == 0 and dup:
                raise Bad("%s: leaf %#x first entry shares bytes" % (what, off))
            keyend -= stored
            if keyend < entries_end:
                raise Bad("%s: leaf %#x keys run into the entries" % (what, off))
            key = (prev[:dup] if dup else b"") + b[keyend:keyend + stored] + pad * trail
            pads = len(key) - len(key.rstrip(pad))
            if prev is None:
                if trail != pads:
                    raise Bad("%s: leaf %#x entry %d keeps pad bytes" % (what, off, i))
            else:
                common = 0
                while common < keylen and key[common] == prev[common]:
                    common += 1
                prevpads = len(prev) - len(prev.rstrip(pad))
                # The pad bytes at the end left out by the trailing count, or by both counts.
                before_pads = min(common, keylen - pads)
                apart = (trail == pads and
                         dup in (before_pads, min(before_pads, keylen - prevpads)))
                shared = dup == common and trail == keylen - max(common, keylen - pads)
                if not (apart or shared):
                    raise Bad("%s: leaf %#x entry %d shares %d bytes and leaves out %d, not %d "
                              "and %d (or %d and %d)"
                              % (what, off, i, dup, trail, before_pads, pads, common,
                                 keylen - max(common, keylen - pads)))
            entries.append((key, rec))
            prev = key
        if free != keyend - entries_end:
            raise Bad("%s: leaf %#x free space %d, not %d" % (what, off, free, keyend - entries_end))
        if any(b[entries_end:keyend]):
            raise Bad("%s: leaf %#x free space not zero" % (what, off))
        return attr, left, right, entries

    def interior(self, off, keylen, what):
        b = self.data[off:off + NODE]
        attr, count, left, right = struct.unpack_from("<HHII", b, 0)
        if count < 1 or 12 + count * (keylen + 8) > NODE:
            raise Bad("%s: interior node %#x key count %d" % (what, off, count))
        entries = []
        for i in range(count):
            p = 12 + i * (keylen + 8)
            entries.append((b[p:p + keylen], be32(b, p + keylen), be32(b, p + keylen + 4)))
        return attr, left, right, entries

    def tree(self, root, keylen, pad, what, unique=False):
        levels = []
        leaf_depths = set()
        entries = []

        def visit(off, depth, is_root):
            if depth >= MAX_DEPTH:
                raise Bad("%s: tree too deep" % what)
            self.claim(off, what)
            attr = u16(self.data, off)
            if attr not in (0, 1, 2, 3):
                raise Bad("%s: node %#x attributes %d" % (what, off, attr))
            if bool(attr & 1) != is_root:
                raise Bad("%s: node %#x root bit wrong" % (what, off))
            if attr & 2:
                _, left, right, found = self.leaf(off, keylen, pad, what)
                if not found and not is_root:
                    raise Bad("%s: empty leaf %#x below the root" % (what, off))
                leaf_depths.add(depth)
                entries.extend(found)
                greatest = found[-1] if found else None
            else:
                _, left, right, keys = self.interior(off, keylen, what)
                greatest = None
                for key, rec, child in keys:
                    greatest = visit(child, depth + 1, False)
                    if greatest != (key, rec):
                        raise Bad("%s: interior key in %#x is not the greatest entry under it"
                                  % (what, off))
            while len(levels) <= depth:
                levels.append([])
            levels[depth].append((off, left, right))
            return greatest

        visit(root, 0, True)
        if len(leaf_depths) > 1:
            raise Bad("%s: leaves at different depths" % what)
        for level in levels:
            for i, (off, left, right) in enumerate(level):
                want_left = level[i - 1][0] if i > 0 else NONE
                want_right = level[i + 1][0] if i + 1 < len(level) else NONE
                if left != want_left or right != want_right:
                    raise Bad("%s: node %#x neighbour links wrong" % (what, off))
        for a, b in zip(entries, entries[1:]):
            if a >= b:
                raise Bad("%s: entries out of order at %s" % (what, b[0].hex()))
            if unique and a[0] == b[0]:
                raise Bad("%s: key %s twice in a unique tag" % (what, b[0].hex()))
        return entries

    def walk(self):
        if len(self.data) < HEADER + NODE or len(self.data) % NODE:
            raise Bad("file length %d" % len(self.data))
        top = self.header(0, "file header")
        if top["keylen"] != 10 or top["options"] & 0x60 != 0x60:
            raise Bad("file header: key length %d options %#x" % (top["keylen"], top["options"]))
        out = []
        directory = self.tree(top["root"], 10, b" ", "tag directory")
        for name_key, header_off in directory:
            name = name_key.rstrip(b" ").decode("latin-1")
            if header_off % NODE or header_off < HEADER:
                raise Bad("tag %s: header offset %#x" % (name, header_off))
            self.claim(header_off, "header of " + name)
            self.claim(header_off + NODE, "header of " + name)
            h = self.header(header_off, "tag " + name)
            if h["options"] & 0x60 != 0x60 or not 1 <= h["keylen"] <= 240:
                raise Bad("tag %s: options %#x key length %d" % (name, h["options"], h["keylen"]))
            pad = b"\0" if name.upper() in self.binary else b" "
            entries = self.tree(h["root"], h["keylen"], pad, "tag " + name, h["unique"])
            for key, rec in entries:
                if rec == 0:
                    raise Bad("tag %s: record number 0" % name)
            out.append("TAG %s %d %s" % (name, h["keylen"], h["expr"]))
            if h["descending"]:
                out.append("DESCENDING")
            if h["unique"]:
                out.append("UNIQUE")
            if h["for"]:
                out.append("FOR " + h["for"])
            out.extend("%s %d" % (key.hex(), rec) for key, rec in entries)
        free = top["free"]
        count = 0
        while free not in (NONE, 0):
            self.claim(free, "free list")
            if any(self.data[free + 4:free + NODE]):
                raise Bad("free node %#x not zero after its pointer" % free)
            free = u32(self.data, free)
            count += 1
        for off in range(HEADER, len(self.data), NODE):
            if off not in self.used:
                raise Bad("node %#x is neither used nor free" % off)
        return out


def main(argv):
    args = argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    path, binary = args[0], []
    rest = args[1:]
    while rest:
        if rest[0] != "--binary" or len(rest) < 2:
            print("unknown argument %s" % rest[0], file=sys.stderr)
            return 2
        binary.append(rest[1])
        rest = rest[2:]
    with open(path, "rb") as f:
        data = f.read()
    try:
        lines = Walker(data, binary).walk()
    except Bad as e:
        print("cdx_walk: %s" % e, file=sys.stderr)
        return 1
    sys.stdout.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
