#pragma once
// A workspace for the tests of the ruble documents: every table created as the start-up creates
// it, the data module bound to them, the client's requisites filled in, and helpers to write the
// rows a test needs.

#include <filesystem>
#include <string>

#include "core/documents/dataset_test_util.h"
#include "core/settings/init_paths.h"
#include "core/startup/demo_workspace.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "platform/base/prompt.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directories/account_key.h"

namespace lv::rubdocs::testing {

// The report templates the program ships, copied into a program folder (the list windows print
// from there).
inline void copyShippedReports(const std::filesystem::path& programDir) {
    namespace fs = std::filesystem;
    for (const auto& e :
         fs::directory_iterator(fs::path(lv::test::sourceDir()) / "resources/reports"))
        fs::copy_file(e.path(), programDir / e.path().filename());
}

// The client of the tests: a real settlement account at a bank whose BIC ends in 746.
inline constexpr const char* kClientAccount = "40602810700000000025";
inline constexpr const char* kClientBic = "049805746";
inline constexpr const char* kClientName =
    "Общество с ограниченной ответственностью \"Ромашка и партнёры\" (Тверь)";

struct DocWorkspace {
    DocWorkspace() {
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setText("INNPL", "7707083893");
        dm.DSprMain.setText("PLAT1", kClientName);
        dm.DSprMain.setText("NSCHPL", kClientAccount);
        dm.DSprMain.setText("MFOPL", kClientBic);
        dm.DSprMain.setText("BANKPL", "Тверской банк");
        dm.DSprMain.setText("KSRPL", "30101810800000000746");
        dm.DSprMain.setText("GORPL", "Тверь");
        dm.DSprMain.setInteger("NPP", 41);
        dm.DSprMain.post();
    }

    // Appends a row to the table, filled by `fill` while the row is being inserted.
    template <class Fill>
    static void appendRow(data::Dataset& ds, Fill&& fill) {
        data::OpenForScope open(ds);
        ds.append();
        fill(ds);
        ds.post();
    }

    void addBank(const std::string& bic, const std::string& real = {},
                 const std::string& name = "Банк получателя") {
        appendRow(dm.DBank, [&](data::Dataset& b) {
            b.setText("MFOPL", bic);
            b.setText("REAL", real);
            b.setText("BANKPL", name);
            b.setText("BANKPL1", "филиал");
            b.setText("KSRPL", "30101810400000000225");
            b.setText("GORPL", "Москва");
            b.setText("REGIONPL", "Московская обл.");
        });
    }

    const std::filesystem::path& basesDir() const { return ws.layout.basesDir; }

    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

// The demo workspace as the program's first start leaves it, made in `dir`/`folder` (the
// program's own folder beside it) with every missing table created and `dm` bound to them; false
// when it cannot be made.
inline bool openDemoWorkspace(const std::filesystem::path& dir, const char* folder, core::TDM& dm,
                              core::DirectoryLayout& layout) {
    const auto root = dir / folder;
    if (!core::makeDemoWorkspace(root, "demo").created) return false;
    std::filesystem::create_directories(dir / "prog");
    layout = core::InitPaths({dir / "prog", "LV", {root.string()}});
    if (!dm.DMCreate(layout)) return false;
    dm.AssignTablePaths(layout);
    core::createMissingTables(layout, 0);
    return true;
}

using core::testing::FailingPostDataset;

// The account with its control key for the BIC put in.
inline std::string withAccountKey(const std::string& bic, std::string account) {
    account[8] = '0';
    account[8] = CalcAccountKey(bic, account);
    return account;
}

// n copies of a character that UTF-8 writes in more than one byte.
inline std::string repeated(std::size_t n, const char* c) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += c;
    return s;
}

}  // namespace lv::rubdocs::testing
