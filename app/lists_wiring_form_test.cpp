// The main window's list commands as the program wires them: each opens its list, and each
// archive asks its period first (a cancelled period opens nothing).
#include "app/lists_wiring.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "core/forms/arx_date_select_form.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/lists/forms/plateg_form.h"

namespace lv::app {
namespace {

using lv::ui::testing::onNextModal;

struct ListsForm {
    ListsForm() {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireLists(*form, dm, prompt);
        core::RunState state;
        state.WorkDate = *Date::fromYmd(2026, 3, 5);
        state.FilesToSend.emplace();
        form->setRunState(state);
    }
    // Runs the command and returns the caption of the list it showed ("" when none).
    QString listOf(const std::string& item, bool periodOk = true) {
        QString caption;
        auto closeList = [&caption](QWidget* w) {
            if (auto* list = qobject_cast<rubdocs::TfrmPlateg*>(w)) {
                caption = list->windowTitle();
                list->reject();
            } else {
                static_cast<QDialog*>(w)->reject();
            }
        };
        if (item == "ArxivMItem" || item == "ArxivBankMItem") {
            onNextModal([&, closeList, periodOk](QWidget* w) {
                auto* period = qobject_cast<core::TArxDateSelectForm*>(w);
                ASSERT_NE(period, nullptr);
                if (!periodOk) {
                    QTest::mouseClick(period->BitBtn2(), Qt::LeftButton);
                    return;
                }
                onNextModal(closeList);
                QTest::mouseClick(period->BitBtn1(), Qt::LeftButton);
            });
        } else {
            onNextModal(closeList);
        }
        form->runCommand(item);
        return caption;
    }
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
};

TEST(ListsWiring, EachCommandOpensItsListAndTheArchivesAskTheirPeriodFirst) {
    ListsForm f;
    EXPECT_EQ(f.listOf("PlatToBankMItem"), "Документы в банк");
    EXPECT_EQ(f.listOf("PlatToBankSItem"), "Документы в банк");
    EXPECT_EQ(f.listOf("PlatFromBankMItem"), "Документы из банка");
    EXPECT_EQ(f.listOf("ArxivMItem"), "Архив документов ( 0 шт.)");
    EXPECT_EQ(f.listOf("ArxivBankMItem"), "Архив документов из банка");
    EXPECT_EQ(f.listOf("ArxivMItem", false), "");
    EXPECT_EQ(f.prompt.problems(), "");
    // The tables are closed again when the lists go.
    EXPECT_FALSE(f.dm.DDok.isOpen());
    EXPECT_FALSE(f.dm.DArxDok.isOpen());
}

}  // namespace
}  // namespace lv::app
