#!/usr/bin/python3
"""The same work as xbase_bench's append and tag-build benchmarks, done with python3-dbf.

Run by xbase_bench at its end, or by hand:  /usr/bin/python3 bench/python_dbf_bench.py [rows]
It prints rows per second for appending the rows to a new table with the 59 document fields and
for building the five document indexes (python3-dbf keeps indexes in memory)."""
import datetime
import os
import shutil
import sys
import tempfile
import time

import dbf

FIELDS = """NPP N(6,0); DATOT D; SUMDOK N(15,2); INNPL C(12); PLAT1 C(35); PLAT2 C(125);
NSCHPL C(20); BANKPL C(35); BANKPL1 C(35); MFOPL C(9); KSRPL C(20); GORPL C(35);
REGIONPL C(35); INNPOL C(12); POL1 C(35); POL2 C(125); NSCHPOL C(20); BANKPOL C(35);
BANKPOL1 C(35); MFOPOL C(9); KSRPOL C(20); GORPOL C(35); REGIONPOL C(35); DATUS D;
INFO1 C(63); INFO2 C(63); INFO4 C(63); INFO3 C(63); NPPWH N(6,0); DATWH D; NPPFOR N(5,0);
DATFOR D; NPACH N(2,0); SOOB1 C(1); SOOB2 C(1); POMETKA C(1); FSOOB1 C(12); FSOOB12 C(12);
FSOOB2 C(12); OPER C(1); KODOTK C(3); KODPL C(3); KLUCH N(15,0); IDKLUCH N(15,0);
KLUCH2 C(250); IDKLUCH2 N(15,0); KODDOK C(2); OCHPL C(1); SROKPL D; KPPPL C(9); KPPPOL C(9);
POLE101 C(2); POLE104 C(20); POLE105 C(11); POLE106 C(2); POLE107 C(10); POLE108 C(15);
POLE109 C(10); POLE110 C(2)""".replace("\n", " ")

NAMES = ['ООО "Ромашка"', "ЗАО Вектор", "ИП Сидоров А.А.", 'ОАО "Северсталь"', "ГУП Водоканал",
         "ООО Альфа-Трейд"]


def row(i):
    # Mirrors bench/dok_rows.h.
    h = (i * 2654435761) & 0xFFFFFFFFFFFFFFFF
    return {
        "npp": i % 999999 + 1,
        "datfor": datetime.date(2026, 1, 1) + datetime.timedelta(days=h % 365),
        "sumdok": ((h >> 8) % 100000000) / 100.0,
        "pol1": "%s %d" % (NAMES[h % 6], h % 1000),
        "plat1": 'ООО "Плательщик"',
        "nschpol": "40702810" + str(100000000000 + h % 900000000000),
        "info1": "Оплата по счету №%d за услуги связи" % i,
        "soob1": str(1 + h % 4),
        "pometka": "1" if h % 5 == 0 else "",
    }


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    folder = tempfile.mkdtemp()
    try:
        run(rows, os.path.join(folder, "dok.dbf"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(rows, path):
    table = dbf.Table(path, FIELDS, codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    t0 = time.perf_counter()
    for i in range(rows):
        table.append(row(i))
    t1 = time.perf_counter()
    print("append: %d rows in %.2f s = %.0f rows/s" % (rows, t1 - t0, rows / (t1 - t0)))
    t0 = time.perf_counter()
    for key in (lambda r: r.npp, lambda r: r.datfor, lambda r: r.sumdok, lambda r: r.pol1,
                lambda r: r.pometka):
        table.create_index(key)
    t1 = time.perf_counter()
    print("five indexes: %d rows in %.2f s = %.0f rows/s" % (rows, t1 - t0, rows / (t1 - t0)))
    table.close()


if __name__ == "__main__":
    main()
