#!/usr/bin/python3
"""Writes the table of payment orders another program keeps, with python3-dbf, for the import.

    dbf_import_source.py TABLE COUNT [--memo]

TABLE gets COUNT records numbered from 1 (dBASE III, code page 866), with the fields of a payment
order and, as another program may keep them, a state, a mark, a key number and a signature
filled in; --memo adds a memo field."""
import datetime
import sys

import dbf

FIELDS = ("NPP N(6,0); DatFor D; SUMDOK N(15,2); pol1 C(35); NSCHPOL C(20); INFO1 C(63); "
          "SROCHNO L; KURS F(10,3); KLUCH2 C(250); IDKLUCH2 N(15,0); SOOB1 C(1); POMETKA C(1)")


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    fields = FIELDS + ("; PRIM M" if "--memo" in sys.argv[3:] else "")
    t = dbf.Table(path, fields, dbf_type="db3", codepage="cp866")
    t.open(dbf.READ_WRITE)
    for i in range(1, count + 1):
        row = (i, datetime.date(2024, 3, i % 28 + 1), i * 100 + 0.5, "Получатель %d" % i,
               "40702810%012d" % i, "Оплата по счёту %d" % i, True, 1.5,
               "ПОДПИСЬ КОНТРОЛЕРА %d" % i, 777, "3", "1")
        t.append(row + (("заметка",) if "--memo" in sys.argv[3:] else ()))
    t.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
