#include "core/table_schemas.h"

#include <cassert>

namespace lv::core {

namespace {

// Ruble documents to the bank and their archive. INFO4 precedes INFO3 here.
constexpr std::string_view kDokFields[] = {
    "NPP;N;6;0",       "DATOT;D;8;0",    "SUMDOK;N;15;2",    "INNPL;C;12;0",    "PLAT1;C;35;0",
    "PLAT2;C;125;0",   "NSCHPL;C;20;0",  "BANKPL;C;35;0",    "BANKPL1;C;35;0",  "MFOPL;C;9;0",
    "KSRPL;C;20;0",    "GORPL;C;35;0",   "REGIONPL;C;35;0",  "INNPOL;C;12;0",   "POL1;C;35;0",
    "POL2;C;125;0",    "NSCHPOL;C;20;0", "BANKPOL;C;35;0",   "BANKPOL1;C;35;0", "MFOPOL;C;9;0",
    "KSRPOL;C;20;0",   "GORPOL;C;35;0",  "REGIONPOL;C;35;0", "DATUS;D;8;0",     "INFO1;C;63;0",
    "INFO2;C;63;0",    "INFO4;C;63;0",   "INFO3;C;63;0",     "NPPWH;N;6;0",     "DATWH;D;8;0",
    "NPPFOR;N;5;0",    "DATFOR;D;8;0",   "NPACH;N;2;0",      "SOOB1;C;1;0",     "SOOB2;C;1;0",
    "POMETKA;C;1;0",   "FSOOB1;C;12;0",  "FSOOB12;C;12;0",   "FSOOB2;C;12;0",   "OPER;C;1;0",
    "KODOTK;C;3;0",    "KODPL;C;3;0",    "KLUCH;N;15;0",     "IDKLUCH;N;15;0",  "KLUCH2;C;250;0",
    "IDKLUCH2;N;15;0", "KODDOK;C;2;0",   "OCHPL;C;1;0",      "SROKPL;D;8;0",    "KPPPL;C;9;0",
    "KPPPOL;C;9;0",    "POLE101;C;2;0",  "POLE104;C;20;0",   "POLE105;C;11;0",  "POLE106;C;2;0",
    "POLE107;C;10;0",  "POLE108;C;15;0", "POLE109;C;10;0",   "POLE110;C;2;0",
};

// Documents from the bank and their archive.
constexpr std::string_view kBankDokFields[] = {
    "KODB;C;4;0",       "NPP;N;6;0",      "DATOT;D;8;0",     "DATUS;D;8;0",    "DATFOR;D;8;0",
    "SUMDOK;N;15;2",    "NSCHPL;C;20;0",  "NSCHPOL;C;20;0",  "MFOPL;C;9;0",    "MFOPOL;C;9;0",
    "PLAT1;C;35;0",     "PLAT2;C;125;0",  "INNPL;C;12;0",    "BANKPL;C;35;0",  "BANKPL1;C;35;0",
    "KSRPL;C;20;0",     "GORPL;C;35;0",   "REGIONPL;C;35;0", "POL1;C;35;0",    "POL2;C;125;0",
    "INNPOL;C;12;0",    "BANKPOL;C;35;0", "BANKPOL1;C;35;0", "KSRPOL;C;20;0",  "GORPOL;C;35;0",
    "REGIONPOL;C;35;0", "INFO1;C;63;0",   "INFO2;C;63;0",    "INFO3;C;63;0",   "INFO4;C;63;0",
    "NPPWH;N;6;0",      "DATWH;D;8;0",    "NPPFOR;N;5;0",    "NPACH;N;2;0",    "KLUCH;N;15;0",
    "SOOB1;C;1;0",      "SOOB2;C;1;0",    "POMETKA;C;1;0",   "FSOOB1;C;12;0",  "FSOOB12;C;12;0",
    "FSOOB2;C;12;0",    "OPER;C;1;0",     "DATFOR1;D;8;0",   "NPPFOR1;N;5;0",  "KODOTK;C;3;0",
    "KODPL;C;3;0",      "KODDOK;C;2;0",   "OCHPL;C;1;0",     "SROKPL;D;8;0",   "KPPPL;C;9;0",
    "KPPPOL;C;9;0",     "POLE101;C;2;0",  "POLE104;C;20;0",  "POLE105;C;11;0", "POLE106;C;2;0",
    "POLE107;C;10;0",   "POLE108;C;15;0", "POLE109;C;10;0",  "POLE110;C;2;0",
};

// The own-documents book.
constexpr std::string_view kSelfDokFields[] = {
    "NPP;N;6;0",      "SUMDOK;N;15;2",    "INNPL;C;12;0",    "PLAT1;C;35;0",   "PLAT2;C;125;0",
    "NSCHPL;C;20;0",  "BANKPL;C;35;0",    "BANKPL1;C;35;0",  "MFOPL;C;9;0",    "KSRPL;C;20;0",
    "GORPL;C;35;0",   "REGIONPL;C;35;0",  "INNPOL;C;12;0",   "POL1;C;35;0",    "POL2;C;125;0",
    "NSCHPOL;C;20;0", "BANKPOL;C;35;0",   "BANKPOL1;C;35;0", "MFOPOL;C;9;0",   "KSRPOL;C;20;0",
    "GORPOL;C;35;0",  "REGIONPOL;C;35;0", "INFO1;C;63;0",    "INFO2;C;63;0",   "INFO3;C;63;0",
    "INFO4;C;63;0",   "DATFOR;D;8;0",     "KODPL;C;3;0",     "OCHPL;C;1;0",    "SROKPL;D;8;0",
    "KPPPL;C;9;0",    "KPPPOL;C;9;0",     "POLE101;C;2;0",   "POLE104;C;20;0", "POLE105;C;11;0",
    "POLE106;C;2;0",  "POLE107;C;10;0",   "POLE108;C;15;0",  "POLE109;C;10;0", "POLE110;C;2;0",
};

// Partners.
constexpr std::string_view kSprKlidFields[] = {
    "INNPL;C;12;0", "NAMEPL;C;159;0", "NSCHPL;C;20;0", "MFOPL;C;9;0", "KPPPL;C;9;0", "OKATO;C;11;0",
};

// Payment-purpose texts.
constexpr std::string_view kNaznPltFields[] = {
    "TEXTLINE;C;252;0",
};

// Budget classification codes.
constexpr std::string_view kSprKlassFields[] = {
    "KOD;C;20;0",
    "TEXT;C;120;0",
};

// Codes of payment basis, tax payment type and payer status.
constexpr std::string_view kCodeTextFields[] = {
    "KOD;C;2;0",
    "TEXT;C;120;0",
};

// The bank directory.
constexpr std::string_view kBankFields[] = {
    "VKEY;C;8;0",      "REAL;C;4;0",   "UER;C;1;0",      "BANKPL;C;35;0", "BANKPL1;C;35;0",
    "MFOPL;C;9;0",     "KSRPL;C;20;0", "MFOKSRPL;C;9;0", "GORPL;C;35;0",  "POMETKA;C;1;0",
    "REGIONPL;C;35;0", "IS871;C;1;0",  "IS890;C;1;0",    "IS161;C;1;0",   "IS169;C;1;0",
    "IS_EL;C;1;0",     "NOIZM;N;15;0",
};

// Currency payment orders: unlike DOK, KLUCH is text and NPP has five digits.
constexpr std::string_view kCurDocFields[] = {
    "NPP;N;5;0",        "DATOT;D;8;0",     "SUMDOK;N;15;2",    "CURNAME;C;20;0",
    "CURLAT;C;3;0",     "INNPL;C;12;0",    "PLAT1;C;160;0",    "NSCHPL;C;20;0",
    "BANKPL;C;70;0",    "MFOPL;C;9;0",     "KSRPL;C;20;0",     "OKPOPL;C;10;0",
    "ADRPL;C;100;0",    "CITYPL;C;100;0",  "CLACC;C;20;0",     "CODEBIC;C;9;0",
    "NAMEORD;C;160;0",  "ADRORD;C;100;0",  "CITYORD;C;100;0",  "NAMEINT;C;160;0",
    "ADRINT;C;100;0",   "CITYINT;C;100;0", "SWINT;C;20;0",     "FEDINT;C;10;0",
    "BLZINT;C;10;0",    "CHIPSINT;C;10;0", "UIDINT;C;10;0",    "SORTINT;C;10;0",
    "NAMETHRU;C;160;0", "ADRTHRU;C;100;0", "CITYTHRU;C;100;0", "SWTHRU;C;20;0",
    "FEDTHRU;C;10;0",   "BLZTHRU;C;10;0",  "CHIPSTHRU;C;10;0", "UIDTHRU;C;10;0",
    "SORTTHRU;C;10;0",  "NSCHTHRU;C;30;0", "NAMEPOL;C;160;0",  "ADRPOL;C;100;0",
    "CITYPOL;C;100;0",  "NSCHPOL;C;30;0",  "CHARGES;N;1;0",    "FIO1;C;30;0",
    "TEL1;C;30;0",      "FIO2;C;30;0",     "TEL2;C;30;0",      "DATUS;D;8;0",
    "INFO1;C;254;0",    "NPPWH;N;6;0",     "DATWH;D;8;0",      "NPPFOR;N;5;0",
    "DATFOR;D;8;0",     "NPACH;N;2;0",     "SOOB1;C;1;0",      "POMETKA;C;1;0",
    "KLUCH;C;250;0",    "IDKLUCH;N;15;0",  "KLUCH2;C;250;0",   "IDKLUCH2;N;15;0",
    "KODOTK;C;3;0",     "OKATO;C;11;0",
};

// The client's currency requisites, one row.
constexpr std::string_view kCurMainFields[] = {
    "CUR;N;3;0",     "CURNAME;C;20;0", "CURLAT;C;3;0",  "FULLNAME;C;254;0",
    "ADRPL;C;100;0", "CITYPL;C;100;0", "OKPOPL;C;10;0", "FIO1;C;30;0",
    "TEL1;C;30;0",   "FIO2;C;30;0",    "TEL2;C;30;0",
};

// Archive requests.
constexpr std::string_view kQueryDocFields[] = {
    "DATOT;D;8;0",   "DATFOR;D;8;0",    "FROMDATE;D;8;0", "TODATE;D;8;0",
    "TOBNKD;N;10;0", "FROMBNKD;N;10;0", "SPRCLI;N;10;0",  "STATUS;N;10;0",
};

// Client requisites, counters and connection settings, one row (shipped, never created).
constexpr std::string_view kSprMainFields[] = {
    "INNPL;C;12;0",   "PLAT1;C;160;0",  "NSCHPL;C;20;0", "MFOPL;C;9;0",     "BANKPL;C;35;0",
    "BANKPL1;C;35;0", "KSRPL;C;20;0",   "GORPL;C;35;0",  "REGIONPL;C;35;0", "KODB;C;4;0",
    "NPP;N;6;0",      "NPACH;N;2;0",    "NDOK;N;3;0",    "DATWH;D;8;0",     "SERNOM;N;16;0",
    "TELBANK;C;50;0", "BAUD;N;5;0",     "PORT;N;1;0",    "BINK;C;16;0",     "CODETYPE;C;1;0",
    "KPP;C;9;0",      "OKATO;C;11;0",   "FTPADR;C;50;0", "FTPPSW;C;100;0",  "FTPPORT;N;10;0",
    "MASTER1;C;50;0", "MASTER2;C;50;0", "TYPECL;N;1;0",  "CODEBIC;C;9;0",
};
// Refusal codes and up to four lines of their text (shipped, never created).
constexpr std::string_view kOtkazFields[] = {
    "KODOTK;C;3;0", "REASON1;C;60;0", "REASON2;C;60;0", "REASON3;C;60;0", "REASON4;C;60;0",
};

// Users: the name and the 32 hexadecimal digits of the MD5 digest of the password (shipped,
// never created).
constexpr std::string_view kUsersFields[] = {
    "U;C;20;0",
    "P;C;32;0",
};

using enum TableId;
using enum TableFolder;
using enum TableStorage;

constexpr TableSchema kSchemas[] = {
    {Dok, "DOK", "DOK.DBF", "DOK.DBF", Bases, Dbf, kDokFields, true},
    {ADok, "ADOK", "ADOK.DBF", "ADok.dbf", Arhiv, Dbf, kDokFields, true},
    {BankDok, "BANKDOK", "BANKDOK.DBF", "BankDok.dbf", Bases, Dbf, kBankDokFields, true},
    {ABDok, "ABDOK", "ABDOK.DBF", "ABDok.dbf", Arhiv, Dbf, kBankDokFields, true},
    {SelfDok, "SELFDOK", "SELFDOK.DBF", "SELFDOK.DBF", Bases, Dbf, kSelfDokFields, true},
    {SprKlid, "SPRKLID", "SPRKLID.DBF", "SprKliD.DBF", Bases, Dbf, kSprKlidFields, true},
    {NaznPlt, "NAZNPLT", "NAZNPLT.DBF", "NaznPlt.dbf", Bases, Dbf, kNaznPltFields, true},
    {SprKlass, "SPRKLASS", "SPRKLASS.DBF", "SprKlass.dbf", Bases, Dbf, kSprKlassFields, true},
    {SprOsnov, "SPROSNOV", "SPROSNOV.DBF", "SprOsnov.dbf", Bases, Dbf, kCodeTextFields, true},
    {SprTip, "SPRTIP", "SPRTIP.DBF", "SprTip.dbf", Bases, Dbf, kCodeTextFields, true},
    {SprStat, "SPRSTAT", "SPRSTAT.DBF", "SprStat.dbf", Bases, Dbf, kCodeTextFields, true},
    {Bank, "BANK", "BANK.DBF", "BANK.DBF", Bases, Dbf, kBankFields, true},
    {CurDoc, "CURDOC", "CURDOC.DBF", "CurDoc.DBF", Bases, Dbf, kCurDocFields, true},
    {CurMain, "CURMAIN", "CURMAIN.DBF", "CurMain.DBF", Bases, Dbf, kCurMainFields, true},
    {QueryDoc, "QUERYDOC", "QUERYDOC.DBF", "QueryDoc.dbf", Bases, Dbf, kQueryDocFields, true},
    {SprMain, "SPRMAIN", "SPRMAIN.DBF", "SPRMAIN.DBF", Bases, Dbf, kSprMainFields, false},
    {Otkaz, "OTKAZ", "OTKAZ.DBF", "OTKAZ.DBF", Bases, Dbf, kOtkazFields, false},
    {Users, "lv000x", "lv000x.dbf", "lv000x.dbf", Bases, Dbf, kUsersFields, false},
    {CurFiles, "CURFILES", "CURFILES.XML", "CURFILES.XML", Bases, Register, {}, true},
    {CurFromBank, "CURFROMBANK", "CURFROMBANK.XML", "CURFROMBANK.XML", Bases, Register, {}, true},
    {FreeDocsToBank,
     "FREEDOCSTOBANK",
     "FREEDOCSTOBANK.XML",
     "FREEDOCSTOBANK.XML",
     Bases,
     Register,
     {},
     true},
    {FreeDocsFromBank,
     "FREEDOCSFROMBANK",
     "FREEDOCSFROMBANK.XML",
     "FREEDOCSFROMBANK.XML",
     Bases,
     Register,
     {},
     true},
};

constexpr bool schemasInIdOrder() {
    for (std::size_t i = 0; i < std::size(kSchemas); ++i) {
        if (static_cast<std::size_t>(kSchemas[i].id) != i) return false;
    }
    return true;
}
static_assert(schemasInIdOrder(), "kSchemas must follow the order of TableId");

}  // namespace

std::span<const TableSchema> tableSchemas() {
    return kSchemas;
}

const TableSchema& tableSchema(TableId id) {
    const auto i = static_cast<std::size_t>(id);
    assert(i < std::size(kSchemas));
    return kSchemas[i];
}

std::vector<std::string> fieldSpecs(TableId id) {
    std::vector<std::string> specs;
    for (std::string_view f : tableSchema(id).fields) specs.emplace_back(f);
    return specs;
}

}  // namespace lv::core
