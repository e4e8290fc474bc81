// The directory windows offscreen: each in directory and picker mode, the double click of each
// mode, the bank states at the picker, the edit forms' checks and their table errors.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "core/documents/dataset_test_util.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/ini.h"
#include "platform/base/testing/build_paths.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/bank_directory_form.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/directory_print.h"
#include "rubdocs/directories/forms/partner_directory_form.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;

// The BIC shared by the first bank, both seeded partners and every typed account; keyedAccount
// computes account keys against it.
constexpr const char* kDirectoriesBic = "044525225";

// Returns the account with the key that testing::withAccountKey places for kDirectoriesBic.
std::string keyedAccount(const std::string& account) {
    return testing::withAccountKey(kDirectoriesBic, account);
}

// One prompt event per line, used as the failure text of the message-count assertions.
std::string testing_events(const ScriptedPrompt& p) {
    std::string s;
    for (const std::string& e : p.events()) s += e + '\n';
    return s;
}

// Sets the grid's current index to the row and runs pending events with qWait(0). It then emits
// doubleClicked directly instead of simulating mouse events.
void doubleClickRow(DirectoryForm& form, int row) {
    lv::ui::DatasetGrid* grid = form.grid();
    const QModelIndex at = grid->model()->index(row, 0);
    grid->setCurrentIndex(at);
    QTest::qWait(0);
    emit grid->doubleClicked(at);
}

// Each test starts with index tags built for all seven tables, three banks and two partners at the
// first bank. Any problem the scripted prompt recorded fails the test at TearDown.
class Directories : public ::testing::Test {
  protected:
    // The reports folder is where print looks for templates; a folder without them makes print
    // report the template as not found.
    DirectoryPrinting printing(const std::filesystem::path& reports) {
        return {w.ws.layout.mainIni, reports, &w.dm.reportFunctions()};
    }

    void SetUp() override {
        for (xbase::DbfTable* t : {&w.dm.dSprKlid, &w.dm.DBank, &w.dm.DSprNazPlt, &w.dm.DSprKlass,
                                   &w.dm.DSprStat, &w.dm.DSprTip, &w.dm.DSprOsnov})
            core::CreateIndexTags(*t, true);
        // The second argument is the bank's state: blank for the plain bank, ОТЗВ for the revoked
        // one and ИНФО for the one that warns. The picker test depends on these states.
        w.addBank(kDirectoriesBic, "", "ПАО Сбербанк");
        w.addBank("044525999", "ОТЗВ", "Отозванный банк");
        w.addBank("044525998", "ИНФО", "Банк с предупреждением");
        // The two partners differ only in name and account; INN, BIC, KPP and OKATO are the same.
        for (const auto& [name, account] : {std::pair<const char*, std::string>{
                                                "ООО Альфа", keyedAccount("40702810000000012345")},
                                            {"ЗАО Бета", keyedAccount("40702810000000067890")}}) {
            testing::DocWorkspace::appendRow(w.dm.dSprKlid, [&](data::Dataset& d) {
                d.setText("NAMEPL", name);
                d.setText("INNPL", "7830002293");
                d.setText("NSCHPL", account);
                d.setText("MFOPL", kDirectoriesBic);
                d.setText("KPPPL", "773601001");
                d.setText("OKATO", "45286560000");
            });
        }
    }
    void TearDown() override { EXPECT_TRUE(w.prompt.problems().empty()) << w.prompt.problems(); }
    testing::DocWorkspace w;
};

// Directory mode: the OK panel is hidden and a double click opens the edit form on that row.
// Cancelling leaves the dataset out of edit state.
TEST_F(Directories, PartnersAsDirectoryEditOnDoubleClick) {
    TSprClt form(w.dm.dSprKlid, w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                 printing(w.ws.layout.mainIni.parent_path() / "no reports"));
    form.show();
    EXPECT_EQ(form.windowTitle(), "Справочник деловых партнеров");
    EXPECT_FALSE(form.bottomPanel()->isVisible());
    EXPECT_EQ(form.grid()->model()->rowCount(), 2);
    EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("partner_directory")).isEmpty());
    QString caption;
    // The hook runs before the edit form is shown. onNextModal arms the Cancel click for the
    // moment the form's modal loop starts.
    form.beforeEditForm = [&](TSprCltRed& red) {
        caption = red.windowTitle();
        EXPECT_EQ(red.Edit1()->text(), "ЗАО Бета");
        onNextModal([&](QWidget* shown) {
            saveScreenshot(shown, QStringLiteral("partner_edit"));
            QTest::mouseClick(red.btCancel(), Qt::LeftButton);
        });
    };
    // In account (NSCHPL) order, ...12345 (Альфа) sorts before ...67890 (Бета), so row 1 is ЗАО
    // Бета.
    doubleClickRow(form, 1);
    EXPECT_EQ(caption, "Информация о партнере (редактирование)");
    EXPECT_FALSE(w.dm.dSprKlid.isEditing());
    // The print asks for the whole directory (KliDAll missing); without its template it says so
    // and leaves the window as it was.
    const DirectoryPrintRequest all =
        directoryPrintRequest(DirectoryReport::Partners, w.dm.dSprKlid, w.ws.layout.mainIni);
    EXPECT_TRUE(all.wholeTable);
    EXPECT_EQ(all.templateName, "Справочник партнеров.frf");
    // Stands on Бета so the test can check that the failed print leaves both the row and the
    // NSCHPL order as they were.
    w.dm.dSprKlid.last();
    QTest::mouseClick(form.button(QStringLiteral("btPrint")), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 1u) << testing_events(w.prompt);
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ошибка");
    EXPECT_EQ(w.prompt.messages()[0].text, "Не найден отчет Справочник партнеров.frf");
    EXPECT_EQ(w.dm.dSprKlid.text("NAMEPL"), "ЗАО Бета");
    EXPECT_EQ(w.dm.dSprKlid.indexName(), "NSCHPL");
}

// With editing disabled, a picker's double click accepts the dialog.
TEST_F(Directories, PartnerPickerPicksOnDoubleClickOnlyWithEditingOff) {
    {
        TSprClt form(w.dm.dSprKlid, w.dm.DBank, DirectoryMode::Picker, w.prompt, nullptr, {});
        // Disabling btEdit is what makes the double click pick instead of edit.
        form.button(QStringLiteral("btEdit"))->setEnabled(false);
        form.show();
        EXPECT_TRUE(form.bottomPanel()->isVisible());
        doubleClickRow(form, 0);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The editor's picker offers editing, so its double click edits; OK picks.
    std::optional<PartnerPick> picked;
    onNextModal([&](QWidget* shown) {
        auto* form = static_cast<TSprClt*>(shown);
        EXPECT_FALSE(form->button(QStringLiteral("btDel"))->isEnabled());
        EXPECT_FALSE(form->button(QStringLiteral("btPrint"))->isEnabled());
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
    });
    // The account argument chooses the starting row, so OK alone picks ЗАО Бета.
    picked = pickPartner(nullptr, w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr,
                         keyedAccount("40702810000000067890"));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "ЗАО Бета");
    EXPECT_EQ(picked->okato, "45286560000");
    EXPECT_FALSE(w.dm.dSprKlid.isOpen()) << "the picker closes what it opened";
}

TEST_F(Directories, PartnerPickerOnAnEmptyDirectoryIsRefused) {
    {
        // Empties the partner table inside its own open scope, leaving it closed for pickPartner.
        data::OpenForScope open(w.dm.dSprKlid);
        while (!w.dm.dSprKlid.isEmpty()) w.dm.dSprKlid.deleteRecord();
    }
    EXPECT_FALSE(pickPartner(nullptr, w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr, {}));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Не заполнен справочник партнеров.");
}

// The edit form: its checks keep it open; a table error is shown, not swallowed, and nothing of
// the partner is written; the name is limited to what NAMEPL holds.
TEST_F(Directories, PartnerEditFormChecksAndTableErrors) {
    data::OpenForScope open(w.dm.dSprKlid);
    // Wraps the table so that one post can be made to fail on demand.
    core::testing::FailingPostDataset partners(w.dm.dSprKlid);
    partners.append();
    TSprCltRed red(partners, w.dm.DBank, w.prompt, nullptr);
    red.fill(false);
    red.show();
    EXPECT_EQ(red.windowTitle(), "Информация о партнере (добавление)");
    // 170 characters are typed and the field keeps 159, the width NAMEPL holds.
    lv::ui::testing::typeText(red.Edit1(), QString(170, QChar(u'Ж')));
    EXPECT_EQ(red.Edit1()->text().size(), 159);
    red.DBEdit3()->setText(QStringLiteral("7830002293"));
    // An account beginning with 8 is refused by the plan-of-accounts check before anything is
    // posted.
    red.DBEdit4()->setText(QString::fromStdString(keyedAccount("80702810000000012345")));
    red.DBEdit5()->setText(QString::fromLatin1(kDirectoriesBic));
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Счет должен соответствовать главе 1 Плана счетов!");
    EXPECT_TRUE(red.isVisible());

    red.DBEdit4()->setText(QString::fromStdString(keyedAccount("40702810000000055555")));
    // The next post fails before writing: the error is shown, the form stays open and the table
    // still has 2 rows.
    partners.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[1].text, "Запись не удалась");
    EXPECT_TRUE(red.isVisible());
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 2);

    // No failure is armed now, so the same values are written: 3 rows and a 159-character name.
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    EXPECT_EQ(red.result(), QDialog::Accepted);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 3);
    EXPECT_EQ(charCount(w.dm.dSprKlid.text("NAMEPL")), 159u);
}

// The directories are DOS tables: a name with characters they cannot hold ("密码") is refused on
// leaving its field and at the save, in the partner's form and in a code directory's, and
// nothing is written.
TEST_F(Directories, NamesTheTableCannotHoldAreRefusedAtTheFieldAndTheSave) {
    // The refusal lists each character the table cannot hold, separated by blanks.
    const std::string refusal =
        "В тексте есть символы, которые нельзя сохранить (замените их): 密 码";
    // Waits 20 ms for the queued check, then expects exactly one new message with this caption and
    // text, and focus returned to the field.
    auto refusedOnce = [&](std::size_t before, QWidget* field) {
        QTest::qWait(20);
        ASSERT_EQ(w.prompt.messages().size(), before + 1);
        EXPECT_EQ(w.prompt.messages().back().caption, "Недопустимые символы");
        EXPECT_EQ(w.prompt.messages().back().text, refusal);
        EXPECT_EQ(QApplication::focusWidget(), field);
    };
    {
        data::OpenForScope open(w.dm.dSprKlid);
        w.dm.dSprKlid.append();
        TSprCltRed red(w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr);
        red.fill(false);
        red.show();
        QApplication::setActiveWindow(&red);
        red.Edit1()->setFocus();
        lv::ui::testing::typeText(red.Edit1(), QStringLiteral("ООО 密码"));
        // Return leaves the field, which triggers the field-level refusal. The typed text is kept
        // for the user to correct.
        QTest::keyClick(red.Edit1(), Qt::Key_Return);
        refusedOnce(0, red.Edit1());
        EXPECT_EQ(red.Edit1()->text(), "ООО 密码");
        red.DBEdit3()->setText(QStringLiteral("7830002293"));
        red.DBEdit4()->setText(QString::fromStdString(keyedAccount("40702810000000055555")));
        red.DBEdit5()->setText(QString::fromLatin1(kDirectoriesBic));
        // The save repeats the same check: a second message, and the form stays open.
        QTest::mouseClick(red.btSave(), Qt::LeftButton);
        refusedOnce(1, red.Edit1());
        EXPECT_TRUE(red.isVisible());
        // Rejecting drops the appended row, so the count stays at the seeded 2.
        red.reject();
        EXPECT_EQ(w.dm.dSprKlid.recordCount(), 2);
    }
    const CodeDirectoryKind& nazn = codeDirectory(CodeDirectoryId::Purposes);
    data::OpenForScope open(w.dm.DSprNazPlt);
    const std::int64_t rows = w.dm.DSprNazPlt.recordCount();
    w.dm.DSprNazPlt.append();
    // The purposes' form has no code field, so only the text is checked here.
    TCodeEditForm red(nazn, w.dm.DSprNazPlt, w.prompt, nullptr);
    red.fill(false);
    red.show();
    QApplication::setActiveWindow(&red);
    red.textEdit()->setFocus();
    lv::ui::testing::typeText(red.textEdit(), QStringLiteral("Оплата 密码"));
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    // The third refusal overall; the purposes' row count is unchanged afterwards.
    refusedOnce(2, red.textEdit());
    EXPECT_TRUE(red.isVisible());
    red.reject();
    EXPECT_EQ(w.dm.DSprNazPlt.recordCount(), rows);
}

// Digits-only fields drop a letter with one beep: "78a3" becomes "783". An unknown BIC keeps the
// focus, and the arrow keys wrap between the buttons and the first and last edits.
TEST_F(Directories, DigitsOnlyAndALeftFieldThatMustBeRight) {
    data::OpenForScope open(w.dm.dSprKlid);
    w.dm.dSprKlid.append();
    TSprCltRed red(w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr);
    red.fill(false);
    red.show();
    QApplication::setActiveWindow(&red);
    red.DBEdit3()->setFocus();
    QTest::keyClicks(red.DBEdit3(), "78a3");
    EXPECT_EQ(red.DBEdit3()->text(), "783");
    EXPECT_EQ(w.prompt.beeps(), 1);
    red.DBEdit5()->setFocus();
    QTest::keyClicks(red.DBEdit5(), "044525000");
    QTest::keyClick(red.DBEdit5(), Qt::Key_Return);
    EXPECT_TRUE(red.DBEdit5()->hasFocus()) << "an unknown BIC cannot be left";
    red.DBEdit5()->setText(QString::fromLatin1(kDirectoriesBic));
    QTest::keyClick(red.DBEdit5(), Qt::Key_Return);
    EXPECT_TRUE(red.dbOkato()->hasFocus());
    red.btCancel()->setFocus();
    // Down from Cancel wraps to the first field (Edit1).
    QTest::keyClick(red.btCancel(), Qt::Key_Down);
    EXPECT_TRUE(red.Edit1()->hasFocus());
    red.btSave()->setFocus();
    // Up from Save goes back to the BIC field.
    QTest::keyClick(red.btSave(), Qt::Key_Up);
    EXPECT_TRUE(red.DBEdit5()->hasFocus());
    red.reject();
    EXPECT_FALSE(w.dm.dSprKlid.isEditing());
}

// Directory mode opens in name order and never accepts. In picker mode the bank's state decides:
// the revoked bank is refused, and the ИНФО bank warns and is then picked.
TEST_F(Directories, BankDirectoryAndPickerJudgeTheState) {
    {
        TfrmSprBnk form(w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                        printing(w.ws.layout.programDir));
        form.show();
        EXPECT_EQ(form.windowTitle(), "Справочник банков");
        EXPECT_FALSE(form.bottomPanel()->isVisible());
        EXPECT_FALSE(form.button(QStringLiteral("btFindAgain"))->isEnabled());
        EXPECT_EQ(form.orderBox()->currentIndex(), 1) << "opens in name order";
        // The name column joins both halves without a blank.
        const QString name = form.grid()->model()->index(0, 1).data().toString();
        EXPECT_TRUE(name.endsWith(QStringLiteral("филиал"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral(" филиал")));
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("bank_directory")).isEmpty());
        doubleClickRow(form, 0);
        EXPECT_NE(form.result(), QDialog::Accepted) << "a directory picks nothing";
        // One bank printed: the one the window stands on.
        w.dm.DBank.first();
        w.dm.DBank.next();
        const DirectoryPrintRequest one =
            directoryPrintRequest(DirectoryReport::Banks, w.dm.DBank, w.ws.layout.mainIni);
        EXPECT_FALSE(one.wholeTable);
        EXPECT_EQ(one.row, w.dm.DBank.bookmark());
    }
    // Picker: a revoked bank stays unpicked, by OK and by double click alike; ИНФО warns and
    // picks.
    TfrmSprBnk picker(w.dm.DBank, DirectoryMode::Picker, w.prompt, nullptr, {});
    picker.show();
    data::Dataset& bank = w.dm.DBank;
    // FindCodeFromFirst moves the dataset onto the revoked bank; the grid follows it, and its
    // current row is reused for the double click.
    ASSERT_TRUE(FindCodeFromFirst(bank, "MFOPL", "044525999"));
    QTest::mouseClick(picker.okButton(), Qt::LeftButton);
    EXPECT_NE(picker.result(), QDialog::Accepted);
    const int row = picker.grid()->currentIndex().row();
    doubleClickRow(picker, row);
    EXPECT_NE(picker.result(), QDialog::Accepted);
    // One message per refused attempt (OK, then the double click); the second one carries the
    // revocation text.
    ASSERT_EQ(w.prompt.messages().size(), 2u) << testing_events(w.prompt);
    EXPECT_EQ(w.prompt.messages()[1].text,
              "По данным Банка России у выбранного банка отозвана лицензия!");
    ASSERT_TRUE(FindCodeFromFirst(bank, "MFOPL", "044525998"));
    doubleClickRow(picker, picker.grid()->currentIndex().row());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // The ИНФО bank's warning uses the Внимание caption and still lets the pick through.
    EXPECT_EQ(w.prompt.messages().back().caption, "Внимание");
}

// Every code kind is emptied, given one row and opened as a directory. A double click must open
// its edit form, and a budget code must show through the input mask.
TEST_F(Directories, EachCodeDirectoryInBothModes) {
    for (CodeDirectoryId id :
         {CodeDirectoryId::Purposes, CodeDirectoryId::BudgetCodes, CodeDirectoryId::PayerStatuses,
          CodeDirectoryId::PaymentTypes, CodeDirectoryId::PaymentBases}) {
        const CodeDirectoryKind& kind = codeDirectory(id);
        SCOPED_TRACE(kind.formName);
        data::Dataset& ds = w.dm.*kind.dataset;
        {
            data::OpenForScope open(ds);
            while (!ds.isEmpty()) ds.deleteRecord();
        }
        testing::DocWorkspace::appendRow(ds, [&](data::Dataset& d) {
            // The purposes have a null codeField, so only their text is set.
            if (kind.codeField != nullptr)
                d.setText(kind.codeField, kind.budgetCodeMask ? "18210102010011000110" : "01");
            d.setText(kind.textField, "Первая запись");
        });
        TCodeDirectoryForm form(kind, ds, DirectoryMode::Directory, w.prompt, nullptr);
        form.show();
        EXPECT_EQ(form.windowTitle().toStdString(), kind.caption);
        EXPECT_FALSE(form.bottomPanel()->isVisible());
        // The find button exists for every kind but is visible only where the kind is searchable.
        EXPECT_EQ(form.button(QStringLiteral("btFind"))->isVisibleTo(&form), kind.searchable);
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("code_directory_") +
                                               QString::fromLatin1(kind.formName))
                         .isEmpty());
        // A double click with the tools shown edits.
        bool edited = false;
        form.beforeEditForm = [&](TCodeEditForm& red) {
            edited = true;
            EXPECT_EQ(red.windowTitle().toStdString(), kind.editingCaption);
            if (kind.budgetCodeMask) {
                // The mask groups the 20 digits as 3+10+4+3: 182 1010201001 1000 110.
                EXPECT_EQ(red.codeEdit()->displayText(), "182 1010201001 1000 110")
                    << ds.text("KOD") << " " << red.codeEdit()->inputMask().toStdString();
            }
            onNextModal([&](QWidget*) { QTest::mouseClick(red.btCancel(), Qt::LeftButton); });
        };
        doubleClickRow(form, 0);
        EXPECT_TRUE(edited);
    }
    // The purposes' picker hides its tools: a double click picks.
    const CodeDirectoryKind& nazn = codeDirectory(CodeDirectoryId::Purposes);
    // After the loop the purposes table holds only "Первая запись", and an empty code puts the
    // picker on the first row.
    onNextModal([&](QWidget* shown) {
        auto* form = static_cast<TCodeDirectoryForm*>(shown);
        EXPECT_FALSE(form->toolPanel()->isVisible());
        doubleClickRow(*form, 0);
    });
    auto pick = pickCode(nullptr, nazn, w.dm.DSprNazPlt, w.prompt, nullptr, {});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->text, "Первая запись");
}

// A code left blank under the mask is refused with one beep. A 19-digit code only warns, and it is
// saved as typed once a failed post has been shown.
TEST_F(Directories, BudgetCodeEditWarnsOnNineteenDigitsAndRefusesABlankCode) {
    const CodeDirectoryKind& kbk = codeDirectory(CodeDirectoryId::BudgetCodes);
    data::OpenForScope open(w.dm.DSprKlass);
    core::testing::FailingPostDataset ds(w.dm.DSprKlass);
    ds.append();
    TCodeEditForm red(kbk, ds, w.prompt, nullptr);
    red.fill(false);
    red.show();
    EXPECT_EQ(red.windowTitle(), "Код бюджетной классификации (добавление)");
    red.textEdit()->setText(QStringLiteral("НДФЛ"));
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    EXPECT_EQ(w.prompt.beeps(), 1) << "a blank code counts as empty";
    EXPECT_TRUE(red.isVisible());
    red.codeEdit()->setFocus();
    QTest::keyClicks(red.codeEdit(), "1821010201001100011");
    // Emitted by hand so that the length check runs without moving the focus.
    emit red.codeEdit()->editingFinished();
    ASSERT_EQ(w.prompt.messages().size(), 1u) << red.codeEdit()->displayText().toStdString();
    EXPECT_EQ(w.prompt.messages()[0].text, "КБК должен быть 20-ти разрядным !");
    // The warning did not block the save; the armed failure is what blocks this one.
    ds.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[1].text, "Запись не удалась");
    EXPECT_TRUE(red.isVisible());
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    EXPECT_EQ(red.result(), QDialog::Accepted);
    // KOD is stored without the mask's blanks.
    EXPECT_EQ(w.dm.DSprKlass.text("KOD"), "1821010201001100011");
}

// Neither table was filled by the fixture. btEditClick on the empty PaymentBases table opens the
// form for a new row; on PaymentTypes it opens nothing.
TEST_F(Directories, AnEmptyPaymentBasisDirectoryStartsANewRowOnEdit) {
    for (CodeDirectoryId id : {CodeDirectoryId::PaymentBases, CodeDirectoryId::PaymentTypes}) {
        const CodeDirectoryKind& kind = codeDirectory(id);
        TCodeDirectoryForm form(kind, w.dm.*kind.dataset, DirectoryMode::Directory, w.prompt,
                                nullptr);
        bool opened = false;
        form.beforeEditForm = [&](TCodeEditForm& red) {
            opened = true;
            onNextModal([&](QWidget*) { QTest::mouseClick(red.btCancel(), Qt::LeftButton); });
        };
        form.btEditClick();
        EXPECT_EQ(opened, id == CodeDirectoryId::PaymentBases) << kind.formName;
    }
}

// Where the shipped templates lie in the source tree.
std::filesystem::path shippedReports() {
    return std::filesystem::path(lv::test::sourceDir()) / "resources/reports";
}

// The position of each text in the printed text, npos when missing.
std::vector<std::size_t> positions(const std::string& text, std::vector<std::string> fragments) {
    std::vector<std::size_t> at;
    // Each fragment's first occurrence from the start of the text; the sorted check in the print
    // test relies on this.
    for (const std::string& fragment : fragments) at.push_back(text.find(fragment));
    return at;
}

// Each case sets the KliDAll or BankAll setting (or leaves it out), the window's order and its
// row. The case then checks what the PDF holds, in what order, and that the window's order and row
// survive the print.
TEST_F(Directories, PrintsTheWholeDirectoryOrTheRowTheWindowStandsOn) {
    testing::DocWorkspace::appendRow(w.dm.dSprKlid, [&](data::Dataset& d) {
        d.setText("NAMEPL", "ООО Гамма");
        d.setText("NSCHPL", keyedAccount("40702810000000000001"));
        d.setText("MFOPL", kDirectoriesBic);
    });
    constexpr auto npos = std::string::npos;
    struct Case {
        DirectoryReport report;
        // KliDAll or BankAll value written to the settings; -1 leaves the key out.
        int all;                         // KliDAll / BankAll; -1: missing from the settings
        std::string windowOrder;         // the order the window shows
        std::string standOn;             // the field and text the window stands on
        std::vector<std::string> names;  // what the print holds, in its order
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // Partners: all rows in natural order by default, whatever order the window shows.
        {DirectoryReport::Partners,
         -1,
         "NSCHPL",
         "ЗАО Бета",
         {"ООО Альфа", "ЗАО Бета", "ООО Гамма"},
         {}},
        {DirectoryReport::Partners,
         0,
         "NSCHPL",
         "ЗАО Бета",
         {"ЗАО Бета"},
         {"ООО Альфа", "ООО Гамма"}},
        {DirectoryReport::Partners,
         0,
         "NAMEPL",
         "ООО Альфа",
         {"ООО Альфа"},
         {"ЗАО Бета", "ООО Гамма"}},
        // Banks: by default only the current bank, never its neighbour in either order; all of
        // them in BIC order.
        {DirectoryReport::Banks,
         -1,
         "BANKPL",
         "Отозванный банк",
         {"044525999"},
         {"044525225", "044525998"}},
        {DirectoryReport::Banks,
         0,
         "MFOPL",
         "Банк с предупреждением",
         {"044525998"},
         {"044525225", "044525999"}},
        {DirectoryReport::Banks,
         1,
         "BANKPL",
         "Отозванный банк",
         {"044525225", "044525998", "044525999"},
         {}},
    };
    for (const Case& c : cases) {
        const bool partners = c.report == DirectoryReport::Partners;
        SCOPED_TRACE(c.standOn + (partners ? " KliDAll=" : " BankAll=") + std::to_string(c.all));
        // The settings file is deleted before every case so that a value from the previous case
        // cannot carry over.
        std::filesystem::remove(w.ws.layout.mainIni);
        if (c.all >= 0) {
            IniFile ini(w.ws.layout.mainIni);
            ini.writeInteger("Config", partners ? "KliDAll" : "BankAll", c.all);
            ini.save();
        }
        data::Dataset& ds = partners ? w.dm.dSprKlid : w.dm.DBank;
        data::OpenForScope open(ds);
        ds.setIndexName(c.windowOrder);
        // Partners are found by NAMEPL and banks by BANKPL, whichever order the window shows.
        ASSERT_TRUE(FindCodeFromFirst(ds, partners ? "NAMEPL" : "BANKPL", c.standOn));
        const data::Bookmark row = ds.bookmark();
        const std::filesystem::path pdf = w.ws.tmp / "directory.pdf";
        const DirectoryPrintRequest request =
            directoryPrintRequest(c.report, ds, w.ws.layout.mainIni);
        withDirectoryReport(ds, request, printing(shippedReports()),
                            [&](report::Report& r) { r.printToPdf(pdf); });
        const std::string text = report::testing::pdfText(pdf);
        EXPECT_NE(text.find(partners ? "Справочник партнеров" : "Справочник банков"), npos) << text;
        const std::vector<std::size_t> at = positions(text, c.names);
        // Every expected name is present and appears in the listed order.
        EXPECT_TRUE(std::ranges::find(at, npos) == at.end() && std::ranges::is_sorted(at)) << text;
        for (const std::string& name : c.absent) EXPECT_EQ(text.find(name), npos) << name;
        // The partner's bank is named through the program's report functions.
        if (partners) {
            EXPECT_NE(text.find("ПАО Сбербанк"), npos) << text;
        }
        // The window keeps its order and row.
        EXPECT_EQ(ds.indexName(), c.windowOrder);
        // Printing must restore the window's index and bookmark.
        EXPECT_EQ(ds.bookmark(), row);
    }
}

// With the shipped templates the print opens a preview and reports nothing. With a folder that has
// no template, it names the missing file and stays on the current bank.
TEST_F(Directories, BankPrintShowsThePreviewAndAMissingTemplateIsNamed) {
    TfrmSprBnk form(w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                    printing(shippedReports()));
    form.show();
    ASSERT_TRUE(FindCodeFromFirst(w.dm.DBank, "MFOPL", "044525998"));
    QString caption;
    // Records the preview's title, saves a screenshot and closes it, so the print call returns.
    onNextModal([&](QWidget* shown) {
        caption = shown->windowTitle();
        shown->resize(900, 700);
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(shown, QStringLiteral("bank_directory_print")).isEmpty());
        shown->close();
    });
    QTest::mouseClick(form.button(QStringLiteral("btPrint")), Qt::LeftButton);
    EXPECT_FALSE(caption.isEmpty()) << "the preview was shown";
    EXPECT_TRUE(w.prompt.messages().empty()) << testing_events(w.prompt);

    TfrmSprBnk missing(w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                       printing(w.ws.layout.programDir));
    missing.show();
    QTest::mouseClick(missing.button(QStringLiteral("btPrint")), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 1u) << testing_events(w.prompt);
    EXPECT_EQ(w.prompt.messages()[0].text, "Не найден отчет Справочник банков.frf");
    EXPECT_EQ(w.dm.DBank.text("MFOPL"), "044525998");
}

}  // namespace
}  // namespace lv::rubdocs
