/*
 * Describes every table the program keeps in one constant array of TableSchema records, one per
 * TableId. Each record gives the table's name, its file name, the name used when the file is
 * written anew, its folder and storage kind, its field definitions and index tags, and numbers for
 * creation and upgrade. Field definitions are semicolon-separated strings such as "SUMDOK;N;15;2":
 * a name, a type letter (C, N or D, as in dBase files), a width and a count of decimals. Callers
 * reach a record by id through direct indexing, which a compile-time check keeps valid, or by file
 * name or upgrade number through a linear search.
 */
#include "core/storage/table_schemas.h"

#include <cassert>

#include "platform/base/codepage.h"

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
constexpr std::string_view kSprMainSchemaFields[] = {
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

// Index tags: documents to the bank and their archive, documents from the bank and their
// archive, the own-documents book, currency orders, partners, banks, the code directories, and
// the archive requests.
constexpr IndexTag kDokTags[] = {
    {"NPP", "NPP"},   {"DATFOR", "DATFOR"},   {"SUMDOK", "SUMDOK"},
    {"POL1", "POL1"}, {"POMETKA", "POMETKA"},
};
// Shared by BANKDOK and ABDOK. Unlike the DOK tags, these index the payer name PLAT1 instead of
// the receiver name POL1, and they have no POMETKA tag.
constexpr IndexTag kBankDokTags[] = {
    {"NPP", "NPP"}, {"DATFOR", "DATFOR"}, {"SUMDOK", "SUMDOK"}, {"PLAT1", "PLAT1"}};
// The own-documents book indexes both party names, PLAT1 and POL1, but has no POMETKA tag. Its
// field list has no POMETKA field, so such a tag would have nothing to key on.
constexpr IndexTag kSelfDokTags[] = {
    {"NPP", "NPP"},     {"DATFOR", "DATFOR"}, {"SUMDOK", "SUMDOK"},
    {"PLAT1", "PLAT1"}, {"POL1", "POL1"},
};
// Used only by CURDOC. ACURDOC shares kCurDocFields, but its entry lists no tags, so this array
// does not apply to the currency archive.
constexpr IndexTag kCurDocTags[] = {
    {"NPP", "NPP"},         {"DATFOR", "DATFOR"},   {"SUMDOK", "SUMDOK"},
    {"NAMEPOL", "NAMEPOL"}, {"POMETKA", "POMETKA"},
};
// Each pair holds a tag name and a key expression. SUBSTR(NAMEPL,1,20) keys on the first 20 of
// NAMEPL's 159 characters. Two partners whose names agree in those 20 characters therefore get
// equal keys, and this tag does not order them any further.
constexpr IndexTag kSprKlidTags[] = {{"NAMEPL", "SUBSTR(NAMEPL,1,20)"}, {"NSCHPL", "NSCHPL"}};
// MFOPL is indexed in full. BANKPL is indexed by its first 20 of 35 characters, so bank names that
// differ only after that point share a key.
constexpr IndexTag kBankTags[] = {{"MFOPL", "MFOPL"}, {"BANKPL", "SUBSTR(BANKPL,1,20)"}};
// Shared by SPRKLASS, where KOD is 20 characters wide, and by SPROSNOV, SPRTIP and SPRSTAT, where
// KOD is 2 wide. Changing this array therefore changes the indexes of all four tables.
constexpr IndexTag kCodeTextTags[] = {{"KOD", "KOD"}, {"TEXT", "SUBSTR(TEXT,1,20)"}};
// The archive requests are indexed only by DATFOR. None of the FROMDATE, TODATE or STATUS fields
// has its own tag.
constexpr IndexTag kQueryDocTags[] = {{"DATFOR", "DATFOR"}};

using enum TableId;
using enum TableFolder;
using enum TableStorage;
using enum TagsMade;

// Entry i must carry TableId value i, because the static_assert below enforces this and
// tableSchema indexes the array directly. Several records share arrays: DOK and ADOK share the
// same fields and tags, BANKDOK and ABDOK do the same, and CURDOC and ACURDOC share fields.
// Editing one of these arrays therefore alters both tables. The four Register entries list no
// fields, and SPRMAIN, OTKAZ and lv000x give no creationKind. Each upgradeKind that is given
// appears once, so a search by it finds at most one table. Only ADOK, BANKDOK and ABDOK set
// tagsMade to WhenBuilt.
constexpr TableSchema kSchemas[] = {
    {.id = Dok,
     .name = "DOK",
     .fileName = "DOK.DBF",
     .newName = "DOK.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kDokFields,
     .creationKind = 1,
     .tags = kDokTags,
     .upgradeKind = 2,
     .upgradeCopy = "zDOK.DBF",
     .oldCopy = "#DOK"},
    {.id = ADok,
     .name = "ADOK",
     .fileName = "ADOK.DBF",
     .newName = "ADok.dbf",
     .folder = Arhiv,
     .storage = Dbf,
     .fields = kDokFields,
     .creationKind = 6,
     .tags = kDokTags,
     .tagsMade = WhenBuilt,
     .upgradeKind = 4,
     .upgradeCopy = "zADOK.DBF",
     .oldCopy = "#ADOK",
     .transitName = "ADok.dbf"},
    {.id = BankDok,
     .name = "BANKDOK",
     .fileName = "BANKDOK.DBF",
     .newName = "BankDok.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kBankDokFields,
     .creationKind = 4,
     .tags = kBankDokTags,
     .tagsMade = WhenBuilt,
     .upgradeKind = 3,
     .upgradeCopy = "zBANKDOK.DBF",
     .oldCopy = "#BANKDOK"},
    {.id = ABDok,
     .name = "ABDOK",
     .fileName = "ABDOK.DBF",
     .newName = "ABDok.dbf",
     .folder = Arhiv,
     .storage = Dbf,
     .fields = kBankDokFields,
     .creationKind = 7,
     .tags = kBankDokTags,
     .tagsMade = WhenBuilt,
     .upgradeKind = 5,
     .upgradeCopy = "zABDOK.DBF",
     .oldCopy = "#ABDOK",
     .transitName = "ABDOK.DBF"},
    {.id = SelfDok,
     .name = "SELFDOK",
     .fileName = "SELFDOK.DBF",
     .newName = "SELFDOK.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kSelfDokFields,
     .creationKind = 10,
     .tags = kSelfDokTags,
     .upgradeKind = 6,
     .upgradeCopy = "zSELFDOK.DBF",
     .oldCopy = "#SELFDOK"},
    {.id = SprKlid,
     .name = "SPRKLID",
     .fileName = "SPRKLID.DBF",
     .newName = "SprKliD.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kSprKlidFields,
     .creationKind = 2,
     .tags = kSprKlidTags,
     .upgradeKind = 9,
     .upgradeCopy = "zSprKlid.DBF",
     .oldCopy = "#SprKlid"},
    {.id = NaznPlt,
     .name = "NAZNPLT",
     .fileName = "NAZNPLT.DBF",
     .newName = "NaznPlt.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kNaznPltFields,
     .creationKind = 3},
    {.id = SprKlass,
     .name = "SPRKLASS",
     .fileName = "SPRKLASS.DBF",
     .newName = "SprKlass.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kSprKlassFields,
     .creationKind = 11,
     .tags = kCodeTextTags,
     .upgradeKind = 1,
     .upgradeCopy = "zSprKlass.DBF",
     .oldCopy = "#Klass"},
    {.id = SprOsnov,
     .name = "SPROSNOV",
     .fileName = "SPROSNOV.DBF",
     .newName = "SprOsnov.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kCodeTextFields,
     .creationKind = 11,
     .tags = kCodeTextTags},
    {.id = SprTip,
     .name = "SPRTIP",
     .fileName = "SPRTIP.DBF",
     .newName = "SprTip.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kCodeTextFields,
     .creationKind = 11,
     .tags = kCodeTextTags},
    {.id = SprStat,
     .name = "SPRSTAT",
     .fileName = "SPRSTAT.DBF",
     .newName = "SprStat.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kCodeTextFields,
     .creationKind = 11,
     .tags = kCodeTextTags},
    {.id = Bank,
     .name = "BANK",
     .fileName = "BANK.DBF",
     .newName = "BANK.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kBankFields,
     .creationKind = 12,
     .tags = kBankTags,
     .upgradeKind = 12,
     .upgradeCopy = "zBank.DBF",
     .oldCopy = "#Bank"},
    {.id = CurDoc,
     .name = "CURDOC",
     .fileName = "CURDOC.DBF",
     .newName = "CurDoc.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kCurDocFields,
     .creationKind = 13,
     .tags = kCurDocTags,
     .upgradeKind = 8,
     .upgradeCopy = "zCurDoc.DBF",
     .oldCopy = "#CurDoc"},
    {.id = CurMain,
     .name = "CURMAIN",
     .fileName = "CURMAIN.DBF",
     .newName = "CurMain.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kCurMainFields,
     .creationKind = 14,
     .upgradeKind = 14,
     .upgradeCopy = "zCurMain.DBF",
     .oldCopy = "#CurMain"},
    {.id = QueryDoc,
     .name = "QUERYDOC",
     .fileName = "QUERYDOC.DBF",
     .newName = "QueryDoc.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kQueryDocFields,
     .creationKind = 15,
     .tags = kQueryDocTags},
    {.id = SprMain,
     .name = "SPRMAIN",
     .fileName = "SPRMAIN.DBF",
     .newName = "SPRMAIN.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kSprMainSchemaFields,
     .upgradeKind = 7,
     .upgradeCopy = "zSPRMAIN.DBF",
     .oldCopy = "#SprMain"},
    {.id = Otkaz,
     .name = "OTKAZ",
     .fileName = "OTKAZ.DBF",
     .newName = "OTKAZ.DBF",
     .folder = Bases,
     .storage = Dbf,
     .fields = kOtkazFields},
    {.id = Users,
     .name = "lv000x",
     .fileName = "lv000x.dbf",
     .newName = "lv000x.dbf",
     .folder = Bases,
     .storage = Dbf,
     .fields = kUsersFields},
    {.id = CurFiles,
     .name = "CURFILES",
     .fileName = "CURFILES.XML",
     .newName = "CURFILES.XML",
     .folder = Bases,
     .storage = Register,
     .creationKind = 16},
    {.id = CurFromBank,
     .name = "CURFROMBANK",
     .fileName = "CURFROMBANK.XML",
     .newName = "CURFROMBANK.XML",
     .folder = Bases,
     .storage = Register,
     .creationKind = 17},
    {.id = FreeDocsToBank,
     .name = "FREEDOCSTOBANK",
     .fileName = "FREEDOCSTOBANK.XML",
     .newName = "FREEDOCSTOBANK.XML",
     .folder = Bases,
     .storage = Register,
     .creationKind = 18},
    {.id = FreeDocsFromBank,
     .name = "FREEDOCSFROMBANK",
     .fileName = "FREEDOCSFROMBANK.XML",
     .newName = "FREEDOCSFROMBANK.XML",
     .folder = Bases,
     .storage = Register,
     .creationKind = 19},
    {.id = ACurDoc,
     .name = "ACURDOC",
     .fileName = "ACURDOC.DBF",
     .newName = "ACurDoc.dbf",
     .folder = Arhiv,
     .storage = Dbf,
     .fields = kCurDocFields,
     .creationKind = 21,
     .transitName = "ACurDoc.dbf"},
};

// Evaluated at compile time through the static_assert. It returns false at the first entry whose
// id does not equal its position. For example, swapping the SPROSNOV and SPRTIP records would stop
// the build.
constexpr bool schemasInIdOrder() {
    for (std::size_t i = 0; i < std::size(kSchemas); ++i) {
        // The id is converted to its underlying number so that it can be compared with the array
        // position.
        if (static_cast<std::size_t>(kSchemas[i].id) != i) return false;
    }
    return true;
}
// Guarantees that kSchemas[static_cast<std::size_t>(id)] is the record for id. This keeps the
// index-based lookup in tableSchema consistent with the TableId enumeration.
static_assert(schemasInIdOrder(), "kSchemas must follow the order of TableId");

}  // namespace

// Returns a view of the static array in TableId order. The array lives for the whole program, so
// the span stays valid however long the caller keeps it.
std::span<const TableSchema> tableSchemas() {
    return kSchemas;
}

// Finds the record in constant time by treating the id as an index, which is valid because of the
// ordering check above.
const TableSchema& tableSchema(TableId id) {
    const auto i = static_cast<std::size_t>(id);
    // Precondition: id must name an entry of kSchemas. This assert checks that only in builds
    // where NDEBUG is not defined.
    assert(i < std::size(kSchemas));
    return kSchemas[i];
}

// Matches file names without regard to case, because both the argument and each stored fileName
// pass through upperUtf8. For example, "adok.dbf" becomes "ADOK.DBF" and finds the ADOK record.
// Only Dbf tables are searched, so "curfiles.xml" returns nullptr even though CURFILES.XML is
// listed. The comparison uses fileName, not newName or transitName.
const TableSchema* schemaOfFile(std::string_view fileName) {
    // The argument is uppercased once, outside the loop. The stored names are uppercased one at a
    // time during the comparison.
    const std::string name = upperUtf8(fileName);
    for (const TableSchema& s : kSchemas) {
        // Returns the first matching record. The pointer refers into the static array and stays
        // valid for the whole program.
        if (s.storage == TableStorage::Dbf && upperUtf8(s.fileName) == name) return &s;
    }
    // A name that matches no Dbf table returns nullptr, so callers must check the result before
    // using it.
    return nullptr;
}

// Searches for the record whose upgradeKind equals kind. For example, 9 finds SPRKLID and 7 finds
// SPRMAIN. Because kind is tested against 0 inside the condition, passing 0 always returns
// nullptr, whatever the records hold.
const TableSchema* schemaOfUpgradeKind(int kind) {
    for (const TableSchema& s : kSchemas) {
        // The upgrade numbers given in kSchemas are distinct, so returning the first match cannot
        // pick the wrong table.
        if (kind != 0 && s.upgradeKind == kind) return &s;
    }
    // Also reached for a nonzero kind that no record lists, such as 10.
    return nullptr;
}

// Copies the definition strings of one table into owned strings, in declaration order. Callers can
// then keep or change them without touching the constant arrays. DOK and ADOK give identical
// lists, and an entry with no fields gives an empty vector.
std::vector<std::string> fieldDefinitions(TableId id) {
    std::vector<std::string> definitions;
    // tableSchema carries the same id precondition, so an out-of-range id is caught by its assert
    // in builds without NDEBUG.
    for (std::string_view f : tableSchema(id).fields) definitions.emplace_back(f);
    return definitions;
}

}  // namespace lv::core
