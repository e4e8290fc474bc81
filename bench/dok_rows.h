#pragma once
// The 59 fields of the table of documents to the bank and a generator of plausible rows, shared
// by the benchmarks and the python3-dbf comparison script (bench/python_dbf_bench.py keeps the
// same list).

#include <cstdint>
#include <string>
#include <vector>

namespace lv::bench {

inline const std::vector<std::string>& dokFieldDefinitions() {
    static const std::vector<std::string> definitions = {
        "NPP;N;6;0",       "DATOT;D;8;0",     "SUMDOK;N;15;2",    "INNPL;C;12;0",
        "PLAT1;C;35;0",    "PLAT2;C;125;0",   "NSCHPL;C;20;0",    "BANKPL;C;35;0",
        "BANKPL1;C;35;0",  "MFOPL;C;9;0",     "KSRPL;C;20;0",     "GORPL;C;35;0",
        "REGIONPL;C;35;0", "INNPOL;C;12;0",   "POL1;C;35;0",      "POL2;C;125;0",
        "NSCHPOL;C;20;0",  "BANKPOL;C;35;0",  "BANKPOL1;C;35;0",  "MFOPOL;C;9;0",
        "KSRPOL;C;20;0",   "GORPOL;C;35;0",   "REGIONPOL;C;35;0", "DATUS;D;8;0",
        "INFO1;C;63;0",    "INFO2;C;63;0",    "INFO4;C;63;0",     "INFO3;C;63;0",
        "NPPWH;N;6;0",     "DATWH;D;8;0",     "NPPFOR;N;5;0",     "DATFOR;D;8;0",
        "NPACH;N;2;0",     "SOOB1;C;1;0",     "SOOB2;C;1;0",      "POMETKA;C;1;0",
        "FSOOB1;C;12;0",   "FSOOB12;C;12;0",  "FSOOB2;C;12;0",    "OPER;C;1;0",
        "KODOTK;C;3;0",    "KODPL;C;3;0",     "KLUCH;N;15;0",     "IDKLUCH;N;15;0",
        "KLUCH2;C;250;0",  "IDKLUCH2;N;15;0", "KODDOK;C;2;0",     "OCHPL;C;1;0",
        "SROKPL;D;8;0",    "KPPPL;C;9;0",     "KPPPOL;C;9;0",     "POLE101;C;2;0",
        "POLE104;C;20;0",  "POLE105;C;11;0",  "POLE106;C;2;0",    "POLE107;C;10;0",
        "POLE108;C;15;0",  "POLE109;C;10;0",  "POLE110;C;2;0",
    };
    return definitions;
}

// Deterministic values for row i: a few text fields with Cyrillic, dates spread over a year,
// amounts and states; the rest of the fields stay empty, as in real documents.
struct DokRow {
    std::int64_t npp;
    int datforDay;  // days after 1.1.2026
    std::int64_t sumKopecks;
    std::string pol1;
    std::string plat1;
    std::string nschpol;
    std::string info1;
    std::string soob1;
    std::string pometka;
};

inline DokRow dokRow(std::int64_t i) {
    static const char* names[] = {"ООО \"Ромашка\"",    "ЗАО Вектор",    "ИП Сидоров А.А.",
                                  "ОАО \"Северсталь\"", "ГУП Водоканал", "ООО Альфа-Трейд"};
    std::uint64_t h = static_cast<std::uint64_t>(i) * 2654435761u;
    DokRow r;
    r.npp = i % 999999 + 1;
    r.datforDay = static_cast<int>(h % 365);
    r.sumKopecks = static_cast<std::int64_t>((h >> 8) % 100000000);
    r.pol1 = std::string(names[h % 6]) + " " + std::to_string(h % 1000);
    r.plat1 = "ООО \"Плательщик\"";
    r.nschpol = "40702810" + std::to_string(100000000000ull + h % 900000000000ull);
    r.info1 = "Оплата по счету №" + std::to_string(i) + " за услуги связи";
    r.soob1 = std::to_string(1 + h % 4);
    if (h % 5 == 0) r.pometka.push_back('1');  // otherwise empty
    return r;
}

}  // namespace lv::bench
