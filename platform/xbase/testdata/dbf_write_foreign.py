#!/usr/bin/python3
"""Writes tables the way another program would, with python3-dbf, for our reader to read.

    dbf_write_foreign.py FOLDER

FOLDER/DB3.DBF (dBASE III, with a .DBT memo), FOLDER/FOX.DBF (FoxPro 2, with an .FPT memo) and
FOLDER/VFP.DBF (Visual FoxPro, with binary field types besides), all in code page 866, with the
same three records (see ROWS)."""
import datetime
import os
import sys

import dbf

FIELDS = "NAME C(20); AMOUNT N(10,2); COUNT N(4,0); BORN D; OK L; NOTE M"
ROWS = [
    ("Иван Петров", -12.5, 7, datetime.date(2007, 2, 1), True, "длинная заметка"),
    (),
    ('ООО "Ёлка"', 1234567.89, -999, datetime.date(1999, 12, 31), False, ""),
]
VFP_FIELDS = FIELDS + "; QTY I; PRICE Y; STAMP T; RATE B"
VFP_EXTRA = (5, 1.5, datetime.datetime(2020, 1, 1, 10, 0), 2.5)


def main():
    folder = sys.argv[1]
    for name, kind in (("DB3.DBF", "db3"), ("FOX.DBF", "fp"), ("VFP.DBF", "vfp")):
        vfp = kind == "vfp"
        t = dbf.Table(os.path.join(folder, name), VFP_FIELDS if vfp else FIELDS, dbf_type=kind,
                      codepage="cp866")
        t.open(dbf.READ_WRITE)
        for row in ROWS:
            t.append(row + VFP_EXTRA if vfp and row else row)
        t.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
