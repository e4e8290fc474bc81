// I/O errors in the rebuild of a table of an older layout and in the day change. Each runs once
// counting its opens, writes, flushes and renames, then once with each of them failing, torn or
// starting a dead disk (a spread of them for the long day change; every one with
// LV_FAULT_SWEEP=all). The run must raise; with the disk working again every table must open
// with its tags right and no document may be missing, and what the next start does (the recovery
// of an interrupted rebuild, the day change run again) must finish the work with every document
// there exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/startup/new_day.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/exclusive_hold.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/prompt.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using lv::test::FaultyFileOps;
using Docs = std::vector<std::string>;
using testing::addDoc;

// Every folder and file under a folder, to start each run from.
class FolderSnapshot {
  public:
    explicit FolderSnapshot(fs::path root) : root_(std::move(root)) {
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            const std::string name = fs::relative(e.path(), root_).string();
            if (e.is_directory()) {
                folders_.push_back(name);
            } else {
                files_[name] = readFile(e.path());
            }
        }
    }
    void restore() const {
        for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
        for (const std::string& f : folders_) fs::create_directories(root_ / f);
        for (const auto& [name, bytes] : files_) {
            std::ofstream(root_ / name, std::ios::binary) << bytes;
        }
    }

  private:
    fs::path root_;
    std::vector<std::string> folders_;
    std::map<std::string, std::string> files_;
};

// Runs the scenario once counting its calls, then once for each point among them (at most about
// `limit`, see lv::test::spread) with that call failing: `setUp` before every run, `check` after
// each with the disk working again.
void sweep(FaultyFileOps& ops, std::size_t limit, const std::function<void()>& setUp,
           const std::function<void()>& scenario,
           const std::function<void(const std::string&)>& check) {
    setUp();
    ops.count();
    scenario();
    const auto every = lv::test::everyPoint(ops);
    const auto points = lv::test::spread(every, limit);
    ASSERT_FALSE(points.empty());
    ::testing::Test::RecordProperty(
        "points", std::to_string(points.size()) + " of " + std::to_string(every.size()));
    for (const FaultyFileOps::Point& p : points) {
        std::string where = FaultyFileOps::describe(p);
        setUp();
        ops.arm(p);
        bool raised = false;
        try {
            scenario();
        } catch (const Error&) {
            raised = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << where << ": not an lv::Error: " << e.what();
        }
        const bool fired = ops.fired();
        const std::string on = ops.firedOn();
        ops.count();
        if (!fired) {
            ADD_FAILURE() << where << ": the call never came";
            continue;
        }
        where += " (" + on + ")";
        EXPECT_TRUE(raised) << where << ": the error was reported as success";
        check(where);
    }
}

// NPP, POL1 and SOOB1 of the rows of a table, deleted ones left out, in file order; its tags
// checked on the way (the open rebuilds an index a failure left marked).
Docs documents(const fs::path& table, const std::string& where) {
    xbase::DbfTable t(table.string());
    t.open();
    for (const std::string& w : xbase::test::tagProblems(t)) {
        ADD_FAILURE() << where << ": " << table.filename() << ": " << w;
    }
    Docs out;
    for (t.first(); !t.eof(); t.next()) {
        out.push_back(std::to_string(t.integer("NPP")) + "|" + t.text("POL1") + "|" +
                      t.text("SOOB1"));
    }
    return out;
}

Docs sorted(Docs d) {
    std::sort(d.begin(), d.end());
    return d;
}

// The NPP of each document, sorted.
Docs nppsOf(const Docs& d) {
    Docs out;
    for (const std::string& s : d) out.push_back(s.substr(0, s.find('|')));
    return sorted(out);
}

class StorageFaultTest : public ::testing::Test {
  protected:
    StorageFaultTest() {
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
    }
    const DirectoryLayout& l() const { return ws.layout; }

    Docs docs(TableId id, const std::string& where) {
        const auto found = findExisting(tableFolder(l(), id), tableSchema(id).fileName);
        return found ? documents(*found, where) : Docs{};
    }

    void closeAll() {
        for (xbase::DbfTable* t : dm.tables()) t->close();
    }

    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
    FaultyFileOps ops;
};

TEST_F(StorageFaultTest, AnUpgradeCutShortByAnIoErrorIsRecoveredWithEveryRow) {
    // DOK in an older layout: NPP of five digits, a field the current one no longer has.
    const fs::path dok = tablePath(l(), TableId::Dok);
    std::vector<std::string> oldDefinitions;
    for (const std::string& s : fieldDefinitions(TableId::Dok)) {
        if (s.rfind("POLE1", 0) != 0)
            oldDefinitions.push_back(s.rfind("NPP;", 0) == 0 ? "NPP;N;5;0" : s);
    }
    oldDefinitions.push_back("OLDNOTE;C;20;0");
    xbase::DbfTable::create(dok.string(), oldDefinitions);
    for (int i = 1; i <= 4; ++i) addDoc(dm.DDok, 99990 + i, std::to_string(i));
    {
        data::OpenForScope open(dm.DDok);
        dm.DDok.gotoBookmark(3);
        dm.DDok.deleteRecord();  // a deleted record does not survive the rebuild
        dm.DDok.createTag("NPP", "NPP");
    }
    const Docs before = docs(TableId::Dok, "before");
    ASSERT_EQ(before.size(), 3u);
    const FolderSnapshot start(ws.tmp.path());
    const FileOpsOverride use(ops);

    sweep(
        ops, 1000,
        [&] {
            closeAll();
            start.restore();
        },
        [&] { UpgradeTable(*UpgradeTarget::of(dm, 2)); },
        [&](const std::string& where) {
            closeAll();
            // The next start: what the rebuild left is put back, then it runs again.
            RecoverInterruptedUpgrades(l());
            EXPECT_EQ(docs(TableId::Dok, where), before) << where;
            try {
                UpgradeTable(*UpgradeTarget::of(dm, 2));
            } catch (const std::exception& e) {
                ADD_FAILURE() << where << ": the rebuild fails again: " << e.what();
                return;
            }
            EXPECT_EQ(FieldWidth("NPP", dm.DDok), 6) << where;
            EXPECT_EQ(docs(TableId::Dok, where), before) << where;
        });
}

TEST_F(StorageFaultTest, ADayChangeCutShortByAnIoErrorLosesNoDocumentAndItsRerunMovesEachOnce) {
    // DOK: NPP 1..8 in the states 1 to 4 in turn; ADOK holds two documents, BANKDOK three.
    for (int i = 1; i <= 8; ++i) addDoc(dm.DDok, i, std::to_string((i - 1) % 4 + 1));
    addDoc(dm.DArxDok, 901, "3");
    addDoc(dm.DArxDok, 902, "3");
    for (int i = 201; i <= 203; ++i) addDoc(dm.DBankDok, i, "1");
    for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.DBankDok, &dm.DArxBDok}) {
        CreateIndexTags(*t, true);
    }
    writeFileAtomic(l().logDir / kFtpLogName, "ftp log");
    const Date day = *Date::fromYmd(2026, 3, 11);
    const Docs documentsBefore = sorted({"1", "2", "3", "4", "5", "6", "7", "8", "901", "902"});
    const Docs bankBefore = {"201", "202", "203"};
    const FolderSnapshot start(ws.tmp.path());
    const FileOpsOverride use(ops);

    sweep(
        ops, 10,
        [&] {
            closeAll();
            start.restore();
        },
        [&] { StartNewDay(NewDayTables::of(dm), day, {}); },
        [&](const std::string& where) {
            for (xbase::DbfTable* t : dm.tables()) {
                EXPECT_FALSE(t->isOpen()) << where << ": " << t->path();
            }
            // Every document in its table or its archive (in both while a move is under way).
            Docs all = docs(TableId::Dok, where);
            const Docs archived = docs(TableId::ADok, where);
            all.insert(all.end(), archived.begin(), archived.end());
            Docs found = nppsOf(all);
            found.erase(std::unique(found.begin(), found.end()), found.end());
            EXPECT_EQ(found, documentsBefore) << where;
            Docs bank = docs(TableId::BankDok, where);
            const Docs bankArchived = docs(TableId::ABDok, where);
            bank.insert(bank.end(), bankArchived.begin(), bankArchived.end());
            found = nppsOf(bank);
            found.erase(std::unique(found.begin(), found.end()), found.end());
            EXPECT_EQ(found, bankBefore) << where;

            // The next start runs the day change again: every document moved exactly once.
            try {
                StartNewDay(NewDayTables::of(dm), day, {});
            } catch (const std::exception& e) {
                ADD_FAILURE() << where << ": the day change fails again: " << e.what();
                return;
            }
            EXPECT_EQ(nppsOf(docs(TableId::ADok, where)), sorted({"3", "7", "901", "902"}))
                << where;
            EXPECT_EQ(nppsOf(docs(TableId::Dok, where)), sorted({"1", "2", "4", "5", "6", "8"}))
                << where;
            EXPECT_EQ(nppsOf(docs(TableId::ABDok, where)), bankBefore) << where;
            EXPECT_TRUE(docs(TableId::BankDok, where).empty()) << where;
            EXPECT_FALSE(fs::exists(tableFile(l(), TableId::ADok, TableFile::DayStaging))) << where;
            EXPECT_FALSE(fs::exists(tableFile(l(), TableId::ABDok, TableFile::DayStaging)))
                << where;
        });
}

TEST_F(StorageFaultTest, AHoldEndedByAFailedPostClosesTheTableAndPostsNothingMore) {
    addDoc(dm.DArxDok, 901, "3");
    const FileOpsOverride use(ops);
    for (const FaultyFileOps::Fault f :
         {FaultyFileOps::Fault::Fail, FaultyFileOps::Fault::DiskGone}) {
        try {
            ExclusiveHold held(dm.DArxDok, ExclusiveHold::OnRelease::ResetView);
            dm.DArxDok.append();
            dm.DArxDok.setInteger("NPP", 902);
            ops.arm({FaultyFileOps::Kind::Write, 1, f});
            dm.DArxDok.post();
            ADD_FAILURE() << "the post did not fail";
        } catch (const Error&) {
        }
        ops.count();
        EXPECT_FALSE(dm.DArxDok.isOpen());
        EXPECT_FALSE(dm.DArxDok.exclusive());
        EXPECT_EQ(nppsOf(docs(TableId::ADok, "")), Docs{"901"});
    }
}

}  // namespace
}  // namespace lv::core
