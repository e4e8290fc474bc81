/*
 * Tests for the table upkeep, each run in a fresh test workspace where the fixture has created
 * every table and pointed the data module's datasets at them. They cover reading a field's width,
 * rebuilding older table layouts (including SPRMAIN's FTP defaults), putting back tables after an
 * interrupted rebuild, making index tags, and pack and zap under shared and exclusive opens.
 * Helpers describe files by sorted name, by field list in the same text form as fieldDefinitions,
 * and by inode: a file replaced by a rename gets a new inode, while one left in place keeps its
 * old one.
 */
#include "core/storage/table_maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/xbase/cdx.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Sorted, so that two listings of the same folder compare equal whatever order the directory
// gives.
std::vector<std::string> fileNames(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Each field as "NAME;T;length;decimals" (for example "NPP;N;5;0"), the same form fieldDefinitions
// uses, so that a whole layout can be compared with EXPECT_EQ.
std::vector<std::string> fieldList(const fs::path& table) {
    xbase::DbfTable t(table.string());
    t.open();
    std::vector<std::string> out;
    for (const auto& f : t.structure().fields) {
        out.push_back(f.name + ";" + std::string(1, f.type) + ";" + std::to_string(f.length) + ";" +
                      std::to_string(f.decimals));
    }
    return out;
}

// Tells a file rewritten through a rename (new inode) from one left in place (same inode).
std::uint64_t inodeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// An older DOK: NPP with five digits, no budget fields (POLE101 ... POLE110), and a field that
// the current layout no longer has.
std::vector<std::string> oldDokDefinitions() {
    // rfind(prefix, 0) == 0 is a prefix test: every definition starting "POLE1" is dropped, and
    // NPP is narrowed to 5 digits against the current 6 that FieldWidth reports for DDok.
    std::vector<std::string> definitions;
    for (const std::string& s : fieldDefinitions(TableId::Dok)) {
        if (s.rfind("POLE1", 0) == 0) continue;
        definitions.push_back(s.rfind("NPP;", 0) == 0 ? "NPP;N;5;0" : s);
    }
    definitions.push_back("OLDNOTE;C;20;0");
    return definitions;
}

// The fixture creates every missing table first and only then assigns the paths, so every dataset
// points at an existing file.
class TableMaintenanceTest : public ::testing::Test {
  protected:
    TableMaintenanceTest() {
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
    }
    const DirectoryLayout& l() const { return ws.layout; }
    // Dereferences the optional, so it is only called with kinds that have a table.
    void upgrade(int kind) { UpgradeTable(*UpgradeTarget::of(dm, kind)); }

    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
};

// The closed DDok is not opened by FieldWidth, and an exclusive holder does not block it because
// the header is read without locks; "not a table" is shorter than the 32 bytes readStructure reads
// first, so it gives 0.
TEST_F(TableMaintenanceTest, FieldWidthReadsTheHeaderOfClosedAndOpenTablesAndZeroForMissing) {
    EXPECT_EQ(FieldWidth("NPP", dm.DDok), 6);
    EXPECT_EQ(FieldWidth("npp", dm.DDok), 6);
    EXPECT_EQ(FieldWidth("NOSUCH", dm.DDok), 0);
    EXPECT_FALSE(dm.DDok.isOpen());
    // Another program holding the table exclusively does not keep the width from being read.
    xbase::DbfTable holder(dm.DDok.path());
    holder.setExclusive(true);
    holder.open();
    EXPECT_EQ(FieldWidth("KLUCH2", dm.DDok), 250);
    holder.close();
    dm.DBank.open();
    EXPECT_EQ(FieldWidth("NOIZM", dm.DBank), 15);
    dm.DBank.close();
    xbase::DbfTable missing((l().basesDir / "NONE.DBF").string());
    EXPECT_EQ(FieldWidth("NPP", missing), 0);
    writeFileAtomic(l().basesDir / "BROKEN.DBF", "not a table");
    xbase::DbfTable broken((l().basesDir / "BROKEN.DBF").string());
    EXPECT_EQ(FieldWidth("NPP", broken), 0);
}

// Three records with NPP 99991 to 99993; the third is marked deleted, and the NPP tag creates
// DOK.CDX so the rebuild has an index to move aside.
TEST_F(TableMaintenanceTest, DokWithFiveDigitNppIsRebuiltKeepingEveryValue) {
    const fs::path dok = tablePath(l(), TableId::Dok);
    xbase::DbfTable::create(dok.string(), oldDokDefinitions());
    {
        xbase::DbfTable t(dok.string());
        t.open();
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setInteger("NPP", 99990 + i);
            t.setDate("DATOT", *Date::fromYmd(2026, 3, i));
            t.setMoney("SUMDOK", Money::fromKopecks(123456 * i));
            t.setText("POL1", "ООО Получатель " + std::to_string(i));
            t.setText("KLUCH2", std::string(250, 'K'));
            t.setText("SOOB1", std::to_string(i));
            t.setText("OLDNOTE", "старое");
            t.post();
        }
        t.first();
        t.next();
        t.next();
        t.deleteRecord();  // a deleted record does not survive the rebuild
        t.createTag("NPP", "NPP");
    }
    // Confirms the old 5-digit layout is in place before the rebuild.
    ASSERT_EQ(FieldWidth("NPP", dm.DDok), 5);

    upgrade(2);

    EXPECT_EQ(fieldList(dok), fieldDefinitions(TableId::Dok));
    // The field count pins the current DOK layout, not just its order.
    EXPECT_EQ(fieldList(dok).size(), 59u);
    // The rebuild leaves no index; the "#" copies stay because only SPRMAIN deletes them.
    EXPECT_FALSE(findExisting(l().basesDir, "DOK.CDX"));
    EXPECT_FALSE(findExisting(l().basesDir, "zDOK.DBF"));
    EXPECT_TRUE(findExisting(l().basesDir, "#DOK.DBF"));
    EXPECT_TRUE(findExisting(l().basesDir, "#DOK.CDX"));
    xbase::DbfTable t(dok.string());
    t.open();
    ASSERT_EQ(t.recordCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        // With the deleted record left out, bookmarks 1 and 2 are the two surviving records in
        // their original order.
        t.gotoBookmark(i);
        EXPECT_EQ(t.integer("NPP"), 99990 + i);
        EXPECT_EQ(t.date("DATOT"), *Date::fromYmd(2026, 3, i));
        EXPECT_EQ(t.money("SUMDOK"), Money::fromKopecks(123456 * i));
        EXPECT_EQ(t.text("POL1"), "ООО Получатель " + std::to_string(i));
        EXPECT_EQ(t.text("KLUCH2"), std::string(250, 'K'));
        EXPECT_EQ(t.text("SOOB1"), std::to_string(i));
        EXPECT_TRUE(t.isNull("POLE101"));
        EXPECT_TRUE(t.isNull("POLE110"));
        EXPECT_FALSE(t.hasField("OLDNOTE"));
    }
}

// Kind 4 is ADOK: its "z" file is written in the bases folder and renamed straight into the
// archive folder, so neither a "z" file nor an ADOK.DBF is left in the bases folder.
TEST_F(TableMaintenanceTest, ArchiveRebuildStaysInTheArchiveFolder) {
    const fs::path adok = tablePath(l(), TableId::ADok);
    xbase::DbfTable::create(adok.string(), oldDokDefinitions());
    {
        xbase::DbfTable t(adok.string());
        t.open();
        t.append();
        t.setInteger("NPP", 12345);
        t.post();
        t.createTag("NPP", "NPP");
    }
    upgrade(4);
    EXPECT_EQ(fieldList(adok), fieldDefinitions(TableId::ADok));
    EXPECT_TRUE(findExisting(l().arhivDir, "#ADOK.DBF"));
    EXPECT_TRUE(findExisting(l().arhivDir, "#ADOK.CDX"));
    EXPECT_FALSE(findExisting(l().basesDir, "zADOK.DBF"));
    EXPECT_FALSE(findExisting(l().basesDir, "ADOK.DBF"));
    xbase::DbfTable t(adok.string());
    t.open();
    EXPECT_EQ(t.integer("NPP"), 12345);
}

// One SPRMAIN rebuild case: the INI key (nullptr writes none), the stored server and port (0
// leaves FTPPORT null), and the expected result.
struct SprMainCase {
    const char* name;
    const char* iniAddress;  // nullptr: no key
    const char* ftpAdr;
    std::int64_t ftpPort;  // 0: empty
    const char* wantAdr;
    std::int64_t wantPort;
};

class SprMainUpgradeTest : public TableMaintenanceTest,
                           public ::testing::WithParamInterface<SprMainCase> {};

// The INI file is written only when a case gives an address, so BankDefaultFtpAddress finds no key
// in the third case.
TEST_P(SprMainUpgradeTest, FillsAnEmptyServerAndPortAndKeepsTheRest) {
    const SprMainCase c = GetParam();
    if (c.iniAddress) {
        IniFile ini;
        ini.writeString("Config", kBankFtpAddressKey, c.iniAddress);
        ini.save(l().mainIni);
    }
    // An older SPRMAIN: NPP with five digits, no CODEBIC.
    const fs::path path = tablePath(l(), TableId::SprMain);
    std::vector<std::string> definitions;
    for (const std::string& s : fieldDefinitions(TableId::SprMain)) {
        if (s.rfind("CODEBIC;", 0) == 0) continue;
        definitions.push_back(s.rfind("NPP;", 0) == 0 ? "NPP;N;5;0" : s);
    }
    xbase::DbfTable::create(path.string(), definitions);
    {
        xbase::DbfTable t(path.string());
        t.open();
        t.append();
        t.setText("KODB", "0042");
        t.setInteger("NPP", 77);
        t.setText("FTPADR", c.ftpAdr);
        if (c.ftpPort) t.setInteger("FTPPORT", c.ftpPort);
        t.post();
    }
    ASSERT_EQ(FieldWidth("NPP", dm.DSprMain), 5);
    upgrade(7);
    EXPECT_EQ(fieldList(path), fieldDefinitions(TableId::SprMain));
    // SPRMAIN is the one kind whose "#" copy is deleted once the new table is readable.
    EXPECT_FALSE(findExisting(l().basesDir, "#SprMain.DBF"));
    EXPECT_FALSE(findExisting(l().basesDir, "zSPRMAIN.DBF"));
    xbase::DbfTable t(path.string());
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.text("KODB"), "0042");
    EXPECT_EQ(t.integer("NPP"), 77);
    EXPECT_EQ(t.text("FTPADR"), c.wantAdr);
    EXPECT_EQ(t.integer("FTPPORT"), c.wantPort);
}

// An empty server and port get the INI address and 1021, values already set are kept, and with no
// INI key the server stays empty while the port still becomes 1021; the lambda names each case
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    SprMain, SprMainUpgradeTest,
    ::testing::Values(SprMainCase{"EmptyPort", "ftp.bank.test", "", 0, "ftp.bank.test", 1021},
                      SprMainCase{"PortKept", "ftp.bank.test", "10.0.0.1", 2121, "10.0.0.1", 2121},
                      SprMainCase{"NoAddressSetting", nullptr, "", 0, "", 1021}),
    [](const auto& p) { return std::string(p.param.name); });

// These kinds map to no schema, and NaznPlt's schema has upgradeKind 0, so UpgradeTable returns
// before touching any file and the listing stays the same.
TEST_F(TableMaintenanceTest, KindsWithoutATableChangeNothing) {
    const auto before = fileNames(l().basesDir);
    for (int kind : {0, 10, 11, 13, 15, 99}) EXPECT_FALSE(UpgradeTarget::of(dm, kind)) << kind;
    UpgradeTable({l(), TableId::NaznPlt, dm.DSprNazPlt});  // a table that is never rebuilt
    EXPECT_EQ(fileNames(l().basesDir), before);
}

// The shared open by `other` makes the exclusive hold fail before any file is renamed, so the
// table keeps its 5-digit NPP, no "#" copy appears and DDok is not left exclusive.
TEST_F(TableMaintenanceTest, UpgradeRefusedWhileAnotherProgramHoldsTheTable) {
    const fs::path dok = tablePath(l(), TableId::Dok);
    xbase::DbfTable::create(dok.string(), oldDokDefinitions());
    xbase::DbfTable other(dok.string());
    other.open();
    EXPECT_THROW(upgrade(2), SharingError);
    other.close();
    EXPECT_EQ(FieldWidth("NPP", dm.DDok), 5);
    EXPECT_FALSE(findExisting(l().basesDir, "#DOK.DBF"));
    EXPECT_FALSE(dm.DDok.exclusive());
}

// What a crash between the steps of a rebuild leaves behind, and what the next start restores.
TEST_F(TableMaintenanceTest, InterruptedUpgradesAreRecoveredBeforeAnythingIsCreated) {
    const fs::path dok = tablePath(l(), TableId::Dok);
    {
        xbase::DbfTable t(dok.string());
        t.open();
        t.append();
        t.setInteger("NPP", 5);
        t.post();
        t.createTag("NPP", "NPP");
    }
    // DOK: renamed to "#", the new file not yet moved in.
    fs::rename(dok, l().basesDir / "#DOK.DBF");
    fs::rename(l().basesDir / "DOK.CDX", l().basesDir / "#DOK.CDX");
    // The "#" copy is tried first, so this "z" file is not used for DOK.
    copyFile(l().basesDir / "#DOK.DBF", l().basesDir / "zDOK.DBF");
    // BANK: only a complete "z" file (an older program deleted the old table first).
    const fs::path bank = tablePath(l(), TableId::Bank);
    // Only a "z" file is present, so BANK takes the second branch.
    fs::rename(bank, l().basesDir / "zBank.DBF");
    // ADOK: the new archive caught on its way through the bases folder.
    const fs::path adok = tablePath(l(), TableId::ADok);
    // This name in the bases folder is ADOK's transit path, used when ADOK has neither a "#" nor a
    // "z" copy.
    fs::rename(adok, l().basesDir / "ADok.dbf");
    // SELFDOK: missing beside a "z" file cut short: nothing to restore from.
    const fs::path selfdok = tablePath(l(), TableId::SelfDok);
    {
        // SELFDOK has no "#" copy, so its only source is the "z" file built below.
        fs::remove(selfdok);
        xbase::DbfTable::create((l().basesDir / "zSELFDOK.DBF").string(),
                                fieldDefinitions(TableId::SelfDok));
        xbase::DbfTable z((l().basesDir / "zSELFDOK.DBF").string());
        z.open();
        for (int i = 0; i < 3; ++i) {
            z.append();
            z.post();
        }
    }
    {
        const fs::path z = l().basesDir / "zSELFDOK.DBF";
        // Cutting 200 bytes leaves the file shorter than its header's length plus three records,
        // so completeTable rejects it and SELFDOK stays missing.
        fs::resize_file(z, fs::file_size(z) - 200);
    }
    // SPRKLASS: present beside an old "#" copy: left alone.
    copyFile(tablePath(l(), TableId::SprKlass), l().basesDir / "#Klass.DBF");
    // SPRKLASS still exists, so recovery skips it; an unchanged inode shows it was not replaced by
    // the "#" copy.
    const auto sprKlassInode = inodeOf(tablePath(l(), TableId::SprKlass));

    // Unordered, because the result follows the order of tableSchemas().
    EXPECT_THAT(RecoverInterruptedUpgrades(l()),
                UnorderedElementsAre(TableId::Dok, TableId::ADok, TableId::Bank));

    EXPECT_TRUE(findExisting(l().basesDir, "DOK.DBF"));
    EXPECT_TRUE(findExisting(l().basesDir, "DOK.CDX"));
    EXPECT_FALSE(findExisting(l().basesDir, "#DOK.DBF"));
    {
        xbase::DbfTable t(tablePath(l(), TableId::Dok).string());
        t.open();
        EXPECT_EQ(t.integer("NPP"), 5);
        // The tag survives because #DOK.CDX was renamed back while no DOK.CDX existed.
        EXPECT_THAT(t.tagNames(), ElementsAre("NPP"));
    }
    EXPECT_TRUE(findExisting(l().basesDir, "BANK.DBF"));
    EXPECT_TRUE(findExisting(l().arhivDir, "ADOK.DBF"));
    EXPECT_FALSE(findExisting(l().basesDir, "ADOK.DBF"));
    EXPECT_FALSE(findExisting(l().basesDir, "SELFDOK.DBF"));
    EXPECT_EQ(inodeOf(tablePath(l(), TableId::SprKlass)), sprKlassInode);
    EXPECT_TRUE(findExisting(l().basesDir, "#Klass.DBF"));
}

// The "z" branch also applies the SPRMAIN defaults: the empty FTPPORT becomes 1021 and the
// existing KODB is kept.
TEST_F(TableMaintenanceTest, SprMainCaughtBetweenItsFilesIsRestoredWithItsDefaults) {
    const fs::path sprMain = tablePath(l(), TableId::SprMain);
    fs::rename(sprMain, l().basesDir / "zSPRMAIN.DBF");
    EXPECT_THAT(RecoverInterruptedUpgrades(l()), ElementsAre(TableId::SprMain));
    xbase::DbfTable t(tablePath(l(), TableId::SprMain).string());
    t.open();
    EXPECT_EQ(t.text("KODB"), "0042");
    EXPECT_EQ(t.integer("FTPPORT"), 1021);
}

// ---------------------------------------------------------------- index tags

std::vector<std::string> cdxTags(const fs::path& cdx) {
    // "NAME=EXPRESSION" entries, sorted; a missing file yields one "no index file" entry so the
    // comparison fails with a readable value.
    std::vector<std::string> out;
    const auto found = findExisting(cdx.parent_path(), cdx.filename().string());
    if (!found) return {"no index file"};
    for (const auto& t : xbase::CdxFile::open(found->string(), false)->tags()) {
        out.push_back(t.name + "=" + t.expression);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ADOK's tags are made only on rebuild or when its CDX is missing: the first call finds no CDX and
// builds all five, leaving the closed table closed.
TEST_F(TableMaintenanceTest, ArchiveTagsAreBuiltOnlyWhenAskedOrMissing) {
    const fs::path cdx = l().arhivDir / "ADok.cdx";
    // No index file: all five tags, even without a rebuild.
    CreateIndexTags(dm.DArxDok, false);
    EXPECT_FALSE(dm.DArxDok.isOpen());
    EXPECT_THAT(cdxTags(cdx), ElementsAre("DATFOR=DATFOR", "NPP=NPP", "POL1=POL1",
                                          "POMETKA=POMETKA", "SUMDOK=SUMDOK"));
    // An index file with one tag: no tag is made, the file is attached.
    fs::remove(cdx);
    {
        xbase::DbfTable t(dm.DArxDok.path());
        t.open();
        t.createTag("NPP", "NPP");
    }
    // The one-tag file's bytes are kept to show the next call, without rebuild and with the CDX
    // present, writes nothing.
    const auto before = readFile(cdx);
    dm.DArxDok.open();
    dm.DArxDok.setIndexName("NPP");
    CreateIndexTags(dm.DArxDok, false);
    EXPECT_TRUE(dm.DArxDok.isOpen());
    // The order is reset to natural while the CDX stays attached.
    EXPECT_EQ(dm.DArxDok.indexName(), "");
    EXPECT_EQ(dm.DArxDok.indexFilePath(), cdx.string());
    dm.DArxDok.close();
    EXPECT_EQ(readFile(cdx), before);
    // With a rebuild every tag is made.
    CreateIndexTags(dm.DArxDok, true);
    EXPECT_EQ(cdxTags(cdx).size(), 5u);
}

// Each known table gets exactly its schema's tags.
TEST_F(TableMaintenanceTest, EveryKnownTableGetsItsTagsAndUnknownOnesAreLeftAlone) {
    struct Case {
        xbase::DbfTable* table;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {&dm.DDok, {"DATFOR=DATFOR", "NPP=NPP", "POL1=POL1", "POMETKA=POMETKA", "SUMDOK=SUMDOK"}},
        {&dm.DBankDok, {"DATFOR=DATFOR", "NPP=NPP", "PLAT1=PLAT1", "SUMDOK=SUMDOK"}},
        {&dm.DSDok, {"DATFOR=DATFOR", "NPP=NPP", "PLAT1=PLAT1", "POL1=POL1", "SUMDOK=SUMDOK"}},
        {&dm.dCurDoc,
         {"DATFOR=DATFOR", "NAMEPOL=NAMEPOL", "NPP=NPP", "POMETKA=POMETKA", "SUMDOK=SUMDOK"}},
        {&dm.dSprKlid, {"NAMEPL=SUBSTR(NAMEPL,1,20)", "NSCHPL=NSCHPL"}},
        {&dm.DBank, {"BANKPL=SUBSTR(BANKPL,1,20)", "MFOPL=MFOPL"}},
        {&dm.DSprStat, {"KOD=KOD", "TEXT=SUBSTR(TEXT,1,20)"}},
        {&dm.dQueryDoc, {"DATFOR=DATFOR"}},
    };
    for (const Case& c : cases) {
        // Twice: the second run renews the tags in place.
        CreateIndexTags(*c.table, true);
        CreateIndexTags(*c.table, true);
        const fs::path cdx = xbase::indexFileFor(c.table->path());
        ASSERT_TRUE(fs::exists(cdx)) << c.table->path();
        EXPECT_EQ(cdxTags(cdx), c.tags) << c.table->path();
    }
    // Tables without tags return before the scoped open, so they stay closed and get no CDX.
    for (xbase::DbfTable* t : {&dm.DSprMain, &dm.DSprNazPlt, &dm.dCurMain}) {
        CreateIndexTags(*t, true);
        EXPECT_FALSE(t->isOpen());
    }
    EXPECT_FALSE(findExisting(l().basesDir, "SPRMAIN.CDX"));
    EXPECT_FALSE(findExisting(l().basesDir, "NAZNPLT.CDX"));
}

// Our tags are plain ascending tags whatever flags another program gave a tag of that name.
TEST_F(TableMaintenanceTest, OwnTagsAreMadePlainAgain) {
    CreateIndexTags(dm.DDok, true);
    const fs::path cdx = *findExisting(l().basesDir, "DOK.CDX");
    {
        auto f = xbase::CdxFile::open(cdx.string(), true);
        xbase::CdxTagInfo npp{"NPP", "NPP", xbase::KeyType::Numeric, 8};
        npp.descending = true;
        npp.forExpression = "SOOB1='3'";
        f->createTag(npp, {});
    }
    CreateIndexTags(dm.DDok, true);
    for (const auto& t : xbase::CdxFile::open(cdx.string(), false)->tags()) {
        EXPECT_FALSE(t.descending || t.unique || !t.forExpression.empty()) << t.name;
    }
}

// ---------------------------------------------------------------- pack and zap

void addRows(xbase::DbfTable& t, int n, int deleteEvery) {
    // Appends NPP 1 to n and marks every deleteEvery-th record deleted (0: none); 10 with 3
    // deletes 3, 6 and 9, leaving the 7 records counted after the pack.
    data::OpenForScope open(t);
    for (int i = 1; i <= n; ++i) {
        t.append();
        t.setInteger("NPP", i);
        t.post();
        if (deleteEvery && i % deleteEvery == 0) t.deleteRecord();
    }
}

// Covers the three entry states of withExclusiveTable: closed, open shared and open exclusive.
TEST_F(TableMaintenanceTest, PackRemovesDeletedRecordsAndRestoresTheOpenState) {
    addRows(dm.DDok, 10, 3);
    CreateIndexTags(dm.DDok, true);
    EXPECT_TRUE(HasDeletedRecords(dm.DDok));
    // Closed before: closed after.
    EXPECT_TRUE(PackTable(dm.DDok, true));
    EXPECT_FALSE(dm.DDok.isOpen());
    EXPECT_FALSE(dm.DDok.exclusive());
    EXPECT_FALSE(HasDeletedRecords(dm.DDok));
    dm.DDok.open();
    EXPECT_EQ(dm.DDok.recordCount(), 7);
    dm.DDok.setIndexName("NPP");
    dm.DDok.last();
    EXPECT_EQ(dm.DDok.integer("NPP"), 10);
    // Open shared before: open shared after, on its first record.
    EXPECT_TRUE(PackTable(dm.DDok, false));
    EXPECT_TRUE(dm.DDok.isOpen());
    EXPECT_FALSE(dm.DDok.exclusive());
    // A reopened table stands on its first record, NPP 1.
    EXPECT_EQ(dm.DDok.integer("NPP"), 1);
    xbase::DbfTable other(dm.DDok.path());
    other.open();  // a shared open succeeds: DDok is shared again
    other.close();
    dm.DDok.close();
    // Open exclusively before: stays open.
    dm.DDok.setExclusive(true);
    dm.DDok.open();
    EXPECT_TRUE(PackTable(dm.DDok, true));
    EXPECT_TRUE(dm.DDok.isOpen());
    EXPECT_TRUE(dm.DDok.exclusive());
    dm.DDok.close();
    dm.DDok.setExclusive(false);
}

// Without deleted records the pack does not rewrite the table, so its inode stays the same.
TEST_F(TableMaintenanceTest, PackWithoutDeletedRecordsLeavesTheFileAsItIs) {
    addRows(dm.DArxDok, 5, 0);
    const fs::path adok = tablePath(l(), TableId::ADok);
    const auto before = inodeOf(adok);
    EXPECT_TRUE(PackTable(dm.DArxDok, true));
    EXPECT_EQ(inodeOf(adok), before);
}

// The CDX is put back as it was before three more rows came, so it records fewer rows than the
// table holds.
TEST_F(TableMaintenanceTest, PackRebuildsTheTagsAlsoWithoutDeletedRecords) {
    // An index that no longer matches its table: it was saved before three rows came.
    const fs::path adok = tablePath(l(), TableId::ADok);
    addRows(dm.DArxDok, 5, 0);
    CreateIndexTags(dm.DArxDok, true);
    const fs::path cdx = *findExisting(l().arhivDir, "ADOK.CDX");
    const std::string stale = readFile(cdx);
    addRows(dm.DArxDok, 3, 0);
    writeFileAtomic(cdx, stale);
    ASSERT_NE(testing::indexProblems(adok), "");

    const auto before = inodeOf(adok);
    // With nothing to delete, PackTable reindexes because the index is not current, and leaves the
    // table file itself in place.
    EXPECT_TRUE(PackTable(dm.DArxDok, true));
    EXPECT_EQ(testing::indexProblems(adok), "");
    EXPECT_EQ(inodeOf(adok), before);  // nothing to remove: the table itself is not rewritten
    EXPECT_FALSE(dm.DArxDok.isOpen());
    EXPECT_FALSE(dm.DArxDok.exclusive());

    // Without doPack nothing is packed or reindexed, but the open itself sees that the index
    // recorded fewer rows than the table holds and rebuilds it.
    writeFileAtomic(cdx, stale);
    // Without doPack the work does nothing, yet the exclusive open itself finds the stale index
    // and rebuilds it.
    EXPECT_TRUE(PackTable(dm.DArxDok, false));
    EXPECT_EQ(testing::indexProblems(adok), "");
}

// What the start-up asks for every start (DOK's tags made again, an archive's with a new day)
// leaves an index that is current as it is; one that is not (a row changed in place by a program
// that does not keep the index: same count and size, another time) is built again.
TEST_F(TableMaintenanceTest, CurrentIndexIsNotBuiltAgain) {
    addRows(dm.DDok, 5, 0);
    CreateIndexTags(dm.DDok, true);
    const fs::path cdx = *findExisting(l().basesDir, "DOK.CDX");
    const auto built = inodeOf(cdx);
    CreateIndexTags(dm.DDok, true);
    EXPECT_TRUE(PackTable(dm.DDok, true));
    EXPECT_EQ(inodeOf(cdx), built);

    const fs::path dok = tablePath(l(), TableId::Dok);
    const auto before = fs::last_write_time(dok);
    // A newer write time on the table is enough to make the index not current, so the next call
    // builds it again into a new file.
    fs::last_write_time(dok, before + std::chrono::seconds(1));
    CreateIndexTags(dm.DDok, true);
    EXPECT_NE(inodeOf(cdx), built);
    EXPECT_EQ(testing::indexProblems(dok), "");
    const auto rebuilt = inodeOf(cdx);
    CreateIndexTags(dm.DDok, true);
    EXPECT_EQ(inodeOf(cdx), rebuilt);
}

// DOK gets four records with the 2nd and 4th marked deleted.
TEST_F(TableMaintenanceTest, PackAndZapAreRefusedWhileAnotherProgramHoldsTheTable) {
    addRows(dm.DDok, 4, 2);
    // The other program's open: locks are per open file, so a second open in this process stands
    // for it exactly.
    xbase::DbfTable other(dm.DDok.path());
    other.open();
    // The closed and the open-shared case must each come back to the state they started in after
    // the exclusive open fails.
    for (bool wasOpen : {false, true}) {
        if (wasOpen) dm.DDok.open();
        EXPECT_THROW(PackTable(dm.DDok, false), SharingError);
        EXPECT_THROW(PackTable(dm.DDok, true), SharingError);
        EXPECT_THROW(ZapTable(dm.DDok), SharingError);
        EXPECT_EQ(dm.DDok.isOpen(), wasOpen);
        EXPECT_FALSE(dm.DDok.exclusive());
        if (wasOpen) dm.DDok.close();
    }
    other.close();
    // Nothing was packed or zapped while `other` held the table: the deleted marks and all four
    // records remain.
    EXPECT_TRUE(HasDeletedRecords(dm.DDok));
    dm.DDok.open();
    EXPECT_EQ(dm.DDok.recordCount(), 4);
    dm.DDok.close();
    // Nobody holds it now.
    EXPECT_TRUE(ZapTable(dm.DDok));
    dm.DDok.open();
    EXPECT_EQ(dm.DDok.recordCount(), 0);
    dm.DDok.close();
}

}  // namespace
}  // namespace lv::core
