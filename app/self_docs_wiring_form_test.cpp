// The own-documents command as the program wires it: the book's list with the budget directories
// open while it is shown, and without an editor given, a list that says so rather than doing
// nothing.
#include "app/self_docs_wiring.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/selfdocs/forms/self_doc_form.h"

namespace lv::app {
namespace {

using lv::ui::testing::onNextModal;

// Each test gets a fresh workspace with its tables created, and a start form wired with the given
// editor maker. An empty maker makes the wiring use the book's own editor. The run state has a
// work date and an empty files-to-send list.
struct SelfDocsForm {
    explicit SelfDocsForm(rubdocs::SelfDocEditorMaker maker = {}) {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireSelfDocs(*form, dm, prompt, std::move(maker));
        core::RunState state;
        state.WorkDate = *Date::fromYmd(2026, 3, 5);
        state.FilesToSend.emplace();
        form->setRunState(state);
    }
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
};

TEST(SelfDocsWiring, TheBookOpensWithTheBudgetDirectoriesAndItsOwnEditor) {
    SelfDocsForm f;
    ASSERT_TRUE(f.form->commandBuilt("SelfDocsMItem"));
    QString caption, editorCaption;
    std::vector<bool> openWhileShown;
    onNextModal([&](QWidget* w) {
        auto* list = qobject_cast<rubdocs::TfrmSPlateg*>(w);
        ASSERT_NE(list, nullptr);
        caption = list->windowTitle();
        // These six tables are checked while the list is modal. After runCommand returns, the same
        // tables must be closed again, which shows they are open only for the showing.
        for (const xbase::DbfTable* t : {&f.dm.DSprKlass, &f.dm.DSprOsnov, &f.dm.DSprTip,
                                         &f.dm.DSprStat, &f.dm.DSDok, &f.dm.dSprKlid})
            openWhileShown.push_back(t->isOpen());
        // The search dialog is new and has no earlier choice, so find-again starts disabled.
        EXPECT_FALSE(list->button("btFindAgain")->isEnabled());
        onNextModal([&](QWidget* e) {
            EXPECT_NE(qobject_cast<rubdocs::TFrmSPlt*>(e), nullptr);
            editorCaption = e->windowTitle();
            qobject_cast<QDialog*>(e)->reject();
        });
        // Insert opens the book's editor as a nested modal. Rejecting that editor leaves the table
        // without a new record.
        QTest::keyClick(list->grdPlateg(), Qt::Key_Insert);
        EXPECT_EQ(list->table().recordCount(), 0);
        list->reject();
    });
    f.form->runCommand("SelfDocsMItem");
    EXPECT_EQ(caption, "Документы в банк (в произвольной форме)");
    EXPECT_EQ(editorCaption, rubdocs::kSelfNewCaption);
    EXPECT_EQ(openWhileShown, std::vector<bool>(6, true));
    for (const xbase::DbfTable* t : {&f.dm.DSprKlass, &f.dm.DSprOsnov, &f.dm.DSprTip,
                                     &f.dm.DSprStat, &f.dm.DSDok, &f.dm.dSprKlid})
        EXPECT_FALSE(t->isOpen()) << t->name();
    EXPECT_EQ(f.prompt.problems(), "");
}

// An editor given by the wiring serves the list and lives exactly as long as it is shown.
TEST(SelfDocsWiring, TheEditorMadeForTheListServesIt) {
    // The QPointer becomes null when the made dialog is destroyed, so the later check proves the
    // editor lives no longer than the list's showing.
    QPointer<QDialog> made;
    SelfDocsForm f([&made](rubdocs::TfrmSPlateg& list) {
        auto editor = std::make_unique<QDialog>();
        made = editor.get();
        // Through these hooks, Insert fills NPP with 5 and exec posts the row, so exactly one
        // record results.
        list.editor.fillForNew = [](data::Dataset& book) { book.setInteger("NPP", 5); };
        list.editor.fillFromRow = [](data::Dataset&) {};
        list.editor.exec = [&list] {
            list.table().post();
            return int(QDialog::Accepted);
        };
        return editor;
    });
    onNextModal([&](QWidget* w) {
        auto* list = qobject_cast<rubdocs::TfrmSPlateg*>(w);
        ASSERT_NE(list, nullptr);
        // The maker has already run before the list appears, so the editor exists while the list
        // is shown.
        EXPECT_FALSE(made.isNull());
        QTest::keyClick(list->grdPlateg(), Qt::Key_Insert);
        EXPECT_EQ(list->table().recordCount(), 1);
        list->reject();
    });
    f.form->runCommand("SelfDocsMItem");
    EXPECT_TRUE(made.isNull());
    EXPECT_EQ(f.prompt.problems(), "");
}

}  // namespace
}  // namespace lv::app
