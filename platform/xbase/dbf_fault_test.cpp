// I/O errors while a table and its index change. Each scenario (an append, an edit, a deletion, a
// pack) is run once counting its opens, writes, flushes and renames, then once for every one of
// them with that call failing, tearing or starting a dead disk. The scenario must raise an error
// (never report success); with the fault gone, the same table must take one more row, and the
// table as the next program opens it must hold its rows as they were before the scenario or as
// the scenario leaves them, every tag listing exactly those rows in key order.
//
// A long run over every point of the longer sweeps: LV_FAULT_SWEEP=all.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/mapped_view.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

namespace fs = std::filesystem;
using lv::test::FaultyFileOps;
using Rows = std::vector<std::string>;

struct Scenario {
    const char* name;
    bool exclusive;
    std::function<void(DbfTable&)> run;  // on the table just opened
    // The scenario changes several rows one after another in file order: cut short, it may
    // leave the first of them changed and the others as they were.
    bool rowByRow = false;
};

// The rows as a change made row by row in file order leaves them when it stops after each row.
std::vector<Rows> cutShort(const Rows& before, const Rows& after) {
    std::vector<Rows> ways;
    Rows rows = before;
    for (std::size_t i = 0; i < rows.size() && i < after.size(); ++i) {
        if (rows[i] == after[i]) continue;
        rows[i] = after[i];
        ways.push_back(rows);
    }
    return ways;
}

void setRow(DbfTable& t, std::int64_t npp, const std::string& name) {
    t.setInteger("NPP", npp);
    t.setText("POL1", name);
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> list = {
        {"append", false,
         [](DbfTable& t) {
             t.append();
             setRow(t, 60, "Шестидесятый");
             t.post();
         }},
        {"edit", false,
         [](DbfTable& t) {
             ASSERT_TRUE(t.gotoBookmark(2));
             t.edit();
             setRow(t, 15, "Пятнадцатый, исправлен");
             t.post();
         }},
        {"delete", false,
         [](DbfTable& t) {
             ASSERT_TRUE(t.gotoBookmark(3));
             t.deleteRecord();
         }},
        {"pack", true, [](DbfTable& t) { t.pack(); }},
        // Enough rows that the batch splits leaves, kept decoded until the batch's end.
        {"batch", true,
         [](DbfTable& t) {
             t.beginAppendBatch();
             for (int i = 0; i < 300; ++i) {
                 t.append();
                 setRow(t, 100 + (i * 37) % 300, "Пакет " + std::to_string(i % 40));
                 t.post();
             }
             t.endAppendBatch();
         }},
        // The same on a shared open, under the header lock.
        {"locked batch", false,
         [](DbfTable& t) {
             t.beginLockedAppendBatch();
             for (int i = 0; i < 300; ++i) {
                 t.append();
                 setRow(t, 100 + (i * 37) % 300, "Группа " + std::to_string(i % 40));
                 t.post();
             }
             t.endAppendBatch();
         }},
        // One field of several rows at once (the deleted fourth row is left).
        {"replace all", false,
         [](DbfTable& t) { t.replaceAll(t.requireField("POL1"), "Заменено", "NPP>=20"); }, true},
    };
    return list;
}

class DbfFaultTest : public ::testing::Test {
  protected:
    // DOK with five rows (the fourth deleted) and two tags, kept as bytes to start every run
    // from.
    DbfFaultTest() {
        DbfTable::create(path(), {"NPP;N;5;0", "POL1;C;24"});
        {
            DbfTable t(path());
            t.open();
            for (int npp : {30, 10, 50, 20, 40}) {
                t.append();
                setRow(t, npp, "Строка " + std::to_string(npp));
                t.post();
            }
            t.gotoBookmark(4);
            t.deleteRecord();
            t.createTag("NPP", "NPP");
            t.createTag("POL1", "POL1");
        }
        for (const auto& e : fs::directory_iterator(dir.path())) {
            start_[e.path().filename().string()] = test::readBytes(e.path().string());
        }
        before_ = rowsNow();
    }

    std::string path() const { return (dir / "DOK.DBF").string(); }

    void restart() {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        for (const auto& [name, bytes] : start_) test::writeBytes((dir / name).string(), bytes);
    }

    Rows rowsNow() {
        DbfTable t(path());
        t.open();
        return test::allRecords(t);
    }

    // Runs the scenario on a table opened for it; false when it raised an lv::Error. Anything
    // else it raises is a fault of its own, told in `wrong`.
    static bool runs(const Scenario& s, DbfTable& t, std::string& wrong) {
        try {
            t.setExclusive(s.exclusive);
            t.open();
            s.run(t);
            return true;
        } catch (const Error&) {
            return false;
        } catch (const std::exception& e) {
            wrong = std::string("not an lv::Error: ") + e.what();
            return false;
        }
    }

    // What is wrong with the table as the next program opens it: `ways` are the rows it may
    // hold, each followed by the marker row when `marker`.
    std::vector<std::string> problems(const std::vector<Rows>& ways, bool marker) {
        std::vector<std::string> wrong;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            if (e.path().filename().string().front() == '.') {
                wrong.push_back("left behind: " + e.path().filename().string());
            }
        }
        DbfTable t(path());
        try {
            t.open();
        } catch (const std::exception& e) {
            wrong.push_back(std::string("does not open: ") + e.what());
            return wrong;
        }
        if (test::indexMarked((dir / "DOK.CDX").string())) wrong.push_back("index still marked");
        if (t.tagNames() != std::vector<std::string>{"NPP", "POL1"}) wrong.push_back("tags lost");
        Rows rows = test::allRecords(t);
        if (marker) {
            if (rows.empty() || rows.back().substr(1, 5) != "   99") {
                wrong.push_back("the row added after the fault is missing");
            } else {
                rows.pop_back();
            }
        }
        bool known = false;
        for (const Rows& w : ways) known = known || rows == w;
        if (!known) {
            std::string text = "rows neither as before nor as after:";
            for (const std::string& r : rows) text += " [" + r + "]";
            wrong.push_back(text);
        }
        for (const std::string& w : test::tagProblems(t)) wrong.push_back(w);
        return wrong;
    }

    TempDir dir;
    std::map<std::string, std::string> start_;
    Rows before_;
};

// On a local file system the index's marks and nodes, and the table's count, are stores into a
// view, which cannot fail; on a network share they are writes, each of which can. Both ways.
class DbfFaultSweep : public DbfFaultTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Views, DbfFaultSweep, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "LocalDisk" : "NetworkShare");
                         });

TEST_P(DbfFaultSweep, AnIoErrorAnywhereInAChangeRaisesAndLosesNoRow) {
    std::optional<testing::NoViews> noViews;
    if (!GetParam()) noViews.emplace();
    FaultyFileOps ops;
    const FileOpsOverride use(ops);
    int runsMade = 0;
    for (const Scenario& s : scenarios()) {
        restart();
        {
            DbfTable t(path());
            std::string wrong;
            ops.count();
            ASSERT_TRUE(runs(s, t, wrong)) << s.name << ": " << wrong;
        }
        const std::vector<FaultyFileOps::Point> points = lv::test::everyPoint(ops);
        const Rows after = rowsNow();
        ASSERT_NE(after, before_) << s.name;
        for (const FaultyFileOps::Point& p : points) {
            restart();
            std::string where = std::string(s.name) + ", " + FaultyFileOps::describe(p);
            bool marker = false;
            std::string wrong;
            {
                DbfTable t(path());
                ops.arm(p);
                const bool succeeded = runs(s, t, wrong);
                const bool fired = ops.fired();
                where += " (" + fs::path(ops.firedOn()).filename().string() + ")";
                ops.count();
                ++runsMade;
                EXPECT_TRUE(wrong.empty()) << where << ": " << wrong;
                if (!fired) {
                    ADD_FAILURE() << where << ": the call never came";
                    continue;
                }
                EXPECT_FALSE(succeeded) << where << ": the error was reported as success";
                // The same table goes on working once the disk does: after a passing error the
                // change is posted again, after a torn write or a dead disk it is given up.
                if (t.isOpen()) {
                    try {
                        if (p.fault != FaultyFileOps::Fault::Fail) t.cancel();
                        t.append();
                        setRow(t, 99, "После сбоя");
                        t.post();
                        marker = true;
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << where << ": no row added after the fault: " << e.what();
                    }
                }
            }
            std::vector<Rows> ways{before_, after};
            if (s.rowByRow) {
                for (Rows& w : cutShort(before_, after)) ways.push_back(std::move(w));
            }
            for (const std::string& w : problems(ways, marker)) {
                ADD_FAILURE() << where << ": " << w;
            }
        }
    }
    RecordProperty("runs", runsMade);
}

}  // namespace
}  // namespace lv::xbase
