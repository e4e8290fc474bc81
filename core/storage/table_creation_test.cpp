/*
 * Tests table creation against an independent reader, a Python script under testdata whose output
 * is compared with the layouts written down here. That output takes the form of HEADER, FIELD and
 * ROW lines for each file. Each test builds a CreationWorkspace, a temporary root with Bases and
 * Arhiv folders, runs createMissingTables for one or more kinds and inspects the folders through
 * files() and snapshot(). Further cases check registers against their templates, a repeated run,
 * the file set of each kind, and letter-case matching. The last ones cover the names tableFile
 * gives and errors reaching the caller.
 */
#include "core/storage/table_creation.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/templates.h"
#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using xbase::test::readBytes;
using xbase::test::runProgram;
using xbase::test::writeBytes;

// The table layouts as they are written down: "NAME TYPE LENGTH [DECIMALS]; ...".
const std::map<std::string, std::string> kLayouts = {
    {"DOK",
     "NPP N 6 0; DATOT D 8; SUMDOK N 15 2; INNPL C 12; PLAT1 C 35; PLAT2 C 125; NSCHPL C 20; "
     "BANKPL C 35; BANKPL1 C 35; MFOPL C 9; KSRPL C 20; GORPL C 35; REGIONPL C 35; INNPOL C "
     "12; POL1 C 35; POL2 C 125; NSCHPOL C 20; BANKPOL C 35; BANKPOL1 C 35; MFOPOL C 9; KSRPOL "
     "C 20; GORPOL C 35; REGIONPOL C 35; DATUS D 8; INFO1 C 63; INFO2 C 63; INFO4 C 63; INFO3 "
     "C 63; NPPWH N 6 0; DATWH D 8; NPPFOR N 5 0; DATFOR D 8; NPACH N 2 0; SOOB1 C 1; SOOB2 C "
     "1; POMETKA C 1; FSOOB1 C 12; FSOOB12 C 12; FSOOB2 C 12; OPER C 1; KODOTK C 3; KODPL C 3; "
     "KLUCH N 15 0; IDKLUCH N 15 0; KLUCH2 C 250; IDKLUCH2 N 15 0; KODDOK C 2; OCHPL C 1; "
     "SROKPL D 8; KPPPL C 9; KPPPOL C 9; POLE101 C 2; POLE104 C 20; POLE105 C 11; POLE106 C 2; "
     "POLE107 C 10; POLE108 C 15; POLE109 C 10; POLE110 C 2"},
    {"BANKDOK",
     "KODB C 4; NPP N 6 0; DATOT D 8; DATUS D 8; DATFOR D 8; SUMDOK N 15 2; NSCHPL C 20; "
     "NSCHPOL C 20; MFOPL C 9; MFOPOL C 9; PLAT1 C 35; PLAT2 C 125; INNPL C 12; BANKPL C 35; "
     "BANKPL1 C 35; KSRPL C 20; GORPL C 35; REGIONPL C 35; POL1 C 35; POL2 C 125; INNPOL C 12; "
     "BANKPOL C 35; BANKPOL1 C 35; KSRPOL C 20; GORPOL C 35; REGIONPOL C 35; INFO1 C 63; INFO2 "
     "C 63; INFO3 C 63; INFO4 C 63; NPPWH N 6 0; DATWH D 8; NPPFOR N 5 0; NPACH N 2 0; KLUCH N "
     "15 0; SOOB1 C 1; SOOB2 C 1; POMETKA C 1; FSOOB1 C 12; FSOOB12 C 12; FSOOB2 C 12; OPER C "
     "1; DATFOR1 D 8; NPPFOR1 N 5 0; KODOTK C 3; KODPL C 3; KODDOK C 2; OCHPL C 1; SROKPL D 8; "
     "KPPPL C 9; KPPPOL C 9; POLE101 C 2; POLE104 C 20; POLE105 C 11; POLE106 C 2; POLE107 C "
     "10; POLE108 C 15; POLE109 C 10; POLE110 C 2"},
    {"SELFDOK",
     "NPP N 6 0; SUMDOK N 15 2; INNPL C 12; PLAT1 C 35; PLAT2 C 125; NSCHPL C 20; BANKPL C 35; "
     "BANKPL1 C 35; MFOPL C 9; KSRPL C 20; GORPL C 35; REGIONPL C 35; INNPOL C 12; POL1 C 35; "
     "POL2 C 125; NSCHPOL C 20; BANKPOL C 35; BANKPOL1 C 35; MFOPOL C 9; KSRPOL C 20; GORPOL C "
     "35; REGIONPOL C 35; INFO1 C 63; INFO2 C 63; INFO3 C 63; INFO4 C 63; DATFOR D 8; KODPL C "
     "3; OCHPL C 1; SROKPL D 8; KPPPL C 9; KPPPOL C 9; POLE101 C 2; POLE104 C 20; POLE105 C "
     "11; POLE106 C 2; POLE107 C 10; POLE108 C 15; POLE109 C 10; POLE110 C 2"},
    {"SPRKLID", "INNPL C 12; NAMEPL C 159; NSCHPL C 20; MFOPL C 9; KPPPL C 9; OKATO C 11"},
    {"NAZNPLT", "TEXTLINE C 252"},
    {"SPRKLASS", "KOD C 20; TEXT C 120"},
    {"SPROSNOV", "KOD C 2; TEXT C 120"},
    {"BANK",
     "VKEY C 8; REAL C 4; UER C 1; BANKPL C 35; BANKPL1 C 35; MFOPL C 9; KSRPL C 20; MFOKSRPL "
     "C 9; GORPL C 35; POMETKA C 1; REGIONPL C 35; IS871 C 1; IS890 C 1; IS161 C 1; IS169 C 1; "
     "IS_EL C 1; NOIZM N 15 0"},
    {"CURDOC",
     "NPP N 5 0; DATOT D 8; SUMDOK N 15 2; CURNAME C 20; CURLAT C 3; INNPL C 12; PLAT1 C 160; "
     "NSCHPL C 20; BANKPL C 70; MFOPL C 9; KSRPL C 20; OKPOPL C 10; ADRPL C 100; CITYPL C 100; "
     "CLACC C 20; CODEBIC C 9; NAMEORD C 160; ADRORD C 100; CITYORD C 100; NAMEINT C 160; "
     "ADRINT C 100; CITYINT C 100; SWINT C 20; FEDINT C 10; BLZINT C 10; CHIPSINT C 10; UIDINT "
     "C 10; SORTINT C 10; NAMETHRU C 160; ADRTHRU C 100; CITYTHRU C 100; SWTHRU C 20; FEDTHRU "
     "C 10; BLZTHRU C 10; CHIPSTHRU C 10; UIDTHRU C 10; SORTTHRU C 10; NSCHTHRU C 30; NAMEPOL "
     "C 160; ADRPOL C 100; CITYPOL C 100; NSCHPOL C 30; CHARGES N 1 0; FIO1 C 30; TEL1 C 30; "
     "FIO2 C 30; TEL2 C 30; DATUS D 8; INFO1 C 254; NPPWH N 6 0; DATWH D 8; NPPFOR N 5 0; "
     "DATFOR D 8; NPACH N 2 0; SOOB1 C 1; POMETKA C 1; KLUCH C 250; IDKLUCH N 15 0; KLUCH2 C "
     "250; IDKLUCH2 N 15 0; KODOTK C 3; OKATO C 11"},
    {"CURMAIN",
     "CUR N 3 0; CURNAME C 20; CURLAT C 3; FULLNAME C 254; ADRPL C 100; CITYPL C 100; OKPOPL C "
     "10; FIO1 C 30; TEL1 C 30; FIO2 C 30; TEL2 C 30"},
    {"QUERYDOC",
     "DATOT D 8; DATFOR D 8; FROMDATE D 8; TODATE D 8; TOBNKD N 10 0; FROMBNKD N 10 0; SPRCLI "
     "N 10 0; STATUS N 10 0"},
    {"SPRMAIN",
     "INNPL C 12; PLAT1 C 160; NSCHPL C 20; MFOPL C 9; BANKPL C 35; BANKPL1 C 35; KSRPL C 20; "
     "GORPL C 35; REGIONPL C 35; KODB C 4; NPP N 6 0; NPACH N 2 0; NDOK N 3 0; DATWH D 8; "
     "SERNOM N 16 0; TELBANK C 50; BAUD N 5 0; PORT N 1 0; BINK C 16; CODETYPE C 1; KPP C 9; "
     "OKATO C 11; FTPADR C 50; FTPPSW C 100; FTPPORT N 10 0; MASTER1 C 50; MASTER2 C 50; "
     "TYPECL N 1 0; CODEBIC C 9"},
};

// What the independent reader prints for the fields of a layout.
std::vector<std::string> fieldLines(const std::string& layout) {
    std::vector<std::string> lines;
    std::stringstream all(layout);
    std::string entry;
    // Each ';'-separated entry becomes one FIELD line; the space after each ';' is skipped by >>.
    while (std::getline(all, entry, ';')) {
        std::stringstream fragments(entry);
        std::string name, type, length, decimals = "0";
        // With only three words the stream is already at its end, so decimals keeps "0": "INNPL C
        // 12" gives "FIELD INNPL C 12 0".
        fragments >> name >> type >> length >> decimals;
        lines.push_back("FIELD " + name + " " + type + " " + length + " " + decimals);
    }
    return lines;
}

// The layout of the file each table of a kind-0 run gets.
const std::map<std::string, std::string> kLayoutOfFile = {
    {"Bases/DOK.DBF", "DOK"},           {"Arhiv/ADok.dbf", "DOK"},
    {"Bases/BankDok.dbf", "BANKDOK"},   {"Arhiv/ABDok.dbf", "BANKDOK"},
    {"Bases/SELFDOK.DBF", "SELFDOK"},   {"Bases/SprKliD.DBF", "SPRKLID"},
    {"Bases/NaznPlt.dbf", "NAZNPLT"},   {"Bases/SprKlass.dbf", "SPRKLASS"},
    {"Bases/SprOsnov.dbf", "SPROSNOV"}, {"Bases/SprTip.dbf", "SPROSNOV"},
    {"Bases/SprStat.dbf", "SPROSNOV"},  {"Bases/BANK.DBF", "BANK"},
    {"Bases/CurDoc.DBF", "CURDOC"},     {"Bases/CurMain.DBF", "CURMAIN"},
    {"Bases/QueryDoc.dbf", "QUERYDOC"},
};

// The four register files kind 16 writes into the bases folder; each stem is the name of its
// template.
const char* const kRegisterFiles[] = {"CURFILES.XML", "CURFROMBANK.XML", "FREEDOCSTOBANK.XML",
                                      "FREEDOCSFROMBANK.XML"};

// A fresh temporary data root with empty Bases and Arhiv folders, and a DirectoryLayout naming
// them as dataRoot, basesDir and arhivDir.
struct CreationWorkspace {
    CreationWorkspace() {
        layout.dataRoot = dir.path();
        layout.basesDir = dir / "Bases";
        layout.arhivDir = dir / "Arhiv";
        fs::create_directories(layout.basesDir);
        fs::create_directories(layout.arhivDir);
    }
    // Joins a path relative to the temporary root, as in w / "Bases/DOK.DBF".
    fs::path operator/(const std::string& relative) const { return dir.path() / relative; }

    // "Bases/DOK.DBF", ... for every file of the two folders.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const char* folder : {"Bases", "Arhiv"}) {
            // Only these two folders are listed, so a file at the root, such as the SPRMAIN.DBF
            // the first test makes, is not included.
            for (const auto& e : fs::directory_iterator(dir / folder)) {
                names.insert(std::string(folder) + "/" + e.path().filename().string());
            }
        }
        return names;
    }

    // Every file with what would show a rewrite: its bytes, its inode and its change time.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> shot;
        for (const auto& name : files()) {
            // st_ino shows a file replaced by another, st_mtim one written in place, and the bytes
            // any change of content.
            struct stat st {};
            // A failing stat fails the test, but the entry is still recorded.
            EXPECT_EQ(::stat((*this / name).c_str(), &st), 0);
            shot[name] = std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec) + "/" + readBytes(*this / name);
        }
        return shot;
    }

    TempDir dir;
    DirectoryLayout layout;
};

// What the independent reader says of the files: file name -> its lines.
std::map<std::string, std::vector<std::string>> describe(const std::vector<fs::path>& files) {
    // The reader is run with python3 at a fixed path on the script in the source tree, with one
    // argument per file.
    std::vector<std::string> args = {
        "/usr/bin/python3",
        std::string(lv::test::sourceDir()) + "/core/storage/testdata/describe_tables.py"};
    for (const auto& f : files) args.push_back(f.string());
    std::string output;
    const int rc = runProgram(args, output);
    // A non-zero exit fails the test with the reader's output attached; parsing still goes on.
    EXPECT_EQ(rc, 0) << output;
    std::map<std::string, std::vector<std::string>> described;
    std::stringstream in(output);
    std::string line, current;
    while (std::getline(in, line)) {
        // A "FILE name" line starts a new entry keyed by the text after the prefix; the entry
        // exists even when no lines follow.
        if (line.rfind("FILE ", 0) == 0) {
            current = line.substr(5);
            described[current];
        } else {
            // Lines before any FILE line land under the empty key.
            described[current].push_back(line);
        }
    }
    return described;
}

// Keeps, in their order, the lines that begin with the prefix; rfind at position 0 only tests a
// prefix.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const char* start) {
    std::vector<std::string> picked;
    for (const auto& l : lines) {
        if (l.rfind(start, 0) == 0) picked.push_back(l);
    }
    return picked;
}

TEST(TableCreation, KindZeroCreatesEveryTableWithItsFieldsInOrder) {
    CreationWorkspace w;
    // Kind 0 must create every table, in the same order tablesOfKind gives.
    EXPECT_EQ(createMissingTables(w.layout, 0), tablesOfKind(0));
    // 19 = the 15 dBASE files of kLayoutOfFile plus the 4 registers.
    EXPECT_EQ(tablesOfKind(0).size(), 19u);

    std::set<std::string> expected;
    std::vector<fs::path> tables;
    for (const auto& [file, layoutName] : kLayoutOfFile) {
        expected.insert(file);
        tables.push_back(w / file);
    }
    for (const char* r : kRegisterFiles) expected.insert(std::string("Bases/") + r);
    // The exact set is compared, so folder and letter case of every name are checked and nothing
    // extra may appear.
    EXPECT_EQ(w.files(), expected);

    // The shipped tables are never created here, but their layouts serve the demo workspace.
    const fs::path sprMain = w / "SPRMAIN.DBF";
    // SPRMAIN is made at the root after the files() check, so it stays out of both folder
    // listings.
    xbase::DbfTable::create(sprMain.string(), fieldDefinitions(TableId::SprMain));
    tables.push_back(sprMain);

    // One reader run covers all sixteen files.
    const auto described = describe(tables);
    std::map<std::string, std::string> layoutOf = kLayoutOfFile;
    layoutOf["SPRMAIN.DBF"] = "SPRMAIN";
    for (const auto& [file, layoutName] : layoutOf) {
        // The reader keys its output by file name only; the names here all differ ("DOK.DBF"
        // against "ADok.dbf"), so none collide.
        const std::string name = fs::path(file).filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(described.count(name));
        const auto& lines = described.at(name);
        // dBASE IV without a production index.
        EXPECT_EQ(lines.at(0), "HEADER 0x03 0");
        EXPECT_EQ(linesStarting(lines, "FIELD "), fieldLines(kLayouts.at(layoutName)));
        std::vector<std::string> rows;
        // Only the two tables with an initial row expect ROW lines; every other table must
        // describe no rows.
        if (name == "SprKlass.dbf") {
            rows = {"ROW KOD= 0|TEXT=не определено (! эту запись не удалять !)"};
        } else if (name == "CurMain.DBF") {
            // Blank fields appear as nothing after their '='.
            rows = {
                "ROW CUR=810|CURNAME=Рубль|CURLAT=RUB|FULLNAME=|ADRPL=|CITYPL=|OKPOPL=|FIO1=|"
                "TEL1=|FIO2=|TEL2="};
        }
        EXPECT_EQ(linesStarting(lines, "ROW "), rows);
    }
}

TEST(TableCreation, RegistersAreTheirTemplatesByteForByte) {
    CreationWorkspace w;
    createMissingTables(w.layout, 16);
    // The lines the reader gives for a register sent to the bank; the ones from the bank differ
    // only in the third field.
    const std::vector<std::string> toBank = {"FIELD NPPFOR i4 - -",
                                             "FIELD NPACH i4 - -",
                                             "FIELD DATOT date - -",
                                             "FIELD DATFOR date - -",
                                             "FIELD FILENAME string 100 -",
                                             "FIELD MAKET string 20 -",
                                             "FIELD NOTE string 250 -",
                                             "FIELD SOOB1 string 1 -",
                                             "FIELD POMETKA string 1 -",
                                             "FIELD KODOTK string 3 -",
                                             "FIELD FILECONTEXT bin.hex - Formatted",
                                             "ROWS 0"};
    std::vector<std::string> fromBank = toBank;
    // Index 2 is the third field: DATOT becomes DATRECV.
    fromBank[2] = "FIELD DATRECV date - -";

    std::vector<fs::path> files;
    for (const char* r : kRegisterFiles) files.push_back(w.layout.basesDir / r);
    const auto described = describe(files);
    // The well-formedness check runs only when xmllint is installed.
    const bool haveXmllint = fs::exists("/usr/bin/xmllint");
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const std::string templateName = file.stem().string();
        // The template name is the file stem, FREEDOCSTOBANK for FREEDOCSTOBANK.XML; the assertion
        // stops before a missing template is dereferenced.
        ASSERT_TRUE(findTemplate(templateName));
        EXPECT_EQ(readBytes(file), std::string(*findTemplate(templateName)));
        EXPECT_EQ(described.at(name),
                  name.find("FROMBANK") != std::string::npos ? fromBank : toBank);
        if (haveXmllint) {
            std::string output;
            EXPECT_EQ(runProgram({"/usr/bin/xmllint", "--noout", file.string()}, output), 0)
                << output;
        }
    }
}

TEST(TableCreation, ASecondRunTouchesNothing) {
    CreationWorkspace w;
    createMissingTables(w.layout, 0);
    // Taken after the full first run, so any later rewrite changes inode, time or bytes.
    const auto before = w.snapshot();
    // Kinds -1 to 20 cover 0, every listed kind, the empty ones and values outside the range; none
    // may create anything.
    for (int kind = -1; kind <= 20; ++kind) {
        EXPECT_TRUE(createMissingTables(w.layout, kind).empty()) << "kind " << kind;
    }
    EXPECT_EQ(w.snapshot(), before);
}

// One creation kind and the exact files, with folder and letter case, it must leave in an empty
// workspace.
struct KindCase {
    int kind;
    std::set<std::string> files;
};

class TableCreationKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(TableCreationKind, CreatesExactlyTheTablesOfTheKind) {
    CreationWorkspace w;
    createMissingTables(w.layout, GetParam().kind);
    // Comparing the whole set also proves nothing outside the kind appears; kinds 5, 8, 9 and 20
    // expect empty folders.
    EXPECT_EQ(w.files(), GetParam().files);
}

// Kinds 16 to 19 show the chaining: each takes its own register and those of the kinds after it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TableCreationKind,
    ::testing::Values(KindCase{1, {"Bases/DOK.DBF"}}, KindCase{2, {"Bases/SprKliD.DBF"}},
                      KindCase{3, {"Bases/NaznPlt.dbf"}}, KindCase{4, {"Bases/BankDok.dbf"}},
                      KindCase{5, {}}, KindCase{6, {"Arhiv/ADok.dbf"}},
                      KindCase{7, {"Arhiv/ABDok.dbf"}}, KindCase{8, {}}, KindCase{9, {}},
                      KindCase{10, {"Bases/SELFDOK.DBF"}},
                      KindCase{11,
                               {"Bases/SprKlass.dbf", "Bases/SprOsnov.dbf", "Bases/SprTip.dbf",
                                "Bases/SprStat.dbf"}},
                      KindCase{12, {"Bases/BANK.DBF"}}, KindCase{13, {"Bases/CurDoc.DBF"}},
                      KindCase{14, {"Bases/CurMain.DBF"}}, KindCase{15, {"Bases/QueryDoc.dbf"}},
                      KindCase{16,
                               {"Bases/CURFILES.XML", "Bases/CURFROMBANK.XML",
                                "Bases/FREEDOCSTOBANK.XML", "Bases/FREEDOCSFROMBANK.XML"}},
                      KindCase{17,
                               {"Bases/CURFROMBANK.XML", "Bases/FREEDOCSTOBANK.XML",
                                "Bases/FREEDOCSFROMBANK.XML"}},
                      KindCase{18, {"Bases/FREEDOCSTOBANK.XML", "Bases/FREEDOCSFROMBANK.XML"}},
                      KindCase{19, {"Bases/FREEDOCSFROMBANK.XML"}}, KindCase{20, {}}));

TEST(TableCreation, OnlyTheMissingBudgetDirectoryIsRecreated) {
    CreationWorkspace w;
    createMissingTables(w.layout, 0);
    {
        // A row added to SPROSNOV makes any rewrite of that table show in its bytes.
        xbase::DbfTable osnov((w / "Bases/SprOsnov.dbf").string());
        osnov.open();
        osnov.append();
        osnov.setText("KOD", "01");
        osnov.post();
        osnov.close();
    }
    // Only SprKlass is missing when kind 11 runs; its three sibling tables must stay as they are.
    fs::remove(w / "Bases/SprKlass.dbf");
    auto before = w.snapshot();

    EXPECT_EQ(createMissingTables(w.layout, 11), std::vector<TableId>{TableId::SprKlass});
    auto after = w.snapshot();
    // The recreated file is taken out before comparing; everything else must match down to inode
    // and time.
    after.erase("Bases/SprKlass.dbf");
    EXPECT_EQ(after, before);

    xbase::DbfTable klass((w / "Bases/SprKlass.dbf").string());
    klass.open();
    // The recreated SprKlass gets exactly its one initial row again.
    ASSERT_EQ(klass.recordCount(), 1);
    klass.first();
    EXPECT_EQ(klass.text("KOD"), " 0");
    EXPECT_EQ(klass.text("TEXT"), "не определено (! эту запись не удалять !)");
}

TEST(TableCreation, ALeftoverArchiveInTheBasesFolderGivesWayToANewArchive) {
    CreationWorkspace w;
    // Three leftovers in the bases folder, two of them different spellings of the ABDOK name.
    writeBytes((w / "Bases/ADOK.DBF").string(), "leftover");
    writeBytes((w / "Bases/abdok.dbf").string(), "leftover");
    writeBytes((w / "Bases/AbDok.DBF").string(), "leftover");
    createMissingTables(w.layout, 6);
    createMissingTables(w.layout, 7);
    // All leftovers are gone, and only the two new archives remain, under their new names in
    // Arhiv.
    EXPECT_EQ(w.files(), (std::set<std::string>{"Arhiv/ADok.dbf", "Arhiv/ABDok.dbf"}));
    for (const char* file : {"Arhiv/ADok.dbf", "Arhiv/ABDok.dbf"}) {
        xbase::DbfTable archive((w / file).string());
        archive.open();
        // 59 is the field count of both the DOK and BANKDOK layouts, so each archive is a new
        // table, not a moved leftover.
        EXPECT_EQ(archive.fieldCount(), 59) << file;
        EXPECT_EQ(archive.recordCount(), 0) << file;
    }

    // With the archive in place (in any letter case) a file in the bases folder stays.
    CreationWorkspace kept;
    writeBytes((kept / "Arhiv/adok.DBF").string(), "archive");
    writeBytes((kept / "Bases/ADOK.DBF").string(), "leftover");
    // The archive counts as present in its lower-case spelling, so nothing is created and the
    // bases-folder file is not deleted.
    EXPECT_TRUE(createMissingTables(kept.layout, 6).empty());
    EXPECT_EQ(kept.files(), (std::set<std::string>{"Arhiv/adok.DBF", "Bases/ADOK.DBF"}));
}

TEST(TableCreation, AFileInAnyLetterCaseCountsAsPresent) {
    CreationWorkspace w;
    const std::map<std::string, std::string> present = {{"Bases/Dok.dbf", "dok"},
                                                        {"Bases/curdoc.dbf", "curdoc"},
                                                        {"Bases/CurFiles.xml", "register"},
                                                        {"Arhiv/abdok.DBF", "archive"}};
    // Four tables present under other letter cases, each with bytes a rewrite would change.
    for (const auto& [file, bytes] : present) writeBytes((w / file).string(), bytes);

    const auto created = createMissingTables(w.layout, 0);
    for (TableId id : {TableId::Dok, TableId::CurDoc, TableId::CurFiles, TableId::ABDok}) {
        // None of the present tables may appear in the created list.
        EXPECT_EQ(std::count(created.begin(), created.end(), id), 0) << tableSchema(id).name;
    }
    // Everything else of kind 0 is still created: 19 - 4 = 15.
    EXPECT_EQ(created.size(), tablesOfKind(0).size() - present.size());
    for (const auto& [file, bytes] : present) EXPECT_EQ(readBytes(w / file), bytes) << file;
    // No second DOK table appears beside Dok.dbf.
    EXPECT_FALSE(w.files().count("Bases/DOK.DBF"));

    // tablePath returns the existing spelling, not the new name.
    EXPECT_EQ(tablePath(w.layout, TableId::Dok), w / "Bases/Dok.dbf");
    EXPECT_EQ(tablePath(w.layout, TableId::ABDok), w / "Arhiv/abdok.DBF");
    // SprKliD.DBF was created by this run, under its new name.
    EXPECT_EQ(tablePath(w.layout, TableId::SprKlid), w / "Bases/SprKliD.DBF");
    // Missing files: the name a new one gets.
    EXPECT_EQ(tablePath(w.layout, TableId::Otkaz), w / "Bases/OTKAZ.DBF");
    // Otkaz and Users are not part of kind 0 and are absent, so their new names come back.
    EXPECT_EQ(tablePath(w.layout, TableId::Users), w / "Bases/lv000x.dbf");
}

// The files beside a table: found in any letter case, else the exact name a new one gets.
TEST(TableCreation, TheFilesBesideATableHaveOneName) {
    CreationWorkspace w;
    // Existing files in other cases: the archive's staging file, DOK's index and SPRKLASS's old
    // copy.
    for (const char* file : {"Arhiv/adok.ndy", "Bases/Dok.cdx", "Bases/#klass.dbf"}) {
        writeBytes((w / file).string(), "x");
    }
    struct Case {
        TableId id;
        TableFile file;
        std::string path;  // "" for none
    };
    // Missing files come back under their exact new names, such as ABDOK.NDY, zADOK.DBF in Bases
    // for an archive and #Klass.CDX; existing ones under their found spelling. The last two rows
    // are tables with no such file.
    const Case cases[] = {
        {TableId::Dok, TableFile::Table, "Bases/DOK.DBF"},
        {TableId::Dok, TableFile::Index, "Bases/Dok.cdx"},
        {TableId::ADok, TableFile::Index, "Arhiv/ADok.cdx"},
        {TableId::ADok, TableFile::DayStaging, "Arhiv/adok.ndy"},
        {TableId::ABDok, TableFile::DayStaging, "Arhiv/ABDOK.NDY"},
        {TableId::Dok, TableFile::UpgradeCopy, "Bases/zDOK.DBF"},
        {TableId::ADok, TableFile::UpgradeCopy, "Bases/zADOK.DBF"},
        {TableId::ADok, TableFile::OldTable, "Arhiv/#ADOK.DBF"},
        {TableId::SprKlass, TableFile::OldTable, "Bases/#klass.dbf"},
        {TableId::SprKlass, TableFile::OldIndex, "Bases/#Klass.CDX"},
        {TableId::ABDok, TableFile::Transit, "Bases/ABDOK.DBF"},
        {TableId::ADok, TableFile::Transit, "Bases/ADok.dbf"},
        {TableId::NaznPlt, TableFile::UpgradeCopy, ""},
        {TableId::Dok, TableFile::Transit, ""},
    };
    for (const Case& c : cases) {
        // An empty expected path means the call must return an empty path, not the root.
        const fs::path want = c.path.empty() ? fs::path() : w / c.path;
        EXPECT_EQ(tableFile(w.layout, c.id, c.file), want) << c.path;
    }
}

TEST(TableCreation, FileSystemErrorsReachTheCaller) {
    CreationWorkspace w;
    // With the archive folder gone, creating kind 6 must throw Error rather than report success.
    fs::remove(w.layout.arhivDir);
    EXPECT_THROW(createMissingTables(w.layout, 6), Error);

    // With the bases folder gone, a dBASE table of kind 1 cannot be created either.
    fs::remove_all(w.layout.basesDir);
    EXPECT_THROW(createMissingTables(w.layout, 1), Error);
    try {
        // A register fails while its template is written; the message must begin with the line
        // naming FREEDOCSFROMBANK.
        createMissingTables(w.layout, 19);
        // Reached only when no exception is thrown.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка выгрузки макета FREEDOCSFROMBANK\n", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace lv::core
