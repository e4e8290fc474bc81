// The directory windows offscreen: each in directory and picker mode, the double click of each
// mode, the bank states at the picker, the edit forms' checks and their table errors.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/dataset_test_util.h"
#include "core/table_maintenance.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/account_key.h"
#include "rubdocs/directory_lookup.h"
#include "rubdocs/doc_text.h"
#include "rubdocs/forms/bank_directory_form.h"
#include "rubdocs/forms/code_directory_form.h"
#include "rubdocs/forms/directory_print.h"
#include "rubdocs/forms/partner_directory_form.h"
#include "rubdocs/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;

// The BIC of the first bank added in SetUp; every partner row, and every account made by keyed,
// uses it.
constexpr const char* kBic = "044525225";

// Passes the account with kBic to testing::withAccountKey; the rows, the edit fields and the
// picker's start position all get accounts made this way.
std::string keyed(const std::string& account) {
    return testing::withAccountKey(kBic, account);
}

// Joins the prompt's events one per line, so a failed assertion prints what the prompt went
// through.
std::string testing_events(const ScriptedPrompt& p) {
    std::string s;
    for (const std::string& e : p.events()) s += e + '\n';
    return s;
}

// Makes the row current before the signal, so the form's double-click handler acts on that row.
// qWait(0) lets the queued row change run first, and emitting the signal directly needs no mouse
// geometry on the offscreen window.
void doubleClickRow(DirectoryForm& form, int row) {
    lv::ui::DatasetGrid* grid = form.grid();
    const QModelIndex at = grid->model()->index(row, 0);
    grid->setCurrentIndex(at);
    QTest::qWait(0);
    emit grid->doubleClicked(at);
}

class Directories : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every directory table gets its index tags before rows are added; the lookups and order
        // boxes below use them.
        for (xbase::DbfTable* t : {&w.dm.dSprKlid, &w.dm.DBank, &w.dm.DSprNazPlt, &w.dm.DSprKlass,
                                   &w.dm.DSprStat, &w.dm.DSprTip, &w.dm.DSprOsnov})
            core::CreateIndexTags(*t, true);
        // Three banks: one with no state, one with state ОТЗВ that the picker refuses, and one
        // with ИНФО that the picker warns about and still picks.
        w.addBank(kBic, "", "ПАО Сбербанк");
        w.addBank("044525999", "ОТЗВ", "Отозванный банк");
        w.addBank("044525998", "ИНФО", "Банк с предупреждением");
        // Two partners at kBic, in this order: row 0 is ООО Альфа and row 1 is ЗАО Бета, which the
        // double-click test opens.
        for (const auto& [name, account] :
             {std::pair<const char*, std::string>{"ООО Альфа", keyed("40702810000000012345")},
              {"ЗАО Бета", keyed("40702810000000067890")}}) {
            testing::DocWorkspace::appendRow(w.dm.dSprKlid, [&](data::Dataset& d) {
                d.setText("NAMEPL", name);
                d.setText("INNPL", "7830002293");
                d.setText("NSCHPL", account);
                d.setText("MFOPL", kBic);
                d.setText("KPPPL", "773601001");
                d.setText("OKATO", "45286560000");
            });
        }
    }
    // No test may end with problems recorded by the scripted prompt, such as an unexpected
    // question.
    void TearDown() override { EXPECT_TRUE(w.prompt.problems().empty()) << w.prompt.problems(); }
    testing::DocWorkspace w;
};

TEST_F(Directories, PartnersAsDirectoryEditOnDoubleClick) {
    TSprClt form(w.dm.dSprKlid, w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                 w.ws.layout.mainIni);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Справочник деловых партнеров");
    // In directory mode the bottom panel with the pick buttons is hidden.
    EXPECT_FALSE(form.bottomPanel()->isVisible());
    EXPECT_EQ(form.grid()->model()->rowCount(), 2);
    EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("partner_directory")).isEmpty());
    QString caption;
    // The hook sees the edit form before it goes modal; onNextModal queues the Cancel click for
    // when it is shown.
    form.beforeEditForm = [&](TSprCltRed& red) {
        caption = red.windowTitle();
        EXPECT_EQ(red.Edit1()->text(), "ЗАО Бета");
        onNextModal([&](QWidget* shown) {
            saveScreenshot(shown, QStringLiteral("partner_edit"));
            QTest::mouseClick(red.btCancel(), Qt::LeftButton);
        });
    };
    doubleClickRow(form, 1);
    EXPECT_EQ(caption, "Информация о партнере (редактирование)");
    // Cancel leaves the partner table out of edit state.
    EXPECT_FALSE(w.dm.dSprKlid.isEditing());
    // The print asks for the whole directory (KliDAll missing) and says it is not yet there.
    const DirectoryPrintRequest all =
        directoryPrintRequest(DirectoryReport::Partners, w.dm.dSprKlid, w.ws.layout.mainIni);
    // KliDAll is missing from mainIni, so its default 1 gives a whole-table print.
    EXPECT_TRUE(all.wholeTable);
    EXPECT_EQ(all.templateName, "Справочник партнеров.frf");
    QTest::mouseClick(form.button(QStringLiteral("btPrint")), Qt::LeftButton);
    // The print button goes to printDirectory, which adds exactly one message.
    ASSERT_EQ(w.prompt.messages().size(), 1u) << testing_events(w.prompt);
    EXPECT_EQ(w.prompt.messages()[0].text,
              "Эта функция будет доступна в следующей версии программы.");
}

TEST_F(Directories, PartnerPickerPicksOnDoubleClickOnlyWithEditingOff) {
    {
        TSprClt form(w.dm.dSprKlid, w.dm.DBank, DirectoryMode::Picker, w.prompt, nullptr, {});
        // With btEdit disabled a double click picks; the test name says this is only so with
        // editing off.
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
        // pickPartner's picker offers editing but neither deleting nor printing.
        EXPECT_FALSE(form->button(QStringLiteral("btDel"))->isEnabled());
        EXPECT_FALSE(form->button(QStringLiteral("btPrint"))->isEnabled());
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
    });
    // The last argument is the account the picker starts on; OK picks that partner, as its name
    // and OKATO show.
    picked = pickPartner(nullptr, w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr,
                         keyed("40702810000000067890"));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "ЗАО Бета");
    EXPECT_EQ(picked->okato, "45286560000");
    // pickPartner opened the table itself, so the table is closed again afterwards.
    EXPECT_FALSE(w.dm.dSprKlid.isOpen()) << "the picker closes what it opened";
}

TEST_F(Directories, PartnerPickerOnAnEmptyDirectoryIsRefused) {
    {
        // Opened only for the deletions; the table is closed again before pickPartner runs.
        data::OpenForScope open(w.dm.dSprKlid);
        while (!w.dm.dSprKlid.isEmpty()) w.dm.dSprKlid.deleteRecord();
    }
    // An empty directory gives no pick and exactly one message.
    EXPECT_FALSE(pickPartner(nullptr, w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr, {}));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Не заполнен справочник партнеров.");
}

// The edit form: its checks keep it open; a table error is shown, not swallowed, and nothing of
// the partner is written; the name is limited to what NAMEPL holds.
TEST_F(Directories, PartnerEditFormChecksAndTableErrors) {
    data::OpenForScope open(w.dm.dSprKlid);
    // Wraps the partner table so the next post can be made to fail once.
    core::testing::FailingPostDataset partners(w.dm.dSprKlid);
    partners.append();
    TSprCltRed red(partners, w.dm.DBank, w.prompt, nullptr);
    red.fill(false);
    red.show();
    EXPECT_EQ(red.windowTitle(), "Информация о партнере (добавление)");
    lv::ui::testing::typeText(red.Edit1(), QString(170, QChar(u'Ж')));
    EXPECT_EQ(red.Edit1()->text().size(), 159);
    red.DBEdit3()->setText(QStringLiteral("7830002293"));
    red.DBEdit4()->setText(QString::fromStdString(keyed("80702810000000012345")));
    red.DBEdit5()->setText(QString::fromLatin1(kBic));
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Счет должен соответствовать главе 1 Плана счетов!");
    EXPECT_TRUE(red.isVisible());

    red.DBEdit4()->setText(QString::fromStdString(keyed("40702810000000055555")));
    // A post that fails before writing gives "Запись не удалась", the form stays open, and the
    // count stays at the two rows from SetUp.
    partners.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[1].text, "Запись не удалась");
    EXPECT_TRUE(red.isVisible());
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 2);

    // The third save posts normally: the form is accepted and the table has three rows.
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    EXPECT_EQ(red.result(), QDialog::Accepted);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 3);
    // Counted in characters, since the stored name is Cyrillic.
    EXPECT_EQ(charCount(w.dm.dSprKlid.text("NAMEPL")), 159u);
}

TEST_F(Directories, DigitsOnlyAndALeftFieldThatMustBeRight) {
    data::OpenForScope open(w.dm.dSprKlid);
    w.dm.dSprKlid.append();
    TSprCltRed red(w.dm.dSprKlid, w.dm.DBank, w.prompt, nullptr);
    red.fill(false);
    red.show();
    // Offscreen, the window has to be made active before focus and hasFocus mean anything.
    QApplication::setActiveWindow(&red);
    red.DBEdit3()->setFocus();
    // The INN field takes digits only: the letter is dropped, and the prompt beeps once.
    QTest::keyClicks(red.DBEdit3(), "78a3");
    EXPECT_EQ(red.DBEdit3()->text(), "783");
    EXPECT_EQ(w.prompt.beeps(), 1);
    red.DBEdit5()->setFocus();
    // This BIC is not one of the three banks, so Enter keeps the focus in the field.
    QTest::keyClicks(red.DBEdit5(), "044525000");
    QTest::keyClick(red.DBEdit5(), Qt::Key_Return);
    EXPECT_TRUE(red.DBEdit5()->hasFocus()) << "an unknown BIC cannot be left";
    red.DBEdit5()->setText(QString::fromLatin1(kBic));
    QTest::keyClick(red.DBEdit5(), Qt::Key_Return);
    // With a known BIC, Enter moves on to the OKATO field.
    EXPECT_TRUE(red.dbOkato()->hasFocus());
    red.btCancel()->setFocus();
    // Down on Cancel wraps to the first field, and Up on Save goes back to the BIC field.
    QTest::keyClick(red.btCancel(), Qt::Key_Down);
    EXPECT_TRUE(red.Edit1()->hasFocus());
    red.btSave()->setFocus();
    QTest::keyClick(red.btSave(), Qt::Key_Up);
    EXPECT_TRUE(red.DBEdit5()->hasFocus());
    red.reject();
    EXPECT_FALSE(w.dm.dSprKlid.isEditing());
}

TEST_F(Directories, BankDirectoryAndPickerJudgeTheState) {
    {
        TfrmSprBnk form(w.dm.DBank, DirectoryMode::Directory, w.prompt, nullptr,
                        w.ws.layout.mainIni);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Справочник банков");
        EXPECT_FALSE(form.bottomPanel()->isVisible());
        EXPECT_FALSE(form.button(QStringLiteral("btFindAgain"))->isEnabled());
        // Item 1 of the order box is name order, which the window opens in.
        EXPECT_EQ(form.orderBox()->currentIndex(), 1) << "opens in name order";
        // The name column joins both halves without a blank.
        const QString name = form.grid()->model()->index(0, 1).data().toString();
        EXPECT_TRUE(name.endsWith(QStringLiteral("филиал"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral(" филиал")));
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("bank_directory")).isEmpty());
        doubleClickRow(form, 0);
        // In directory mode a double click does not accept the dialog.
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
    // Moving the dataset to the revoked bank also moves the grid's current row, which the double
    // click reuses.
    ASSERT_TRUE(FindCodeFromFirst(bank, "MFOPL", "044525999"));
    QTest::mouseClick(picker.okButton(), Qt::LeftButton);
    EXPECT_NE(picker.result(), QDialog::Accepted);
    const int row = picker.grid()->currentIndex().row();
    doubleClickRow(picker, row);
    EXPECT_NE(picker.result(), QDialog::Accepted);
    // Each refused attempt (OK, then the double click) adds one message; the second is the
    // revoked-licence message.
    ASSERT_EQ(w.prompt.messages().size(), 2u) << testing_events(w.prompt);
    EXPECT_EQ(w.prompt.messages()[1].text,
              "По данным Банка России у выбранного банка отозвана лицензия!");
    ASSERT_TRUE(FindCodeFromFirst(bank, "MFOPL", "044525998"));
    doubleClickRow(picker, picker.grid()->currentIndex().row());
    // The ИНФО bank is accepted, and the last message shown is the warning captioned Внимание.
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(w.prompt.messages().back().caption, "Внимание");
}

TEST_F(Directories, EachCodeDirectoryInBothModes) {
    for (CodeDirectoryId id :
         {CodeDirectoryId::Purposes, CodeDirectoryId::BudgetCodes, CodeDirectoryId::PayerStatuses,
          CodeDirectoryId::PaymentTypes, CodeDirectoryId::PaymentBases}) {
        const CodeDirectoryKind& kind = codeDirectory(id);
        SCOPED_TRACE(kind.formName);
        // kind.dataset is a member pointer that picks the kind's table out of the data module.
        data::Dataset& ds = w.dm.*kind.dataset;
        {
            // Each kind starts from an empty table holding just the one row added below.
            data::OpenForScope open(ds);
            while (!ds.isEmpty()) ds.deleteRecord();
        }
        testing::DocWorkspace::appendRow(ds, [&](data::Dataset& d) {
            // Kinds with a budget-code mask get a 20-digit code and the others get "01"; kinds
            // without a code field get only text.
            if (kind.codeField != nullptr)
                d.setText(kind.codeField, kind.budgetCodeMask ? "18210102010011000110" : "01");
            d.setText(kind.textField, "Первая запись");
        });
        TCodeDirectoryForm form(kind, ds, DirectoryMode::Directory, w.prompt, nullptr);
        form.show();
        EXPECT_EQ(form.windowTitle().toStdString(), kind.caption);
        EXPECT_FALSE(form.bottomPanel()->isVisible());
        // The find button is shown only for kinds marked searchable.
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
                // The 20-digit code displays through the mask in groups of 3, 10, 4 and 3: 182
                // 1010201001 1000 110.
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
    onNextModal([&](QWidget* shown) {
        auto* form = static_cast<TCodeDirectoryForm*>(shown);
        EXPECT_FALSE(form->toolPanel()->isVisible());
        doubleClickRow(*form, 0);
    });
    auto pick = pickCode(nullptr, nazn, w.dm.DSprNazPlt, w.prompt, nullptr, {});
    ASSERT_TRUE(pick);
    // The pick carries the text of the row the picker stood on.
    EXPECT_EQ(pick->text, "Первая запись");
}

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
    // A code field holding only the mask with no digits counts as empty: one beep, and the form
    // stays open.
    EXPECT_EQ(w.prompt.beeps(), 1) << "a blank code counts as empty";
    EXPECT_TRUE(red.isVisible());
    red.codeEdit()->setFocus();
    QTest::keyClicks(red.codeEdit(), "1821010201001100011");
    // Leaving the field with 19 digits warns that a KBK must have 20 digits, but does not stop the
    // save.
    emit red.codeEdit()->editingFinished();
    ASSERT_EQ(w.prompt.messages().size(), 1u) << red.codeEdit()->displayText().toStdString();
    EXPECT_EQ(w.prompt.messages()[0].text, "КБК должен быть 20-ти разрядным !");
    // A failed post keeps the form open with a second message; the next save is accepted and
    // stores the 19 digits as typed.
    ds.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[1].text, "Запись не удалась");
    EXPECT_TRUE(red.isVisible());
    QTest::mouseClick(red.btSave(), Qt::LeftButton);
    EXPECT_EQ(red.result(), QDialog::Accepted);
    EXPECT_EQ(w.dm.DSprKlass.text("KOD"), "1821010201001100011");
}

// SetUp adds no rows to these two tables, so the edit command is tried on an empty directory.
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
        // Only the payment-bases directory opens the edit form on an empty table; payment types
        // opens nothing.
        EXPECT_EQ(opened, id == CodeDirectoryId::PaymentBases) << kind.formName;
    }
}

}  // namespace
}  // namespace lv::rubdocs
