// The currency-control document packets through the register engine: the carried templates'
// field lists, documents with nested rows and detail packets in blobs written and read back,
// the blob forms, text XML cannot carry, and agreement with an independent reader of the
// data-packet format (testdata/datapacket_dump.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/base/testing/fuzz_edits.h"
#include "platform/base/testing/run_program.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/xml/base64.h"

namespace lv::data {
namespace {

namespace fs = std::filesystem;

// Reads a carried template by name from resources/templates in the source tree. Every document,
// detail and the CURFILES register in these tests starts from these bytes, and the first test
// checks them against their expected field lists.
std::string packetTemplate(const std::string& name) {
    return readFile(fs::path(lv::test::sourceDir()) / "resources" / "templates" / (name + ".xml"));
}

// ---------------------------------------------------------------- describing a packet

// "Name s50, EDNo i4, EDDate date, Summa r8, Rub money, Kontra blob, Oper(UvedNo i4, ...)".
std::string describeFields(Register& r) {
    // Builds the field list in the form of the expected strings of the first test: one entry per
    // field, joined by ", ", with nested fields expanded recursively in parentheses.
    std::string out;
    for (int i = 0; i < r.fieldCount(); ++i) {
        const FieldDef& def = r.fieldDefs()[static_cast<std::size_t>(i)];
        const std::string type = r.fieldTypeName(i);
        const std::string subtype = r.fieldSubtype(i);
        if (!out.empty()) out += ", ";
        out += def.name;
        // A nested field gets no type word. Its own fields are listed through a NestedDataset
        // opened on this register's current record, e.g. EDKV07's "Oper(UvedNo i4, ...)". The
        // dataset lives only for this turn of the loop.
        if (type == "nested") {
            NestedDataset d(r, def.name);
            d.open();
            out += "(" + describeFields(d) + ")";
            continue;
        }
        out += ' ';
        if (type == "string") {
            out += 's' + std::to_string(def.length);
        } else if (type == "r8" && subtype == "money") {
            out += "money";
        } else if (type == "bin.hex" && subtype == "Formatted") {
            out += "blob";
        } else {
            // Any other field reads as its packet type, followed by its subtype when it has one,
            // e.g. "i4" or "date". A bin.hex with SUBTYPE Binary would read "bin.hex Binary".
            out += type + (subtype.empty() ? "" : " " + subtype);
        }
    }
    return out;
}

// Lower-case hex with two digits per byte, high half first, e.g. byte 0xC5 gives "c5". Text and
// blob values are compared in this form, and SCOPED_TRACE uses it so that control bytes show.
std::string packetHexOf(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The one form in which a value is compared with the script's dump. Text and blobs become the hex
// of their bytes, dates their compact form, booleans TRUE or FALSE, and any other type an empty
// string.
std::string canonicalValue(const Register& r, int field) {
    const Value v = r.value(field);
    switch (r.fieldDefs()[static_cast<std::size_t>(field)].type) {
        case FieldType::Text:
        case FieldType::Blob:
            return packetHexOf(v.asText());
        case FieldType::Integer:
            return std::to_string(v.asInteger());
        case FieldType::Float: {
            char buf[64];
            // Seventeen significant digits are enough for every double to read back as itself, so
            // two readers print the same line only when they read the same double. For example,
            // 0.1 + 0.2 prints as 0.30000000000000004.
            std::snprintf(buf, sizeof buf, "%.17g", v.asDouble());
            return buf;
        }
        case FieldType::Date:
            return v.asDate().toCompact();
        case FieldType::Logical:
            return v.asBool() ? "TRUE" : "FALSE";
        default:
            return {};
    }
}

// What datapacket_dump.py writes for a packet, from our reading of it.
void dumpPacketFields(Register& r, const std::string& path, std::vector<std::string>& out) {
    // One "field" line per field, with the path, name and packet type. The width is given only for
    // Text fields and "-" otherwise, and "-" also stands where a field has no subtype, matching
    // what datapacket_dump.py prints.
    for (int i = 0; i < r.fieldCount(); ++i) {
        const FieldDef& def = r.fieldDefs()[static_cast<std::size_t>(i)];
        const std::string subtype = r.fieldSubtype(i);
        out.push_back("field " + path + " " + def.name + " " + r.fieldTypeName(i) + " " +
                      (def.type == FieldType::Text ? std::to_string(def.length) : "-") + " " +
                      (subtype.empty() ? "-" : subtype));
    }
    // The definitions of nested tables follow all fields of this level. The root path "/" is
    // dropped before joining, so Oper's path is "/Oper" and not "//Oper".
    for (int i = 0; i < r.fieldCount(); ++i) {
        if (r.fieldTypeName(i) != "nested") continue;
        const std::string name = r.fieldDefs()[static_cast<std::size_t>(i)].name;
        NestedDataset d(r, name);
        d.open();
        // Recursion goes one level per nested field. The NestedDataset is opened on whichever
        // record is current, which gives the nested table's field definitions.
        dumpPacketFields(d, (path == "/" ? "" : path) + "/" + name, out);
    }
}

// Rows are numbered from 1 within each table, and each row's key is its path, "#" and its number,
// e.g. "/#1". The nested rows of that row then go under "/#1/Oper".
void dumpPacketRows(Register& r, const std::string& path, std::vector<std::string>& out) {
    int n = 0;
    for (r.first(); !r.eof(); r.next()) {
        const std::string key = path + "#" + std::to_string(++n);
        out.push_back("row " + path + " " + std::to_string(n));
        for (int i = 0; i < r.fieldCount(); ++i) {
            // Null values and nested fields print no "value" line, so a field the file leaves out
            // and a nested table read alike in both dumps.
            if (r.fieldTypeName(i) == "nested" || r.value(i).isNull()) continue;
            out.push_back("value " + key + " " + r.fieldDefs()[static_cast<std::size_t>(i)].name +
                          " " + canonicalValue(r, i));
        }
        for (int i = 0; i < r.fieldCount(); ++i) {
            if (r.fieldTypeName(i) != "nested") continue;
            const std::string name = r.fieldDefs()[static_cast<std::size_t>(i)].name;
            NestedDataset d(r, name);
            d.open();
            dumpPacketRows(d, key + "/" + name, out);
        }
    }
}

// The whole dump of one file: its name, then every field line, then every row line. The test
// compares these lines one by one, so this order must match the script's.
std::vector<std::string> dumpPacket(const fs::path& file) {
    Register r;
    r.loadFromFile(file);
    std::vector<std::string> out{"file " + file.filename().string()};
    dumpPacketFields(r, "/", out);
    dumpPacketRows(r, "/", out);
    return out;
}

// ---------------------------------------------------------------- filled documents

const std::vector<std::string> kDocumentTemplates = {"EDKV01", "EDKV04", "EDKV07", "EDKV08",
                                                     "EDKV09", "EDKV10", "EDKV11", "EDKV12",
                                                     "EDKV14", "EDKV15"};

// The detail template of a blob field: EDKV11 + "Kontra" is EDKV11KONTRA; EDKV14 shares the
// counterparties and permissions of EDKV11.
std::string detailTemplate(const std::string& document, const std::string& field) {
    // The detail template of a blob is the document name plus the upper-cased field name, e.g.
    // EDKV11 and "Kontra" give "EDKV11KONTRA". EDKV14's Kontra and Permits map to EDKV11's
    // templates, while its other blobs (e.g. Dogovors) keep "EDKV14…".
    std::string name = document + upperAscii(field);
    if (name == "EDKV14KONTRA" || name == "EDKV14PERMITS") name = "EDKV11" + upperAscii(field);
    return name;
}

// Detail tables left without rows, to show that an empty one still travels.
bool leftEmpty(const std::string& document, const std::string& field) {
    // Covers a detail blob of EDKV11 (Permits), a detail blob of EDKV14 (Dolg), and a nested table
    // of EDKV08 (Doc), so both ways of carrying rows are tested with no rows.
    return (document == "EDKV11" && field == "Permits") ||
           (document == "EDKV14" && field == "Dolg") || (document == "EDKV08" && field == "Doc");
}

// The sample holds XML's special characters (&, <, >, " and '), so that every string field checks
// attribute escaping along with Cyrillic.
const std::string kCyrillic = "Общество «Ёлочка» & <Партнёр> \"кавычки\" 'апостроф' № ";

// Repeats kCyrillic followed by the salt until the text has at least 'width' characters, counted
// as UTF-8 characters and not bytes. It then cuts the text to exactly 'width' characters, so that
// a field gets a value at its full width and different salts give different texts.
std::string sampleText(int width, int salt) {
    std::string s;
    while (utf8Length(s) < static_cast<std::size_t>(width)) s += kCyrillic + std::to_string(salt);
    return std::string(utf8Prefix(s, static_cast<std::size_t>(width)));
}

// Fills the record being edited, every field by its type; nested tables get two rows and
// detail blobs a packet of their template with two rows (none where leftEmpty()).
void fillRecord(Register& r, const std::string& document, int salt) {
    // Assumes the register is already in append or edit state, since each branch sets a value into
    // the record buffer. Callers append first.
    for (int i = 0; i < r.fieldCount(); ++i) {
        const FieldDef& def = r.fieldDefs()[static_cast<std::size_t>(i)];
        const std::string type = r.fieldTypeName(i);
        // MaketType gets the template name, which the round-trip test reads back. DateOf, EDKV09's
        // s6 field, gets a six-character value instead of sample text.
        if (def.name == "MaketType") {
            r.setValue(i, Value::text(document));
        } else if (def.name == "DateOf") {
            r.setValue(i, Value::text("122024"));
        } else if (type == "string") {
            r.setValue(i, Value::text(sampleText(def.length, salt + i)));
        } else if (type == "i4") {
            r.setValue(i, Value::integer(salt * 100 + i - 50));
        } else if (type == "r8") {
            r.setValue(i, Value::floating(1234567.89 * salt + i / 10000.0));
        } else if (type == "date") {
            // Month is 1 + (salt+i) % 12 and day is 1 + i % 28, so every date exists. For example,
            // salt 1 and field 2 give 2024-04-03.
            r.setValue(i, Value::date(*Date::fromYmd(2024, 1 + (salt + i) % 12, 1 + i % 28)));
        } else if (type == "bin.hex") {
            Register detail({}, def.name);
            detail.loadFromBytes(packetTemplate(detailTemplate(document, def.name)));
            for (int row = 1; row <= 2 && !leftEmpty(document, def.name); ++row) {
                detail.append();
                fillRecord(detail, document, salt * 10 + row);
                // The second row is left in append state on purpose, so the transfer must post a
                // pending edit before it takes the packet.
                if (row == 1) detail.post();  // the second is posted by the transfer
            }
            // Stores the detail's packet into this record's blob. This works because the record is
            // being edited, and it leaves the detail closed.
            transferDetailPacket(detail, r, def.name, false);
            EXPECT_FALSE(detail.isOpen());
        } else if (type == "nested") {
            // Each post of the NestedDataset writes its rows into this register's record buffer.
            // The nested rows stay there after the NestedDataset is destroyed at the end of this
            // block, and the caller's post() keeps them.
            NestedDataset nested(r, def.name);
            nested.open();
            for (int row = 1; row <= 2 && !leftEmpty(document, def.name); ++row) {
                nested.append();
                fillRecord(nested, document, salt * 10 + row);
                nested.post();
            }
        }
    }
}

// One filled record of the named template, returned as packet bytes. The register is never bound
// to a file, so nothing is written. salt 1 is what the round-trip test's expected texts assume.
std::string filledDocument(const std::string& name, int salt = 1) {
    Register doc({}, name);
    doc.loadFromBytes(packetTemplate(name));
    doc.append();
    fillRecord(doc, name, salt);
    doc.post();
    return doc.toBytes();
}

// A file of 100 KiB holding every byte value, as an attachment may.
std::string binaryAttachment() {
    // 7 is odd, so i*7 runs through all 256 byte values in every block of 256 consecutive i, while
    // i/256 stays the same within a block. The data therefore holds NUL and control bytes, which
    // XML cannot carry as text, and starts with 0, not '<'.
    std::string b(100 * 1024, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return b;
}

// The first string field at or after 'from'; -1 when there is none.
int firstTextField(const Register& r, int from) {
    // Goes by the packet type "string". Callers pass 1 to skip MaketType at field 0.
    for (int i = from; i < r.fieldCount(); ++i) {
        if (r.fieldTypeName(i) == "string") return i;
    }
    return -1;
}

// Each test gets its own temporary directory. The failed-save test counts its entries, so it
// relies on this directory holding only the register file.
class RegisterPackets : public ::testing::Test {
  protected:
    TempDir dir_;
};

// ---------------------------------------------------------------- the templates

TEST_F(RegisterPackets, EveryTemplateHasItsFieldListTypesAndWidths) {
    // The address and registration fields shared by EDKV11 and EDKV14, spliced into both expected
    // lists.
    const std::string addr =
        "AddressSubject s55, AddressRegion s55, AddressCity s55, AddressTown s55, "
        "AddressStreet s55, AddressHouse s10, AddressKorp s10, AddressOffice s5, RegNo s15, "
        "RegDate date, Inn s12, Kpp s9, Master1 s50, Master2 s50";
    const std::map<std::string, std::string> want = {
        {"EDKV01",
         "MaketType s50, EDNo i4, EDDate date, Name s254, Address s254, PSNo s22, PSDate date, "
         "ContractNo s254, ContractDate date, Reason s254, BankName s254, Master1 s50, "
         "Master2 s50"},
        {"EDKV04",
         "MaketType s50, EDNo i4, EDDate date, DatePost date, Name s254, Inn s12, OKPO s10, "
         "SumSell r8, CurrencySell s3, CurrencyBuy s3, Kurs r8, Srok date, SumBuy r8, "
         "AccBuy s20, AccSell s20, ZachDate date, ZachKurs r8, KursDiff r8, DateDeal date, "
         "NameBankBuy s250, BikBankBuy s9, CorAccBankBuy s20, DateIsp date, NameIsp s50, "
         "TelOper s50, NameOper s50, Master1 s50, Master2 s50"},
        {"EDKV07",
         "MaketType s50, EDNo i4, EDDate date, Name s254, Master1 s50, Master2 s50, "
         "Oper(UvedNo i4, PlDate date, AccCur s20, Direction i4, KodVida i4, KodCur i4, "
         "Summa r8, ResDate date, ResNo i4, PSNo s22, ContrKodCur i4, ContrSumma r8)"},
        {"EDKV08",
         "MaketType s50, EDNo i4, EDDate date, Name s254, PSNo s22, Master1 s50, Master2 s50, "
         "Doc(Date date, KodDoc i4, CustNo s23, KodCur i4, Summa r8, ContrKodCur i4, "
         "ContrSumma r8, Correct s1)"},
        {"EDKV09",
         "MaketType s50, EDNo i4, EDDate date, DateOf s6, DateFrom date, Name s254, "
         "PactNo s254, PactDate date, PsNo s22, PsDate date, NeresBankAcc s30, "
         "NeresBankName s254, NeresBankAddress s254, NeresBankCountry i4, Master1 s50, "
         "Master2 s50, OpenNo s30, OpenDate date, Plat(Date date, Direction i4, KodVida i4, "
         "KodCur i4, Summa r8, ContrKodCur i4, ContrSumma r8, Country i4, Priznak s254, "
         "Prim s254)"},
        {"EDKV10",
         "MaketType s50, EDNo i4, EDDate date, Name s254, Acc s20, Master1 s50, Master2 s50, "
         "Doc(ZachDate date, KodVida i4, SummaR r8, KodCur i4, SummaCur r8, PsNo s22)"},
        {"EDKV11",
         "MaketType s50, EDNo i4, EDDate date, PsNo s22, PsDate date, Name s254, " + addr +
             ", Kontra blob, Contract blob, Permits blob, Ps2004 s25, PsOther s22, "
             "PsRemakeNo i4, PsRemakeDate date, PsDateEnd date, Reason s254, Condition s2000, "
             "Period s4, Date2 date"},
        {"EDKV11KONTRA", "Name s254, Country s70, KodCountry i4"},
        {"EDKV11CONTRACT",
         "No s25, Date date, CurName s50, KodCur i4, Summa r8, DateEnd date, Foreign s1, "
         "Ogovorka s1, InOutGoods s1, Building s1"},
        {"EDKV11PERMITS", "No i4, Date date, Summa r8, DateEnd date, KodCountry i4"},
        {"EDKV12",
         "MaketType s50, EDNo i4, EDDate date, Name s254, Inn s12, UvedNo i4, UvedDate date, "
         "SumAll r8, AccTrans s20, SumInside r8, SumOblig r8, SumOst r8, SpecAcc s20, "
         "SpecName s254, SpecBik s9, RubAcc s20, RubName s254, RubBik s9, RubKs s20, "
         "CurrencySell s3, CurrencyBuy s3, DeclNo i4, DeclDate date, Kurs r8, ZachDate date, "
         "Master1 s50, Master2 s50"},
        {"EDKV14",
         "MaketType s50, EDNo i4, EDDate date, PsNo s22, PsDate date, Name s254, " + addr +
             ", Kontra blob, Dogovors blob, Permits blob, PsOther s22, PsRemakeNo i4, "
             "PsRemakeDate date, PsDateEnd date, Reason s254, Special blob, Dolg blob, "
             "MFinCorp s1, Ebrr s1, WorldBank s1, OtherFin s1, CredNoFin s1, DirectInvest s1, "
             "SummaObesp r8, GraphReceive blob, GraphReturn blob, InfoReceive blob"},
        {"EDKV14DOGOVORS",
         "No s25, Date date, CurName s50, KodCur i4, Summa r8, DateEnd date, Foreign s1, "
         "Ogovorka s1, Repaiment s1, KodRepaiment i4, TranshSumma r8, TranshDate date"},
        {"EDKV14SPECIAL", "Percent r8, Libor r8, PercentOther s254, PercentAdd r8"},
        {"EDKV14DOLG", "KodCurDolg i4, SummaDolg r8"},
        {"EDKV14GRAPHRECEIVE", "SpecCondition s500, KodCur i4, Date date, Summa r8"},
        {"EDKV14GRAPHRETURN",
         "SpecCondition s500, KodCur i4, Date date, Summa r8, KodCurProc i4, DateProc date, "
         "SummaProc r8"},
        {"EDKV14INFORECEIVE",
         "KontraName s254, KontraCountry i4, KodCur i4, Date date, Summa r8, Part r8"},
        {"EDKV15",
         "MaketType s50, EDNo i4, EDDate date, NamePl s160, InnPl s12, KppPl s9, OkpoPl s10, "
         "AccountPl s20, CorrAccountPl s20, BankPl s70, BicPl s70, GorPl s35, RegionPl s35, "
         "PaymentRub money, PaymentValDt money, PaymentValCt money, Kurs r8, NamePol s160, "
         "InnPol s12, KppPol s9, OkpoPol s10, AccountPol s20, CorrAccountPol s20, BankPol s70, "
         "BicPol s70, GorPol s35, RegionPol s35, SrokPl date, VidOp s2, VidPl s3, OchPl s1, "
         "Master1 s50, Master2 s50, CurTip s3, Notes s210"},
    };
    // Each template must start with the declaration, two blanks and DATAPACKET, and end with an
    // empty ROWDATA on the same line. That is the form the register's writer reproduces.
    for (const auto& [name, fields] : want) {
        SCOPED_TRACE(name);
        const std::string bytes = packetTemplate(name);
        EXPECT_TRUE(bytes.starts_with(
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"));
        EXPECT_TRUE(
            bytes.ends_with("</FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA>"
                            "</DATAPACKET>"));
        Register r({}, name);
        r.loadFromBytes(bytes);
        EXPECT_EQ(describeFields(r), fields);
        EXPECT_EQ(r.recordCount(), 0);
        // Loaded and written again without changes, a template comes back byte for byte, including
        // how its FIELD attributes are spelled.
        EXPECT_EQ(r.toBytes(), bytes) << "an empty packet is written back as carried";
    }
}

// ---------------------------------------------------------------- documents

TEST_F(RegisterPackets, EveryKindRoundTripsWithNestedRowsAndDetailPackets) {
    for (const auto& name : kDocumentTemplates) {
        SCOPED_TRACE(name);
        // The filled document goes through a file and back. Writing it again must give the same
        // bytes, nested rows and detail blobs included.
        const std::string bytes = filledDocument(name);
        const fs::path file = dir_ / (name + ".xml");
        writeFileAtomic(file, bytes);

        Register back({}, name);
        back.loadFromFile(file);
        ASSERT_EQ(back.recordCount(), 1);
        EXPECT_EQ(back.toBytes(), bytes) << "read and written again unchanged";
        EXPECT_EQ(back.text("MaketType"), name);
        // Cyrillic and XML's special characters intact, cut at the field's width.
        int text = firstTextField(back, 1);
        if (back.fieldDefs()[static_cast<std::size_t>(text)].name == "DateOf") {
            text = firstTextField(back, text + 1);
        }
        EXPECT_EQ(back.value(text).asText(),
                  sampleText(back.fieldDefs()[static_cast<std::size_t>(text)].length, 1 + text));
        if (name == "EDKV09") {
            EXPECT_EQ(back.text("DateOf"), "122024");
        }

        // Nested rows: carried inside the ROW, edited through a dataset of their own.
        for (int i = 0; i < back.fieldCount(); ++i) {
            const std::string field = back.fieldDefs()[static_cast<std::size_t>(i)].name;
            if (back.fieldTypeName(i) == "nested") {
                NestedDataset nested(back, field);
                nested.open();
                // leftEmpty nested tables carry no element at all inside the ROW. The others carry
                // "<Field><ROWField " with their two rows.
                const bool empty = leftEmpty(name, field);
                EXPECT_EQ(nested.recordCount(), empty ? 0 : 2) << field;
                EXPECT_EQ(bytes.find("<" + field + "><ROW" + field + " ") != std::string::npos,
                          !empty);
            }
            // A detail blob starts with the escaped XML declaration: a Formatted blob holding XML
            // text stays readable text in the attribute.
            if (back.fieldTypeName(i) == "bin.hex") {
                // The detail packet stands in the attribute as its XML text.
                EXPECT_NE(bytes.find(" " + field +
                                     "=\"&lt;?xml version=&quot;1.0&quot; encoding=&quot;"
                                     "WINDOWS-1251&quot; standalone=&quot;yes&quot;?&gt;  "
                                     "&lt;DATAPACKET Version=&quot;2.0&quot;&gt;"),
                          std::string::npos)
                    << field;
                Register detail({}, field);
                // The record is put into edit and cancelled around the transfer, so the record
                // read from the file is left as it was.
                back.edit();
                transferDetailPacket(detail, back, field, true);
                back.cancel();
                Register carried({}, field);
                carried.loadFromBytes(packetTemplate(detailTemplate(name, field)));
                EXPECT_EQ(describeFields(detail), describeFields(carried));
                EXPECT_EQ(detail.recordCount(), leftEmpty(name, field) ? 0 : 2) << field;
                if (!leftEmpty(name, field)) {
                    detail.first();
                    const int t = firstTextField(detail, 0);
                    if (t >= 0) {
                        // The first detail row was filled with salt 1*10 + 1 = 11, and its string
                        // field t with salt 11 + t.
                        EXPECT_EQ(detail.value(t).asText(),
                                  sampleText(detail.fieldDefs()[static_cast<std::size_t>(t)].length,
                                             11 + t));
                    }
                }
            }
        }
    }
}

// A register of the documents of every kind and an attachment, written to its file and read
// again: each document's packet and the attachment come back byte for byte.
TEST_F(RegisterPackets, RegisterRowsCarryDocumentsAndAttachmentsByteForByte) {
    // CURFILES is the register's template. It is written as the file that open() binds to.
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, packetTemplate("CURFILES"));
    std::vector<std::string> contents;
    for (const auto& name : kDocumentTemplates) contents.push_back(filledDocument(name));
    contents.push_back(binaryAttachment());
    // The last two rows hold the binary attachment and an empty blob, both under MAKET "EDKV31".
    contents.push_back("");
    {
        Register r(file, "dCurFiles");
        r.open();
        // The batch holds back the write of each post. It is destroyed before r at the end of the
        // scope, so the file is written once, with all rows.
        RegisterBatch batch(r);
        for (std::size_t i = 0; i < contents.size(); ++i) {
            r.append();
            r.setInteger("NPPFOR", static_cast<std::int64_t>(i) + 1);
            r.setText("MAKET", i < kDocumentTemplates.size() ? kDocumentTemplates[i] : "EDKV31");
            r.setValue("FILECONTEXT", Value::text(contents[i]));
            r.post();
        }
    }
    // The rows are checked in the raw file: documents as escaped text and the attachment as one
    // BASE64 attribute.
    const std::string bytes = readFile(file);
    // A document stands as its text; the attachment, which XML cannot carry as text, as BASE64.
    EXPECT_NE(bytes.find("FILECONTEXT=\"&lt;?xml version=&quot;1.0&quot;"), std::string::npos);
    EXPECT_NE(bytes.find("FILECONTEXT=\"" + xml::encodeBase64(binaryAttachment()) + "\""),
              std::string::npos);
    Register back(file, "dCurFiles");
    back.open();
    // No index was added, so back reads the rows in file order, the order they were appended in.
    ASSERT_EQ(back.recordCount(), static_cast<std::int64_t>(contents.size()));
    back.first();
    for (const auto& c : contents) {
        EXPECT_EQ(back.text("FILECONTEXT"), c) << back.text("MAKET");
        back.next();
    }
}

// Our reading of every template, of a register holding documents and of each filled document
// agrees with an independent reader of the format, value for value.
TEST_F(RegisterPackets, AnIndependentReaderReadsWhatWeRead) {
    // The script gets its output file, then every packet file added below, in the same order as
    // our dump lines.
    std::vector<std::string> args{
        "/usr/bin/python3",
        std::string(lv::test::sourceDir()) + "/platform/data/testdata/datapacket_dump.py",
        (dir_ / "dump.txt").string()};
    std::vector<std::string> ours;
    // Each file is passed to the script and dumped by us at the same time, so the two line lists
    // line up.
    auto add = [&](const fs::path& f) {
        args.push_back(f.string());
        for (auto& line : dumpPacket(f)) ours.push_back(std::move(line));
    };
    for (const auto& e :
         fs::directory_iterator(fs::path(lv::test::sourceDir()) / "resources" / "templates")) {
        // Only files with DATAPACKET in their first 200 bytes are packets. Any other file among
        // the templates is skipped.
        const std::string head = readFile(e.path()).substr(0, 200);
        if (head.find("<DATAPACKET") != std::string::npos) add(e.path());
    }
    const fs::path reg = dir_ / "CURFILES.XML";
    writeFileAtomic(reg, packetTemplate("CURFILES"));
    {
        Register r(reg, "dCurFiles");
        r.open();
        RegisterBatch batch(r);
        int n = 0;
        for (const auto& name : kDocumentTemplates) {
            // Salt 2, so the values differ from those of the other tests. Each document is also
            // written to its own file for the script.
            const std::string doc = filledDocument(name, 2);
            writeFileAtomic(dir_ / (name + ".xml"), doc);
            r.append();
            r.setInteger("NPPFOR", ++n);
            r.setDate("DATFOR", *Date::fromYmd(2024, 3, n));
            // NOTE carries a quote, a tab, CR LF and non-ASCII text, which must come through
            // attribute escaping equally for both readers. POMETKA is a single blank, which must
            // not read as null.
            r.setText("NOTE", "\"Иные документы\" \t\r\nвторая строка Ω");
            r.setText("SOOB1", "1");
            r.setText("POMETKA", " ");
            r.setValue("FILECONTEXT", Value::text(doc));
            r.post();
        }
        // A last row with only NPPFOR and a binary attachment: its null fields print no lines in
        // either dump.
        r.append();
        r.setInteger("NPPFOR", 9999);
        r.setValue("FILECONTEXT", Value::text(binaryAttachment()));
        r.post();
    }
    add(reg);
    for (const auto& name : kDocumentTemplates) add(dir_ / (name + ".xml"));

    // Run quietly; a non-zero exit means the script itself failed before writing its dump.
    ASSERT_EQ(lv::test::runQuietly(args), 0) << "the reader failed";
    std::vector<std::string> theirs;
    const std::string dumped = readFile(dir_ / "dump.txt");
    for (const std::string_view line : split(dumped, '\n')) {
        if (!line.empty()) theirs.emplace_back(line);
    }
    // Comparing up to the shorter list reports the first differing line with its index. The sizes
    // are checked after that.
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        ASSERT_EQ(theirs[i], ours[i]) << "line " << i;
    }
    EXPECT_EQ(theirs.size(), ours.size());
}

// ---------------------------------------------------------------- the forms in the file

TEST_F(RegisterPackets, AttributeNamesOfFieldsAreReadWhateverTheirCase) {
    // Field attributes are spelled in mixed case (ATTRNAME, FieldType, width, Subtype), and so are
    // the ROW attribute names (SUMMA, name, DOC, data).
    const std::string bytes =
        "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD ATTRNAME=\"Summa\" FieldType=\"r8\" subtype=\"money\"/>"
        "<FIELD attrname=\"Name\" fieldtype=\"string\" width=\"5\"/>"
        "<FIELD attrname=\"Doc\" fieldtype=\"bin.hex\" subtype=\"formatted\"/>"
        "<FIELD attrname=\"Data\" fieldtype=\"bin.hex\" Subtype=\"Binary\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW SUMMA=\"1.5\" name=\"abcde\" DOC=\"&lt;x/&gt;\" data=\"AAE=\"/>"
        "</ROWDATA></DATAPACKET>";
    Register r;
    r.loadFromBytes(bytes);
    // The width comes from a lowercase "width", and the subtype keeps its spelling "formatted".
    EXPECT_EQ(r.fieldDefs()[1].length, 5);
    EXPECT_EQ(r.fieldSubtype(2), "formatted");
    EXPECT_DOUBLE_EQ(r.number("summa"), 1.5);
    EXPECT_EQ(r.text("NAME"), "abcde");
    // Doc is Formatted whatever the case of its subtype, and its text starts with '<', so it reads
    // as plain text. Data is Binary, so its attribute is BASE64 and reads as the bytes 0 and 1.
    EXPECT_EQ(r.text("doc"), "<x/>");
    EXPECT_EQ(r.text("Data"), std::string("\0\1", 2));
    r.edit();
    // Longer text is cut to the field's width of 5: "abcdefg" is stored as "abcde", which the
    // written ROW below shows.
    r.setText("Name", "abcdefg");
    r.post();
    // The field definitions are written as the packet spells them, the rows by field name.
    const std::string out = r.toBytes();
    EXPECT_NE(out.find("<FIELD ATTRNAME=\"Summa\" FieldType=\"r8\" subtype=\"money\"/>"),
              std::string::npos);
    EXPECT_NE(out.find("<ROW Summa=\"1.5\" Name=\"abcde\" Doc=\"&lt;x/&gt;\" Data=\"AAE=\"/>"),
              std::string::npos)
        << out;
}

TEST_F(RegisterPackets, FormattedBlobsAreTextWhenXmlCanCarryThemAndBase64Otherwise) {
    Register r;
    r.loadFromBytes(packetTemplate("CURFILES"));
    // Four cases. XML text in windows-1251, written escaped, with CR, LF and tab as character
    // references so that attribute normalisation does not turn them into blanks. XML with a
    // control byte and text not starting with '<', both BASE64. The empty blob, written as an
    // empty attribute.
    const struct {
        std::string bytes;
        std::string written;  // the attribute's text in the file (windows-1251)
    } cases[] = {
        {"<a b=\"1\">\xc5\xe6 &\r\n\t</a>",
         "&lt;a b=&quot;1&quot;&gt;\xc5\xe6 &amp;&#13;&#10;&#9;&lt;/a&gt;"},
        {"<a>\x01</a>", xml::encodeBase64("<a>\x01</a>")},
        {"plain text", xml::encodeBase64("plain text")},
        {"", ""},
    };
    // Every case appends to the same register, so last() on the reloaded packet finds the row just
    // posted.
    for (const auto& c : cases) {
        r.append();
        r.setValue("FILECONTEXT", Value::text(c.bytes));
        r.post();
        const std::string file = r.toBytes();
        EXPECT_NE(file.find("FILECONTEXT=\"" + c.written + "\""), std::string::npos) << c.written;
        Register back;
        back.loadFromBytes(file);
        back.last();
        EXPECT_EQ(back.text("FILECONTEXT"), c.bytes);
    }
    // What another writer may leave: plain text that is not BASE64 reads as it stands.
    std::string foreign = packetTemplate("CURFILES");
    // 19 is the length of "<ROWDATA></ROWDATA>". The two rows are spliced in as another writer
    // might leave them.
    foreign.replace(foreign.find("<ROWDATA></ROWDATA>"), 19,
                    "<ROWDATA><ROW FILECONTEXT=\"just text!\"/><ROW FILECONTEXT=\"aGk=\"/>"
                    "</ROWDATA>");
    r.loadFromBytes(foreign);
    // '!' is not in the BASE64 alphabet, so the first value reads as plain text. "aGk=" is valid
    // BASE64 and reads decoded, as "hi".
    EXPECT_EQ(r.text("FILECONTEXT"), "just text!");
    r.next();
    EXPECT_EQ(r.text("FILECONTEXT"), "hi");
}

TEST_F(RegisterPackets, TextXmlCannotCarryIsRefusedNotReplaced) {
    Register r;
    r.loadFromBytes(packetTemplate("CURFILES"));
    r.append();
    r.setText("NOTE", "было");
    // A control character, a unit separator, a NUL, and a lone UTF-8 lead byte with no
    // continuation. None may reach a string field.
    for (const std::string& bad :
         {std::string("a\x01b"), std::string("\x1f"), std::string("\0", 1), std::string("\xd0")}) {
        SCOPED_TRACE(packetHexOf(bad));
        // The refusal leaves the field's previous value in the record buffer.
        EXPECT_THROW(r.setText("NOTE", bad), Error);
        EXPECT_EQ(r.text("NOTE"), "было");
    }
    try {
        // The error names the field and gives the character's code, so a user can find what to
        // remove.
        r.setText("FILENAME", "x\x07.txt");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("FILENAME"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("кодом 7"), std::string::npos) << e.what();
    }
    // Tab and CR LF are text XML can carry: they are accepted and come back unchanged.
    r.setText("NOTE", "таб\tи\r\nстроки");
    r.post();
    Register back;
    back.loadFromBytes(r.toBytes());
    EXPECT_EQ(back.text("NOTE"), "таб\tи\r\nстроки");
}

// ---------------------------------------------------------------- nested rows

TEST_F(RegisterPackets, NestedRowsAreEditedThroughTheMastersRecord) {
    Register doc({}, "EDKV07");
    doc.loadFromBytes(packetTemplate("EDKV07"));
    // The nested dataset is made before the master has a record. It is opened only once doc
    // appends.
    NestedDataset oper(doc, "Oper", "dOper");

    // Rows added to a new document go with its post, and not with its cancel.
    doc.append();
    oper.open();
    oper.append();
    oper.setInteger("UvedNo", 1);
    oper.post();
    // Cancelling the new document drops the nested row posted into its buffer along with the
    // record.
    doc.cancel();
    EXPECT_EQ(doc.recordCount(), 0);

    for (int n = 1; n <= 2; ++n) {
        doc.append();
        doc.setInteger("EDNo", n);
        // After each append, reload() reads the new record's rows, and a new record has none.
        oper.reload();
        EXPECT_TRUE(oper.isEmpty());
        // Record n gets n rows with UvedNo n*10 + k: record 1 gets 11, record 2 gets 21 and 22.
        for (int k = 1; k <= n; ++k) {
            oper.append();
            oper.setInteger("UvedNo", n * 10 + k);
            oper.setText("AccCur", "Счёт " + std::to_string(k));
            oper.post();
        }
        doc.post();
    }
    // Each record has its own rows; a change while the master browses puts it into edit mode.
    doc.first();
    oper.reload();
    EXPECT_EQ(oper.recordCount(), 1);
    doc.next();
    oper.reload();
    ASSERT_EQ(oper.recordCount(), 2);
    oper.last();
    // Deleting 22 and editing 21 from the browsing master puts the master into Edit. Its post()
    // then keeps both changes.
    oper.deleteRecord();
    oper.first();
    oper.edit();
    oper.setText("AccCur", "изменён");
    oper.post();
    EXPECT_EQ(doc.state(), DatasetState::Edit);
    doc.post();

    Register back;
    back.loadFromBytes(doc.toBytes());
    back.last();
    // The nested field is found whatever its case: "oper" matches the field Oper.
    NestedDataset again(back, "oper");  // the field's name whatever its case
    again.open();
    ASSERT_EQ(again.recordCount(), 1);
    EXPECT_EQ(again.integer("UvedNo"), 21);
    EXPECT_EQ(again.text("AccCur"), "изменён");
    // Name is a string field, not a nested one, so opening rows on it is refused.
    EXPECT_THROW(NestedDataset(back, "Name").open(), Error);
}

// The new record's Kontra blob is null, so it holds no packet to load.
TEST_F(RegisterPackets, ADetailBlobWithoutAPacketIsReportedAsDamage) {
    Register doc({}, "EDKV11");
    doc.loadFromBytes(packetTemplate("EDKV11"));
    doc.append();
    Register detail({}, "dKontra");
    // The detail is closed before loading, and it stays closed when the load is refused.
    EXPECT_THROW(transferDetailPacket(detail, doc, "Kontra", true), CorruptFileError);
    EXPECT_FALSE(detail.isOpen());
}

// ---------------------------------------------------------------- saving whole

// A register is written to a temporary file beside it and renamed into place: whichever write,
// flush or rename fails, the file holds the previous register or the new one, whole, and no
// temporary file stays.
TEST_F(RegisterPackets, AFailedSaveKeepsThePreviousRegister) {
    using Ops = lv::test::FaultyFileOps;
    // The first change posts a large binary attachment, so the later changes rewrite a file with
    // more than a few bytes.
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, packetTemplate("CURFILES"));
    Register r(file, "dCurFiles");
    r.open();
    r.append();
    r.setInteger("NPPFOR", 1);
    // This post happens before the FaultyFileOps are installed, so 'before' is a whole register on
    // disk.
    r.setValue("FILECONTEXT", Value::text(binaryAttachment()));
    r.post();
    const std::string before = readFile(file);

    Ops ops;
    // From here on, file operations go through ops for the rest of the test.
    const FileOpsOverride use(ops);
    auto change = [&] {
        r.edit();
        r.setText("NOTE", "новое");
        r.post();
    };
    // count() only counts calls. One successful change shows how many opens, writes, syncs and
    // renames a save makes, and the loop fails each of them in turn.
    ops.count();
    change();
    const std::string after = readFile(file);
    ASSERT_NE(after, before);
    // Copied out, because later arm() and count() calls may reset the counters.
    std::map<Ops::Kind, int> counted;
    for (const Ops::Kind kind :
         {Ops::Kind::Open, Ops::Kind::Write, Ops::Kind::Sync, Ops::Kind::Rename}) {
        counted[kind] = ops.calls(kind);
    }
    for (const Ops::Kind kind :
         {Ops::Kind::Open, Ops::Kind::Write, Ops::Kind::Sync, Ops::Kind::Rename}) {
        const int calls = counted[kind];
        EXPECT_GT(calls, 0) << Ops::name(kind);
        for (int n = 1; n <= calls; ++n) {
            // Fail makes the nth call of the kind fail. Tear applies only to writes, which are
            // left partly done.
            for (const Ops::Fault fault : {Ops::Fault::Fail, Ops::Fault::Tear}) {
                if (fault == Ops::Fault::Tear && kind != Ops::Kind::Write) continue;
                SCOPED_TRACE(Ops::describe({kind, n, fault}));
                // Each run starts again from 'before': closed, the file restored, and reopened so
                // that the loaded rows match the file.
                r.close();
                writeFileAtomic(file, before);
                r.open();
                ops.arm({kind, n, fault});
                try {
                    change();
                } catch (const Error&) {
                    // A failed post leaves the record in edit, so it is cancelled before the next
                    // run.
                    r.cancel();
                }
                ops.count();
                const std::string now = readFile(file);
                // Whatever step failed, the file holds one whole register, old or new, never a
                // mix.
                EXPECT_TRUE(now == before || now == after);
                std::size_t files = 0;
                for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++files;
                // Only the register file is left in the directory, so a failed save leaves no
                // temporary file behind.
                EXPECT_EQ(files, 1u);
            }
        }
    }
}

// ---------------------------------------------------------------- floats

// Every float of a packet goes in plain decimal notation, for every value a field can hold, and
// comes back the same: through our reader, and through Python's reading of the register and of
// each document in it by the format's text (testdata/packet_floats.py).
TEST_F(RegisterPackets, FloatsAreWrittenInPlainDecimalAndReadBackAlike) {
    const double values[] = {0,
                             0.01,
                             1,
                             10,
                             1000000,
                             1e11,
                             999999999999.99,
                             0.0001,
                             -0.01,
                             -1000000,
                             -999999999999.99,
                             10000000,
                             123456789.123456,
                             0.1 + 0.2,
                             1e15,
                             1e21,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.0};
    // Values with their exact written form. -0.0 is written "0", without a sign.
    const struct {
        double value;
        const char* written;
    } known[] = {{0, "0"},
                 {1000000, "1000000"},
                 {1e11, "100000000000"},
                 {10000000, "10000000"},
                 {0.0001, "0.0001"},
                 {999999999999.99, "999999999999.99"},
                 {-0.01, "-0.01"},
                 {-0.0, "0"}};
    for (const auto& k : known) EXPECT_EQ(formatPacketFloat(k.value), k.written);
    // The largest double is written as its 309 integer digits, without an exponent.
    EXPECT_EQ(formatPacketFloat(std::numeric_limits<double>::max()).size(), 309u);
    // The smallest subnormal is "0." followed by 324 decimals.
    EXPECT_EQ(formatPacketFloat(std::numeric_limits<double>::denorm_min()).size(), 2u + 324u);
    EXPECT_THROW(formatPacketFloat(std::numeric_limits<double>::infinity()), Error);

    // Both forms read; nothing else does.
    EXPECT_EQ(parsePacketFloat("1e+06"), 1e6);
    // An upper-case exponent, trailing zeros and a missing leading digit all read.
    EXPECT_EQ(parsePacketFloat("1E-04"), 1e-4);
    EXPECT_EQ(parsePacketFloat("-12.50"), -12.5);
    EXPECT_EQ(parsePacketFloat(".5"), 0.5);
    // Refused: blanks, a lone sign or dot, an exponent without digits, inf and nan, hex, a decimal
    // comma, a value beyond the double's range, and a leading blank.
    for (const char* bad : {"", "-", ".", "1e", "inf", "nan", "0x10", "1,5", "1e999", " 1"}) {
        EXPECT_FALSE(parsePacketFloat(bad)) << bad;
    }

    // A document of every value (EDKV15, the order that goes to the bank in a .m91), kept in
    // the register's rows.
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, packetTemplate("CURFILES"));
    std::string expected;
    {
        Register r(file, "dCurFiles");
        r.open();
        RegisterBatch batch(r);
        int n = 0;
        // Each value gets its own EDKV15 document with PaymentRub v and Kurs -v. The document is
        // stored as a Formatted blob of one register row.
        for (const double v : values) {
            Register doc({}, "EDKV15");
            doc.loadFromBytes(packetTemplate("EDKV15"));
            doc.append();
            doc.setText("NamePl", "ООО «Рога»");
            doc.setValue("PaymentRub", Value::floating(v));
            doc.setValue("Kurs", Value::floating(-v));
            doc.post();
            const std::string bytes = doc.toBytes();
            // The document as the bank gets it: plain decimal in the attribute.
            EXPECT_NE(bytes.find("PaymentRub=\"" + formatPacketFloat(v) + "\""), std::string::npos);
            // No exponent is written anywhere in the document's bytes, including the values near
            // the double's limits.
            EXPECT_EQ(bytes.find("e+"), std::string::npos);
            r.append();
            r.setInteger("NPPFOR", ++n);
            r.setText("MAKET", "EDKV15");
            r.setValue("FILECONTEXT", Value::text(bytes));
            r.post();
            char line[128];
            // The expected line for the script: both values at 17 digits, the same form
            // canonicalValue uses.
            std::snprintf(line, sizeof line, "%.17g %.17g\n", v, -v);
            expected += line;
        }
    }
    Register back(file, "dCurFiles");
    back.open();
    back.first();
    // The rows come back in file order, one document per value, each reloaded from the blob's
    // text.
    for (const double v : values) {
        Register doc;
        doc.loadFromBytes(back.text("FILECONTEXT"));
        EXPECT_EQ(doc.number("PaymentRub"), v);
        EXPECT_EQ(doc.number("Kurs"), -v);
        back.next();
    }
    writeFileAtomic(dir_ / "expected.txt", expected);
    // The script reads the register and each document in it, compares them with expected.txt, and
    // writes "ok" when all agree.
    ASSERT_EQ(lv::test::runQuietly(
                  {"/usr/bin/python3",
                   std::string(lv::test::sourceDir()) + "/platform/data/testdata/packet_floats.py",
                   file.string(), (dir_ / "expected.txt").string(), (dir_ / "out.txt").string()}),
              0);
    EXPECT_EQ(readFile(dir_ / "out.txt"), "ok\n");

    // A float that is no number is refused where it is set, never written.
    Register doc;
    doc.loadFromBytes(packetTemplate("EDKV15"));
    doc.append();
    // NaN and an "inf" text are refused when set, so a value that is not finite never reaches the
    // writer.
    EXPECT_THROW(doc.setValue("Kurs", Value::floating(std::numeric_limits<double>::quiet_NaN())),
                 Error);
    EXPECT_THROW(doc.setText("Kurs", "inf"), Error);
}

// ---------------------------------------------------------------- other readers

// A register holding every kind of attachment opens in readers the program did not write:
// xmllint (libxml2 with iconv) and Python's XML parser, each with the encoding the file
// declares; each value reads back as its bytes.
TEST_F(RegisterPackets, EveryKindOfAttachmentLeavesTheRegisterReadableToOtherReaders) {
    // 4096 bytes computed from each index, giving a binary attachment with no structure.
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u >> 13) & 0xFF);
    // UTF-8 text containing the byte 0x98, windows-1251 text, XML holding a raw 0x98, binary data,
    // an empty blob, and a filled document.
    const std::vector<std::string> attachments = {
        "<p>Иван Ильич: ИЗВЕЩЕНИЕ и ещё «кавычки»</p>\n",  // UTF-8: "И" is D0 98
        fromUtf8("<p>Иван Ильич: ИЗВЕЩЕНИЕ № 5</p>\r\n", CodePage::Cp1251),
        "<x>\x98</x>",  // the one byte windows-1251 leaves unassigned
        random,
        "",
        filledDocument("EDKV07"),
    };
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, packetTemplate("CURFILES"));
    {
        Register r(file, "dCurFiles");
        r.open();
        RegisterBatch batch(r);
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            r.append();
            r.setInteger("NPPFOR", static_cast<std::int64_t>(i) + 1);
            r.setText("FILENAME", "Извещение " + std::to_string(i) + ".txt");
            // NOTE holds U+0098. In windows-1251 it is written as the reference &#152;, so no raw
            // 0x98 byte enters the file.
            r.setText("NOTE", "с символом \u0098 внутри");
            r.setValue("FILECONTEXT", Value::text(attachments[i]));
            r.post();
        }
    }
    const std::string bytes = readFile(file);
    EXPECT_EQ(bytes.find('\x98'), std::string::npos);
    // A 1251 text and a document stay readable text; the UTF-8 one goes as BASE64.
    EXPECT_NE(bytes.find(xml::encodeBase64(attachments[0])), std::string::npos);
    // The windows-1251 text starts with '<' and holds only bytes XML can carry, so it stays
    // escaped text in the file.
    EXPECT_NE(bytes.find("&lt;p&gt;" + fromUtf8("Иван", CodePage::Cp1251)), std::string::npos);
    // The &#152; reference comes from NOTE.
    EXPECT_NE(bytes.find("&#152;"), std::string::npos);

    // libxml2 parses the file with its declared windows-1251 encoding, which fails on any
    // unassigned byte.
    EXPECT_EQ(lv::test::runQuietly({"/usr/bin/xmllint", "--noout", file.string()}), 0);
    std::string hexes;
    for (const auto& a : attachments) hexes += packetHexOf(a) + "\n";
    writeFileAtomic(dir_ / "expected.txt", hexes);
    // Decodes each FILECONTEXT the way the header describes: text not starting with '<' is tried
    // as strict BASE64, and anything else is taken as text and encoded back to windows-1251. The
    // hex list is then compared with expected.txt.
    const std::string script = R"(
import base64, binascii, sys, xml.etree.ElementTree as ET
rows = ET.parse(sys.argv[1]).getroot().find("ROWDATA").findall("ROW")
want = [l for l in open(sys.argv[2]).read().split("\n")[:-1]]
got = []
for r in rows:
    if r.get("NOTE") != "с символом \u0098 внутри":
        sys.exit(3)
    t = r.get("FILECONTEXT", "")
    if not t.startswith("<"):
        try:
            got.append(base64.b64decode(t, validate=True).hex())
            continue
        except binascii.Error:
            pass
    got.append(t.encode("cp1251").hex())
sys.exit(0 if got == want else 2)
)";
    EXPECT_EQ(lv::test::runQuietly({"/usr/bin/python3", "-c", script, file.string(),
                                    (dir_ / "expected.txt").string()}),
              0);

    // Our reader gives back every attachment byte for byte, in file order.
    Register back(file, "dCurFiles");
    back.open();
    for (const auto& a : attachments) {
        EXPECT_EQ(back.text("FILECONTEXT"), a);
        back.next();
    }
}

// A register an earlier build wrote with the byte 0x98 as text (and floats with an exponent)
// still opens with every value; written again, it is readable to the others.
TEST_F(RegisterPackets, ARegisterOfAnEarlierBuildWithTheUnassignedByteStillOpens) {
    // A register holding a raw 0x98 byte inside FILECONTEXT's text, as an earlier build wrote it.
    std::string old = packetTemplate("CURFILES");
    old.replace(old.find("<ROWDATA></ROWDATA>"), 19,
                "<ROWDATA><ROW NPPFOR=\"1\" FILECONTEXT=\"&lt;p&gt;\xd0\x98\xd0\xb2\xd0\xb0"
                "\xd0\xbd&lt;/p&gt;\"/></ROWDATA>");
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, old);
    // libxml2 refuses this file, while our reader still opens it.
    EXPECT_NE(lv::test::runQuietly({"/usr/bin/xmllint", "--noout", file.string()}), 0);
    Register r(file, "dCurFiles");
    r.open();
    EXPECT_EQ(r.text("FILECONTEXT"), "<p>Иван</p>");
    // Any posted change rewrites the whole file. The blob now goes out in a form libxml2 accepts,
    // and it reads back the same.
    r.edit();
    r.setText("SOOB1", "2");
    r.post();
    r.close();
    EXPECT_EQ(lv::test::runQuietly({"/usr/bin/xmllint", "--noout", file.string()}), 0);
    r.open();
    EXPECT_EQ(r.text("FILECONTEXT"), "<p>Иван</p>");

    Register doc;
    std::string edkv15 = packetTemplate("EDKV15");
    // Exponent forms from an earlier build read, and they are written again in plain decimal.
    edkv15.replace(edkv15.find("<ROWDATA></ROWDATA>"), 19,
                   "<ROWDATA><ROW PaymentRub=\"1e+07\" Kurs=\"1e-04\"/></ROWDATA>");
    doc.loadFromBytes(edkv15);
    EXPECT_EQ(doc.number("PaymentRub"), 1e7);
    EXPECT_EQ(doc.number("Kurs"), 1e-4);
    EXPECT_NE(doc.toBytes().find("PaymentRub=\"10000000\" Kurs=\"0.0001\""), std::string::npos);
}

// ---------------------------------------------------------------- hostile packets

// A packet nested past what the reader accepts is refused with its reason, however deep (no
// level of it is walked, copied or freed by recursion); one at the bound still loads.
TEST_F(RegisterPackets, DeepPacketsAreRefusedNotFollowed) {
    // Builds a CURFILES packet whose one ROW holds 'levels' nested <a> elements below it.
    auto nestedIn = [](std::size_t levels) {
        std::string deep;
        for (std::size_t i = 0; i < levels; ++i) deep += "<a>";
        for (std::size_t i = 0; i < levels; ++i) deep += "</a>";
        std::string p = packetTemplate("CURFILES");
        p.replace(p.find("<ROWDATA></ROWDATA>"), 19,
                  "<ROWDATA><ROW NPPFOR=\"1\">" + deep + "</ROW></ROWDATA>");
        return p;
    };
    // 254 levels plus DATAPACKET, ROWDATA and ROW make 257, one past the bound. The larger depths
    // check that refusal does not depend on how deep the packet goes.
    for (const std::size_t levels : {std::size_t{300000}, std::size_t{60000}, std::size_t{254}}) {
        SCOPED_TRACE(levels);
        Register r;
        try {
            r.loadFromBytes(nestedIn(levels), "CURFROMBANK");
            FAIL();
        } catch (const CorruptFileError& e) {
            EXPECT_NE(std::string(e.what()).find("вложенность элементов больше 256"),
                      std::string::npos)
                << e.what();
        }
    }
    // DATAPACKET, ROWDATA, ROW and 253 levels: 256 in all.
    Register r;
    // 253 levels make exactly 256 and load. The <a> elements are kept as the row's children and
    // written back, so the rewritten packet loads again.
    r.loadFromBytes(nestedIn(253));
    EXPECT_EQ(r.integer("NPPFOR"), 1);
    Register back;
    back.loadFromBytes(r.toBytes());
    EXPECT_EQ(back.recordCount(), 1);
}

// The reader of data packets on damaged inputs: the templates, a filled document and a
// register, each with random edits, some of which nest deep, declare a DTD or a change log.
// Every input loads or is refused with lv::Error; none crashes or hangs. LV_FUZZ_ROUNDS sets a
// longer run.
TEST_F(RegisterPackets, FuzzedPacketsLoadOrAreRefused) {
    // The seeds cover an empty register, a template with many blobs, documents with nested rows
    // and detail packets, and a register row holding documents and binary data.
    std::vector<std::string> seeds = {packetTemplate("CURFILES"), packetTemplate("EDKV14"),
                                      filledDocument("EDKV07"), filledDocument("EDKV11")};
    {
        Register r;
        r.loadFromBytes(packetTemplate("CURFILES"));
        r.append();
        r.setInteger("NPPFOR", 5);
        r.setValue("FILECONTEXT", Value::text(filledDocument("EDKV15")));
        r.post();
        // The second row has no NPPFOR, so the seed also holds a row that leaves a field null.
        r.append();
        r.setValue("FILECONTEXT", Value::text(binaryAttachment().substr(0, 300)));
        r.post();
        seeds.push_back(r.toBytes());
    }
    // 5000 unclosed ROWOper tags, and a balanced pair of the same depth, for pieces that nest
    // deep.
    std::string deepOpen, deepClose;
    for (int i = 0; i < 5000; ++i) {
        deepOpen += "<ROWOper>";
        deepClose += "</ROWOper>";
    }
    const std::string deepPair = deepOpen + deepClose;
    // Fragments for the edits: row and element tags, RowState markers, a DTD and an entity
    // reference, 0x98 as a reference and as raw byte, an exponent, a stray quote, field
    // definitions, "inf", deep tags, CDATA, and a lone UTF-8 lead byte.
    const char* const pieces[] = {
        "<ROW>",
        "</ROW>",
        "<ROWDATA>",
        "<Oper><ROWOper UvedNo=\"1\"/>",
        "RowState=\"2\" ",
        "RowState=\"4\" ",
        "<!DOCTYPE a [<!ENTITY e \"x\">]>",
        "&e;",
        "&#152;",
        "\x98",
        "1e+06",
        "\"",
        "fieldtype=\"nested\"",
        "<FIELD attrname=\"X\" fieldtype=\"r8\"/>",
        "=\"inf\"",
        deepOpen.c_str(),
        deepPair.c_str(),
        "<![CDATA[",
        "]]>",
        "\xd0",
    };
    // A fixed seed, so a failing round comes back on every run.
    std::mt19937 rng(55);
    const int rounds = lv::test::fuzzRounds(400);
    int loaded = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string input = seeds[static_cast<std::size_t>(round) % seeds.size()];
        lv::test::damage(input, rng, pieces, {16, true});
        // Every 50th round puts 60 copies of the 5000 open tags, 300000 levels, before the first
        // ROW. This reaches deep nesting even after random edits.
        if (round % 50 == 0) {
            // Large enough to reach deep nesting several times over.
            const std::size_t at = input.find("<ROW ");
            if (at != std::string::npos) {
                for (int k = 0; k < 60; ++k) input.insert(at, deepOpen);
            }
        }
        Register r;
        // An input that loads must also write and give every value without error. Any lv::Error
        // counts as a refusal, and any other exception or a crash fails the test.
        try {
            r.loadFromBytes(input, "fuzz");
            (void)r.toBytes();
            for (r.first(); !r.eof(); r.next()) {
                for (int f = 0; f < r.fieldCount(); ++f) (void)r.value(f);
            }
            ++loaded;
        } catch (const Error&) {
        }
    }
    // At least one damaged input still loads, so the run also covers more than refusals.
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace lv::data
