/*
 * Runs the 1C exchange window (TfrmEx1C) against a fixture whose environment swaps loading, export
 * writing and list opening for lambdas that record their calls. The fixture works over a temporary
 * data root whose Bases folder holds Import.ini, with a main INI that switches the balance field
 * on. The tests cover the window's opening state, the file dialogs, a load with its progress and
 * message order, the export request and its failures, the balance field's key filter and check,
 * the administrator's service view, and the saving of names on every kind of close. A fixed clock
 * makes the default period and the request's time predictable.
 */
#include "rubdocs/exchange1c/forms/ex1c_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

// One recorded call of env.load. The table is kept by address, so a test can check that the window
// passes the fixture's dok table itself.
struct LoadCall {
    fs::path file;
    std::string account;
    data::Dataset* dok = nullptr;
};

// The window over scripted loading and writing, in a data root with its Bases folder.
struct Ex1CWindow : ::testing::Test {
    TempDir tmp;
    ScriptedPrompt prompt;
    // Four distinct tables, so address comparisons can tell which one the window hands to load and
    // which ones go to export.
    xbase::DbfTable dok{{}, "DDok"}, bankdok{{}, "DBankDok"}, adok{{}, "DArxDok"},
        abdok{{}, "DArxBDok"};
    // The clock is fixed at 2026-04-17 09:30:05, which the date boxes and the request's now are
    // checked against. The three callbacks are left empty here and set in SetUp, because they
    // capture this.
    Ex1CEnvironment env{
        .prompt = prompt,
        .dok = dok,
        .tables = {abdok, bankdok, dok, adok},
        .mainIni = tmp / "LVMain.ini",
        .programDir = tmp / "program",
        .needSrokPlt = true,
        .admin = true,
        .now = [] { return DateTime(*Date::fromYmd(2026, 4, 17), 9, 30, 5); },
        .load = {},
        .exportFile = {},
        .openImportedList = {},
    };
    // What the stubs were called with, and how often the imported list was opened, for the tests
    // to inspect afterwards.
    std::vector<LoadCall> loads;
    std::vector<ex1c::ExportRequest> exports;
    int listsOpened = 0;

    // Bases must exist before settings() or the form can write Import.ini there.
    void SetUp() override {
        fs::create_directory(tmp / "Bases");
        env.load = [this](const fs::path& file, const std::string& account, data::Dataset& table,
                          const ex1c::Progress& progress) {
            loads.push_back({file, account, &table});
            // Reports 0 through 4 of 4. The halfway step (i = 2) is what the load test's "progress
            // 50" check looks for before "progress end".
            for (int i = 0; i <= 4; ++i) progress(i, 4);
            // The counts the load test expects back through LoadResultText({3, 1, 2, 1}).
            return ex1c::LoadCounts{3, 1, 2, 1};
        };
        env.exportFile = [this](const ex1c::ExportRequest& r, ex1c::ExportTables& t,
                                const ex1c::Progress&) {
            // The export must receive the fixture's own archive tables, not copies.
            EXPECT_EQ(&t.abdok, &abdok);
            EXPECT_EQ(&t.adok, &adok);
            exports.push_back(r);
            // The returned path differs from any typed name, so a test can see the window replace
            // the name box with the file actually written, and report count 7.
            return ex1c::ExportResult{tmp / "program" / "Exchange1C" / "Export.txt", 7};
        };
        env.openImportedList = [this] { ++listsOpened; };
    }
    // Writes both names to Bases/Import.ini under Exchange1C, which is where the form reads them
    // on opening and writes them on closing.
    void settings(const std::string& import, const std::string& exportName) {
        IniFile ini;
        ini.writeString("Exchange1C", "ImportFileName", import);
        ini.writeString("Exchange1C", "ExportFileName", exportName);
        ini.save(tmp / "Bases" / "Import.ini");
    }
    // Config/SaldoQuery in the main INI: 1 shows the opening-balance field, 0 hides it.
    void saldoQuery(bool on) {
        IniFile ini;
        ini.writeInteger("Config", "SaldoQuery", on ? 1 : 0);
        ini.save(env.mainIni);
    }
    // Reads from a fresh IniFile, so the check is against what reached the disk, not any cached
    // state.
    std::string savedName(const char* key) const {
        return IniFile(tmp / "Bases" / "Import.ini").readString("Exchange1C", key);
    }
};

TEST_F(Ex1CWindow, OpensWithItsControlsTheDatesOfTheClockAndTheSavedNames) {
    // The import name has blanks around it, which the box shows trimmed. Neither name is in
    // quotes.
    settings("  /data/1c/kl_to_1c.txt ", "/data/1c/to_1c.txt");
    TfrmEx1C form(env, "40702810000000000001", tmp.path());
    EXPECT_EQ(form.windowTitle().toStdString(), "Обмен данными \"1С - Ларвит\"");
    EXPECT_EQ(form.ImportGB()->title().toStdString(), "Загрузка из 1С");
    EXPECT_EQ(form.ExportGB()->title().toStdString(), "Выгрузка в 1С");
    EXPECT_TRUE(form.rbNew()->isChecked());
    EXPECT_TRUE(form.rbAll()->isHidden());
    EXPECT_EQ(form.ImportBitBtn()->toolTip().toStdString(), "Загрузить документы из 1С в Ларвит");
    EXPECT_EQ(form.ExportBitBtn()->toolTip().toStdString(), "Выгрузить документы из Ларвита в 1С");
    EXPECT_EQ(form.CancelBitBtn()->text().toStdString(), "&Закрыть");
    EXPECT_EQ(form.ImportFilenameEdt()->text().toStdString(), "/data/1c/kl_to_1c.txt");
    EXPECT_EQ(form.ExportFilenameEdt()->text().toStdString(), "/data/1c/to_1c.txt");
    // Both period dates default to the fixed clock's day.
    EXPECT_EQ(form.ExportStartDE()->date(), QDate(2026, 4, 17));
    EXPECT_EQ(form.ExportStopDE()->date(), QDate(2026, 4, 17));
    EXPECT_TRUE(form.cbCredit()->isChecked());
    EXPECT_TRUE(form.cbDebet()->isChecked());
    EXPECT_TRUE(form.SchetSantE()->isHidden());
    EXPECT_TRUE(form.PathDB()->isHidden());
    EXPECT_TRUE(form.edSaldoQuery()->isHidden()) << "SaldoQuery is 0 by default";
    EXPECT_TRUE(form.lblSaldoQuery()->isHidden());

    // Only a form built after SaldoQuery is set shows the balance field, and it starts at "0".
    saldoQuery(true);
    TfrmEx1C withBalance(env, "40702810000000000001", tmp.path());
    EXPECT_FALSE(withBalance.edSaldoQuery()->isHidden());
    EXPECT_EQ(withBalance.edSaldoQuery()->text().toStdString(), "0");
    EXPECT_EQ(withBalance.lblSaldoQuery()->text().toStdString(),
              "Входящий остаток по расчетному счету");
    withBalance.show();
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&withBalance, "ex1c_form").isEmpty());
    EXPECT_EQ(withBalance.minimumSize(), withBalance.maximumSize()) << "fixed size";
    // Closing also saves the names, through the same path the closing test checks.
    withBalance.reject();
}

// The two name buttons open the program's file dialogs in the folder of the name in the box; the
// file typed there, as the user does, goes into the box, and a cancelled dialog leaves it.
TEST_F(Ex1CWindow, TheFileDialogsPickTheFilesTypedThere) {
    const fs::path data = tmp / "data";
    fs::create_directories(data);
    writeFileAtomic(data / "old.txt", "");
    writeFileAtomic(data / "in.txt", "");
    // The import name is stored in quotes. The dialog still opens in data, so the quotes are
    // removed before the folder is taken.
    settings("\"" + (data / "old.txt").string() + "\"", (data / "out.txt").string());
    TfrmEx1C form(env, "", tmp.path());
    form.show();

    struct Pick {
        QToolButton* button;
        const char* dialog;
        const char* title;
        const char* typed;  // null: cancelled
        QLineEdit* edit;
        fs::path expected;
    };
    // The third pick cancels the export dialog after the second has set new.txt, so the expected
    // name stays data/new.txt. That shows a cancel leaves the box untouched.
    const std::vector<Pick> picks = {
        {form.ImportFilenameBtn(), "OD", "Выбрать файл для импорта", "in.txt",
         form.ImportFilenameEdt(), data / "in.txt"},
        {form.ExportFilenameBtn(), "SD", "Выбрать файл для экспорта", "new.txt",
         form.ExportFilenameEdt(), data / "new.txt"},
        {form.ExportFilenameBtn(), "SD", "Выбрать файл для экспорта", nullptr,
         form.ExportFilenameEdt(), data / "new.txt"},
    };
    for (const Pick& p : picks) {
        bool seen = false;
        // "OD" and "SD" are the keys by which the helper catches the dialog each button must open.
        lv::ui::testing::onNextFileDialog(p.dialog, [&](QFileDialog* dialog) {
            ASSERT_NE(dialog, nullptr) << p.dialog;
            seen = true;
            EXPECT_EQ(dialog->windowTitle().toStdString(), p.title);
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{"Текстовые файлы (*.txt)", "Все файлы (*)"}));
            // The dialog opens in the folder of the name currently in the box. For the third pick
            // that is still data, because new.txt lies there.
            EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), data);
            if (p.typed == nullptr) {
                dialog->reject();
            } else {
                lv::ui::testing::typeFileName(dialog, QString::fromUtf8(p.typed));
            }
        });
        p.button->click();
        // Without this flag, a dialog that never opened would skip every expectation inside the
        // callback and the loop would pass silently.
        EXPECT_TRUE(seen) << p.dialog;
        EXPECT_EQ(fs::path(p.edit->text().toStdString()), p.expected) << p.dialog;
    }
    form.reject();
}

// A load reports its counters, ends the window, and the list opens once the window is gone.
TEST_F(Ex1CWindow, ALoadReportsItsCountersClosesTheWindowAndOpensTheList) {
    // A quoted name with blanks inside. Load must receive it unquoted, with the inner blanks kept.
    settings("\"/data/1c/kl to 1c.txt\"", "");
    bool windowGoneWhenListOpened = false;
    // Records whether a modal window still exists when the list is opened, to prove the list comes
    // only after the window is gone.
    env.openImportedList = [&] {
        ++listsOpened;
        windowGoneWhenListOpened = QApplication::activeModalWidget() == nullptr;
    };
    int result = -1;
    // Runs once ShowExchange1C's modal window appears, and starts the load from inside it.
    onNextModal([&](QWidget* w) { qobject_cast<TfrmEx1C*>(w)->ImportBitBtn()->click(); });
    result = ShowExchange1C(env, "40702810000000000001", tmp.path());

    // A finished load ends the window by rejecting it, not by accepting it.
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].file, fs::path("/data/1c/kl to 1c.txt"));  // the quotes removed
    EXPECT_EQ(loads[0].account, "40702810000000000001");
    EXPECT_EQ(loads[0].dok, &dok);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Результаты загрузки в Ларвит");
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Information);
    EXPECT_EQ(prompt.messages()[0].text, ex1c::LoadResultText({3, 1, 2, 1}));
    EXPECT_EQ(listsOpened, 1);
    EXPECT_TRUE(windowGoneWhenListOpened);
    // The progress came and went before the result was shown.
    const auto& ev = prompt.events();
    // Index of the first event starting with the prefix, or ev.size() when there is none, so a
    // missing event fails the ordering checks.
    const auto at = [&ev](std::string_view prefix) {
        return std::find_if(ev.begin(), ev.end(),
                            [prefix](const std::string& e) { return e.starts_with(prefix); }) -
               ev.begin();
    };
    // The progress must start before anything else the prompt records.
    EXPECT_EQ(at("progress begin"), 0);
    EXPECT_LT(at("progress 50"), at("progress end"));
    EXPECT_LT(at("progress end"), at("message Information"));
    // The cleaned name is the one kept.
    EXPECT_EQ(savedName("ImportFileName"), "/data/1c/kl to 1c.txt");
    EXPECT_EQ(prompt.problems(), "");
}

// The form is built directly rather than run modally, so the request for the list is checked
// through listRequested(), not through the list stub.
TEST_F(Ex1CWindow, AFailedLoadShowsItsErrorAndStillOpensTheList) {
    env.load = [](const fs::path& file, const std::string&, data::Dataset&,
                  const ex1c::Progress&) -> ex1c::LoadCounts {
        // The load's error text is shown exactly as thrown, under the caption Ошибка.
        throw Error("Нет доступа к файлу " + file.string());
    };
    settings("/data/none.txt", "");
    TfrmEx1C form(env, "", tmp.path());
    form.ImportBitBtn()->click();
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompt.messages()[0].text, "Нет доступа к файлу /data/none.txt");
    EXPECT_TRUE(form.listRequested());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(prompt.problems(), "");
}

// Writing takes the period, the boxes, the filter and the data root of the window, shows the
// file written and its count, and leaves the window open for the next one.
TEST_F(Ex1CWindow, AnExportTakesTheWindowsChoicesAndLeavesItOpen) {
    // The export name is quoted. The request carries it verbatim (see 243), and the export logic
    // does the cleaning.
    settings("", "\"out.txt\"");
    // The trailing blank in the account reaches the request unchanged.
    TfrmEx1C form(env, "40702810000000000001 ", tmp.path());
    form.show();
    // Only the start date moves to 1 January and only credit is unticked. The end date stays on
    // the clock's day, and debit stays on.
    form.ExportStartDE()->setDate(QDate(2026, 1, 1));
    form.cbCredit()->setChecked(false);
    form.ExportBitBtn()->click();

    ASSERT_EQ(exports.size(), 1u);
    const ex1c::ExportRequest& r = exports[0];
    EXPECT_EQ(r.file, fs::path("\"out.txt\""));  // the logic cleans and places it
    EXPECT_EQ(r.programDir, tmp / "program");
    EXPECT_EQ(r.dataRoot, tmp.path());
    EXPECT_EQ(r.account, "40702810000000000001 ");
    EXPECT_EQ(r.start, *Date::fromYmd(2026, 1, 1));
    EXPECT_EQ(r.end, *Date::fromYmd(2026, 4, 17));
    EXPECT_FALSE(r.credit);
    EXPECT_TRUE(r.debit);
    EXPECT_EQ(r.openingBalance, "0.00");  // the balance field is not shown
    EXPECT_EQ(r.senderTitle, "Ларвит. Сантрекс. Велигорск");
    EXPECT_TRUE(r.needSrokPlt);
    EXPECT_EQ(r.now, DateTime(*Date::fromYmd(2026, 4, 17), 9, 30, 5));

    EXPECT_TRUE(form.isVisible());
    // After a successful export the name box shows the path the export returned, not the typed
    // name.
    EXPECT_EQ(form.ExportFilenameEdt()->text().toStdString(),
              (tmp / "program" / "Exchange1C" / "Export.txt").string());
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Результаты выгрузки из Ларвита");
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Information);
    EXPECT_EQ(prompt.messages()[0].text, ex1c::ExportResultText(7));

    // The second export throws. The window prefixes its text with "Ошибка выгрузки данных: " and
    // stays open.
    env.exportFile = [](const ex1c::ExportRequest&, ex1c::ExportTables&,
                        const ex1c::Progress&) -> ex1c::ExportResult {
        throw Error("Не могу выгрузить DOK.DBF");
    };
    form.ExportBitBtn()->click();
    ASSERT_EQ(prompt.messages().size(), 2u);
    EXPECT_EQ(prompt.messages()[1].caption, "Ошибка");
    EXPECT_EQ(prompt.messages()[1].icon, PromptIcon::Error);
    EXPECT_EQ(prompt.messages()[1].text, "Ошибка выгрузки данных: Не могу выгрузить DOK.DBF");
    EXPECT_TRUE(form.isVisible());
    // A failed export does not request the list.
    EXPECT_FALSE(form.listRequested());
    form.reject();
    // Closing after exports opens no list; of the actions tested, only a load leads to it.
    EXPECT_EQ(listsOpened, 0);
    // The name saved on close is the path from the successful export.
    EXPECT_EQ(savedName("ExportFileName"),
              (tmp / "program" / "Exchange1C" / "Export.txt").string());
    EXPECT_EQ(prompt.problems(), "");
}

// The balance field takes only the characters of an amount, shows what it accepted in its
// shortest form, and keeps the focus with an error for anything else.
TEST_F(Ex1CWindow, TheBalanceFieldFiltersKeysAndChecksTheAmountOnLeaving) {
    saldoQuery(true);
    TfrmEx1C form(env, "", tmp.path());
    form.show();
    QApplication::setActiveWindow(&form);
    QLineEdit* saldo = form.edSaldoQuery();
    saldo->setText(QStringLiteral("750"));
    saldo->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(saldo->selectedText().toStdString(), "7") << "the first character on entry";

    saldo->clear();
    // Only digits and the comma pass the key filter: "-1a 5+0,5е0" keeps 1, 5, 0, the comma, 5 and
    // 0, which gives "150,50". The minus, letters, blank and plus are dropped.
    lv::ui::testing::typeText(saldo, QStringLiteral("-1a 5+0,5е0"));
    EXPECT_EQ(saldo->text().toStdString(), "150,50");
    QTest::keyClick(saldo, Qt::Key_Backspace);
    EXPECT_EQ(saldo->text().toStdString(), "150,5");

    form.ExportFilenameEdt()->setFocus(Qt::TabFocusReason);
    // Leaving the field rewrites the accepted amount with a point and without the trailing zero:
    // "150,5" becomes "150.5".
    EXPECT_EQ(saldo->text().toStdString(), "150.5");
    EXPECT_TRUE(prompt.messages().empty());

    form.ExportBitBtn()->click();
    ASSERT_EQ(exports.size(), 1u);
    // The export takes the field's normalised text.
    EXPECT_EQ(exports[0].openingBalance, "150.5");

    // Pasted text is not filtered by the keys, so leaving checks it.
    saldo->setFocus(Qt::TabFocusReason);
    // setText bypasses the key filter, so only the check on leaving can refuse "1.2.3".
    saldo->setText(QStringLiteral("1.2.3"));
    form.ExportFilenameEdt()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(prompt.messages().size(), 2u);  // the export's count, then the refusal
    EXPECT_EQ(prompt.messages()[1].caption, "Ошибка");
    EXPECT_EQ(prompt.messages()[1].text, "Недопустимый входящий остаток по расчетному счету!");
    EXPECT_EQ(prompt.messages()[1].buttons, PromptButtons(PromptButton::Ok));
    // After the refusal, the field keeps the focus and the bad text.
    EXPECT_TRUE(saldo->hasFocus());
    EXPECT_EQ(saldo->text().toStdString(), "1.2.3");

    // An export with a refused balance writes nothing.
    form.ExportBitBtn()->click();
    EXPECT_EQ(exports.size(), 1u);
    EXPECT_EQ(prompt.messages().back().text, "Недопустимый входящий остаток по расчетному счету!");
    // The text is set without leaving the field, so the export's own check handles it, and 0.005
    // reaches the request rounded to two places: "0.01".
    saldo->setText(QStringLiteral("0.005"));
    form.ExportBitBtn()->click();
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(exports[1].openingBalance, "0.01");
    form.reject();
    EXPECT_EQ(prompt.problems(), "");
}

// Ctrl+Alt+F1, and Ctrl+Shift+F1 (which X and Wayland leave to the window), open the account
// filter and the data root to the administrator, whose hint names the keys; what he types there
// is what the window loads with and where it keeps its names.
TEST_F(Ex1CWindow, TheServiceViewIsTheAdministratorsOnly) {
    // Each of the two accepted chords is tried by a plain user and by the administrator.
    for (const auto mods :
         {Qt::ControlModifier | Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier}) {
        for (const bool admin : {false, true}) {
            SCOPED_TRACE(admin);
            env.admin = admin;
            TfrmEx1C form(env, "40702810000000000001", tmp.path());
            form.show();
            QApplication::setActiveWindow(&form);
            // Only the administrator's window tooltip names the key.
            EXPECT_EQ(form.toolTip().contains(QStringLiteral("Ctrl+Shift+F1")), admin);
            form.ImportFilenameEdt()->setFocus();
            QTest::keyClick(form.ImportFilenameEdt(), Qt::Key_F1, mods);
            EXPECT_EQ(form.SchetSantE()->isVisible(), admin);
            EXPECT_EQ(form.PathDB()->isVisible(), admin);
            if (admin) lv::ui::testing::saveScreenshot(&form, "ex1c_form_service");
            // The hidden fields already hold the account and the data root, whether or not they
            // are shown.
            EXPECT_EQ(form.SchetSantE()->text().toStdString(), "40702810000000000001");
            EXPECT_EQ(form.PathDB()->text().toStdString(), tmp.path().string());
            form.reject();
        }
    }
    // Shift+F1 alone, or with Alt, is not the key.
    env.admin = true;
    {
        TfrmEx1C form(env, "40702810000000000001", tmp.path());
        form.show();
        QApplication::setActiveWindow(&form);
        form.ImportFilenameEdt()->setFocus();
        // Neither Shift+F1 nor Ctrl+Alt+Shift+F1 opens the view, even for the administrator.
        QTest::keyClick(form.ImportFilenameEdt(), Qt::Key_F1, Qt::ShiftModifier);
        QTest::keyClick(form.ImportFilenameEdt(), Qt::Key_F1,
                        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_FALSE(form.SchetSantE()->isVisible());
        form.reject();
    }

    // A second data root with its own Bases folder, to see where the names go.
    fs::create_directories(tmp / "other" / "Bases");
    TfrmEx1C form(env, "40702810000000000001", tmp.path());
    form.show();
    // Opens the view directly, without the key chord.
    form.showServiceView();
    form.SchetSantE()->setText(QString());
    form.PathDB()->setText(QString::fromStdString((tmp / "other").string()));
    form.ImportFilenameEdt()->setText(QStringLiteral("/data/in.txt"));
    form.ImportBitBtn()->click();
    ASSERT_FALSE(loads.empty());
    // The cleared account field is what the load receives.
    EXPECT_EQ(loads.back().account, "");
    // The names are saved under the root typed into PathDB, not under the root the form was opened
    // with.
    EXPECT_EQ(
        IniFile(tmp / "other" / "Bases" / "Import.ini").readString("Exchange1C", "ImportFileName"),
        "/data/in.txt");
}

// Every way of closing keeps the names, trimmed; a settings file that cannot be written says so.
TEST_F(Ex1CWindow, ClosingInAnyWayKeepsTheNames) {
    using Close = std::function<void(TfrmEx1C&)>;
    // Three ways to close: the Close button, Escape, and closing the window itself.
    const std::pair<const char*, Close> ways[] = {
        {"button", [](TfrmEx1C& f) { f.CancelBitBtn()->click(); }},
        {"escape", [](TfrmEx1C& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"frame", [](TfrmEx1C& f) { f.close(); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        // Resets the names each round, so a value saved in an earlier round cannot satisfy the
        // checks.
        settings("", "");
        TfrmEx1C form(env, "", tmp.path());
        form.show();
        // Blanks around both names are trimmed before saving.
        form.ImportFilenameEdt()->setText(QStringLiteral("  /data/in.txt "));
        form.ExportFilenameEdt()->setText(QString::fromStdString(std::string(way) + ".txt "));
        close(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(savedName("ImportFileName"), "/data/in.txt");
        EXPECT_EQ(savedName("ExportFileName"), std::string(way) + ".txt");
    }
    EXPECT_TRUE(prompt.messages().empty());

    // This root has no Bases folder, so writing Import.ini on reject fails and the form reports it
    // with an error message.
    TfrmEx1C form(env, "", tmp / "nowhere");
    form.reject();
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompt.messages()[0].text, "Нет доступа к конфигурационному файлу.");
    EXPECT_EQ(prompt.problems(), "");
}

}  // namespace
}  // namespace lv::rubdocs
