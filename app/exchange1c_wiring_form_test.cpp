// The 1C exchange as the program wires it: the menu item and its speed item open the window for
// the client's account and the data root, and a load ends in the list of documents to the bank
// with its check of imported documents.
#include "app/exchange1c_wiring.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/exchange1c/forms/ex1c_form.h"
#include "rubdocs/lists/forms/plateg_form.h"

namespace lv::app {
namespace {

using lv::ui::testing::onNextModal;

struct Exchange1CForm {
    Exchange1CForm() {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        struct Admin : core::LoginWindow {
            std::optional<core::LoginCredentials> askLogin(const std::string&) override {
                return core::LoginCredentials{"Admin", "secret"};
            }
        } login;
        EXPECT_TRUE(dm.Login(login));
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireExchange1C(*form, dm, prompt);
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

TEST(Exchange1CWiring, BothItemsOpenTheWindowForTheClientsAccountAndTheDataRoot) {
    Exchange1CForm f;
    for (const char* item : {"Item1c", "It1C"}) {
        SCOPED_TRACE(item);
        std::string account, root;
        onNextModal([&](QWidget* w) {
            auto* window = qobject_cast<rubdocs::TfrmEx1C*>(w);
            ASSERT_NE(window, nullptr);
            account = window->SchetSantE()->text().toStdString();
            root = window->PathDB()->text().toStdString();
            window->reject();
        });
        f.form->runCommand(item);
        EXPECT_EQ(account, "40702810000000000001");
        EXPECT_EQ(root, f.ws.layout.dataRoot.string());
    }
    EXPECT_EQ(f.prompt.problems(), "");
}

// Whatever the load came to (here a file that is not there), the list of documents to the bank
// opens, and its check has judged the imported row before it is shown.
TEST(Exchange1CWiring, ALoadEndsInTheCheckedListOfDocumentsToTheBank) {
    Exchange1CForm f;
    core::testing::addDoc(f.dm.DDok, 1, "0");
    QString listCaption;
    std::string stateShown;
    onNextModal([&](QWidget* w) {
        auto* window = qobject_cast<rubdocs::TfrmEx1C*>(w);
        ASSERT_NE(window, nullptr);
        window->ImportFilenameEdt()->setText(
            QString::fromStdString((f.ws.tmp / "absent.txt").string()));
        window->ImportBitBtn()->click();
        onNextModal([&](QWidget* list) {
            listCaption = list->windowTitle();
            f.dm.DDok.first();
            stateShown = f.dm.DDok.text("SOOB1");
            static_cast<QDialog*>(list)->reject();
        });
    });
    f.form->runCommand("Item1c");
    EXPECT_EQ(listCaption.toStdString(), "Документы в банк");
    // Checked before the list showed: ready ("1") or bad ("6"), no longer imported ("0").
    EXPECT_TRUE(stateShown == "1" || stateShown == "6") << stateShown;
    ASSERT_FALSE(f.prompt.messages().empty());
    EXPECT_EQ(f.prompt.messages().front().caption, "Ошибка");
    EXPECT_FALSE(f.dm.DDok.isOpen());
}

}  // namespace
}  // namespace lv::app
