// Every dialog of the program has the same frame: a title and at most a close button, nothing to
// minimise or maximise.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/forms/exit_dlg.h"
#include "core/forms/login_dialog.h"
#include "core/forms/main_speed_bar.h"
#include "core/forms/new_shortcut_form.h"
#include "core/forms/password_dlg.h"
#include "core/forms/proxy_form.h"
#include "core/forms/select_period_form.h"
#include "core/forms/set_date_form.h"
#include "core/forms/status_form.h"
#include "core/forms/titul_form.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_prompt.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/orders/forms/no_doc_err.h"

namespace lv::app {
namespace {

using ui::DialogFrame;

// Each dialog is built, shown and checked against the frame it should have.
TEST(DialogFrames, EveryDialogHasATitleAndNoMinimiseOrMaximise) {
    ScriptedPrompt prompt;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        DialogFrame frame;
    };
    // Each dialog is made by its own factory, so it is created fresh in the loop and destroyed at
    // the end of its iteration. Some factories capture the prompt by reference.
    const Case cases[] = {
        {"TfrmSetDate", [] { return std::make_unique<core::TfrmSetDate>(); },
         DialogFrame::TitleAndClose},
        {"TfrmSelectPeriod",
         [] { return std::make_unique<core::TfrmSelectPeriod>(*Date::fromYmd(2026, 3, 5)); },
         DialogFrame::TitleAndClose},
        {"TLoginDialog",
         [] {
             return std::make_unique<core::TLoginDialog>(core::TLoginDialog::Mode::Login, "Admin");
         },
         DialogFrame::TitleAndClose},
        {"TPasswordDlg", [&] { return std::make_unique<core::TPasswordDlg>(prompt, ""); },
         DialogFrame::TitleAndClose},
        {"TfrmCreateNewShortCut",
         [&] {
             return std::make_unique<core::TfrmCreateNewShortCut>(
                 prompt, core::ShortcutRequest{"Новый ярлык ЛВ", "/data/DATA1/"});
         },
         DialogFrame::TitleAndClose},
        {"TfrmProxy",
         [&] { return std::make_unique<core::TfrmProxy>("/nonexistent/LVMain.ini", prompt); },
         DialogFrame::TitleAndClose},
        {"TfrmInterSetup",
         [&] { return std::make_unique<core::TfrmInterSetup>("/nonexistent/LVMain.ini", prompt); },
         DialogFrame::TitleAndClose},
        {"TFindForm", [&] { return std::make_unique<rubdocs::TFindForm>(prompt); },
         DialogFrame::TitleAndClose},
        {"TNoDocErr", [] { return std::make_unique<rubdocs::TNoDocErr>(); },
         DialogFrame::TitleAndClose},
        {"QtPrompt message box",
         [] {
             // The message box is adopted by a unique_ptr so that it is destroyed like the other
             // dialogs.
             return std::unique_ptr<QDialog>(ui::makeMessageBox(
                 {PromptIcon::Warning, "Внимание", "Текст", PromptButton::Ok, PromptButton::Ok},
                 nullptr));
         },
         DialogFrame::TitleAndClose},
        // No border icons: answered by their own buttons only.
        {"TExitDlg", [] { return std::make_unique<core::TExitDlg>(); }, DialogFrame::TitleOnly},
        {"TStatusForm", [] { return std::make_unique<core::TStatusForm>(); },
         DialogFrame::TitleOnly},
        {"TfrmTitul", [] { return std::make_unique<core::TfrmTitul>(); }, DialogFrame::TitleOnly},
    };
    // Only these frame bits are compared, so other window flags may differ from dialogFlags.
    const Qt::WindowFlags frameHints = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                       Qt::WindowContextHelpButtonHint |
                                       Qt::WindowFullscreenButtonHint;
    // A dialog passes when it is a Dialog window, has CustomizeWindowHint set, and its frame bits
    // equal those that dialogFlags gives for the expected frame.
    const auto expectFrame = [&](const QWidget& w, DialogFrame frame, const char* name) {
        EXPECT_EQ(w.windowType(), Qt::Dialog) << name;
        EXPECT_TRUE(w.windowFlags() & Qt::CustomizeWindowHint) << name;
        EXPECT_EQ(w.windowFlags() & frameHints, ui::dialogFlags(frame) & frameHints) << name;
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QDialog> dialog = c.make();
        // The flags are checked on the shown dialog.
        dialog->show();
        expectFrame(*dialog, c.frame, c.name);
    }

    // The speed bar's set-up window, opened by its command.
    core::TMainSpeedBar bar;
    bool seen = false;
    // Catches the set-up window that customize opens modally; rejecting it lets customize return.
    ui::testing::onNextModal([&](QWidget* w) {
        seen = true;
        expectFrame(*w, DialogFrame::TitleAndClose, "SpeedBarSetup");
        static_cast<QDialog*>(w)->reject();
    });
    bar.customize(nullptr);
    // seen confirms that the set-up window actually opened and was checked.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace lv::app
