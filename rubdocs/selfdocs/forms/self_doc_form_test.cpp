// The own-documents book's editor on SELFDOK of a demo workspace, opened from the book's list by
// its keys as the program opens it: a new document typed along the Enter chain with one party found
// in the partner directory and one new; the save's refusals; the account's control key; the number
// dialog; an edited document whose bank requisites are opened with "Изменить".
#include "rubdocs/selfdocs/forms/self_doc_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <tuple>

#include "core/storage/table_creation.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/amount_words_box_test_util.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/selfdocs/forms/self_plateg_form.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;

// These are the BICs of the two banks added in SetUp: the payer's bank, which the only added
// partner uses, and the payee's bank, which no partner added here uses.
constexpr const char* kSelfFormPayerBic = "049805746";
constexpr const char* kSelfFormPayeeBic = "044525225";

// Each test gets a fresh demo workspace in a temporary directory, with SELFDOK open and empty, two
// banks and one partner. TearDown fails the test if the scripted prompt recorded any problem.
class SelfDocWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        // Missing tables are created before the table paths are assigned, so every dataset used
        // below has a table behind it.
        core::createMissingTables(layout, 10);
        dm.AssignTablePaths(layout);
        // Both banks share one correspondent account, so only the BIC, the name and the city tell
        // them apart.
        for (const auto& [bic, name, city] :
             {std::tuple{kSelfFormPayerBic, "Тверской банк", "Тверь"},
              std::tuple{kSelfFormPayeeBic, "ПАО Сбербанк", "Москва"}}) {
            append(dm.DBank, [&](data::Dataset& b) {
                b.setText("MFOPL", bic);
                b.setText("BANKPL", name);
                b.setText("KSRPL", "30101810400000000225");
                b.setText("GORPL", city);
            });
        }
        // This partner's account and BIC are what the first test types for the payer. The account
        // lookup therefore fills in the payer's name and bank from this row, and the save adds no
        // partner for the payer.
        append(dm.dSprKlid, [&](data::Dataset& k) {
            k.setText("NAMEPL", "ООО \"Ромашка\"");
            k.setText("INNPL", "7707083893");
            k.setText("NSCHPL", payerAccount);
            k.setText("MFOPL", kSelfFormPayerBic);
            k.setText("KPPPL", "690101001");
        });
        // The book is opened here, so the list's constructor finds it already open and leaves
        // closing it to TearDown.
        dm.DSDok.open();
    }
    void TearDown() override {
        dm.DSDok.close();
        EXPECT_TRUE(prompt.problems().empty()) << prompt.problems();
    }
    template <class Fill>
    static void append(data::Dataset& ds, Fill fill) {
        testing::DocWorkspace::appendRow(ds, fill);
    }
    // Collects every partner name, right-trimmed, in the dataset's order. Tests compare the count
    // before and after a save and read the last name to see which party was added.
    std::vector<std::string> partnerNames() {
        std::vector<std::string> names;
        data::OpenForScope open(dm.dSprKlid);
        for (dm.dSprKlid.first(); !dm.dSprKlid.eof(); dm.dSprKlid.next())
            names.push_back(trimmedRight(dm.dSprKlid.text("NAMEPL")));
        return names;
    }

    // Opens the editor as the program does: the book's list, served by one editor, shown; the
    // list's key (Insert: a new document, F4: the current one) shows the editor modally and
    // `act` works in it. The editor's result once it is closed.
    TFrmSPlt::Result fromTheBook(Qt::Key key, const std::function<void(TFrmSPlt&)>& act) {
        TFrmSPlt::Result result = TFrmSPlt::Result::SaveFailed;
        {
            TfrmSPlateg list(dm, prompt, nullptr, SPlategConfig::read(dm, workDate, false));
            // The editor gets a default config: the term field is hidden and the VAT rate is 18,
            // which the first test's VAT line depends on.
            TFrmSPlt form(dm, prompt, nullptr, {}, &list);
            form.serve(list, workDate);
            list.show();
            bool shown = false;
            // The callback is registered before the key is pressed, because the list's command
            // blocks in exec and the callback runs while the editor is shown. A failed ASSERT
            // inside it returns only from the callback, and shown then stays false.
            onNextModal([&](QWidget* w) {
                auto* f = qobject_cast<TFrmSPlt*>(w);
                ASSERT_NE(f, nullptr);
                shown = true;
                act(*f);
            });
            QTest::keyClick(list.grdPlateg(), key);
            EXPECT_TRUE(shown);
            // The result is read after exec has returned; the list and the editor are destroyed at
            // the end of the block.
            result = form.result();
            list.reject();
        }
        // Reopens the book in case tearing down the list closed it, so the checks and TearDown
        // that follow can read it.
        if (!dm.DSDok.isOpen()) dm.DSDok.open();
        return result;
    }

    static QWidget* enter() { return lv::ui::testing::pressEnter(); }
    static QString focused() {
        QWidget* w = QApplication::focusWidget();
        return w == nullptr ? QString() : w->objectName();
    }
    // A missing control is reported by its name and comes back as null. EXPECT is used rather than
    // ASSERT so the lookup can be used inside expressions.
    template <class W = QLineEdit>
    static W* the(TFrmSPlt& f, const char* name) {
        auto* w = qobject_cast<W*>(f.control(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The working date, shown in the controls as "05.03.2026".
    const Date workDate = *Date::fromYmd(2026, 3, 5);
    // Both accounts are keyed for their own BIC, so the editor's key check passes once that BIC is
    // in place.
    const std::string payerAccount =
        testing::withAccountKey(kSelfFormPayerBic, "40702810700000000025");
    const std::string payeeAccount =
        testing::withAccountKey(kSelfFormPayeeBic, "40702810000000012345");
    TempDir tmp;
    core::DirectoryLayout layout;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

TEST_F(SelfDocWindow, ANewDocumentTypedAlongTheChainIsSavedAndTheNewPayeeJoinsTheDirectory) {
    const std::size_t partnersBefore = partnerNames().size();
    std::vector<QString> chain;
    QString shot;
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        EXPECT_EQ(f.windowTitle(), "Платежное поручение (новый документ)");
        // The first entry is where the focus sits when the editor is shown, which is the number
        // field.
        chain.push_back(focused());
        QTest::keyClicks(f.edNumber(), "17");
        chain.push_back(enter()->objectName());  // date: the working date
        EXPECT_EQ(the(f, "meData")->displayText(), "05.03.2026");
        chain.push_back(enter()->objectName());  // payment kind
        EXPECT_EQ(the<QComboBox>(f, "cbVidPl")->currentText(), "Электронно");
        chain.push_back(enter()->objectName());  // field 101
        // The KPP box comes before the amount, and the KPP field it controls is hidden, so Enter
        // skips it.
        chain.push_back(enter()->objectName());  // KPP box (its edit hidden)
        chain.push_back(enter()->objectName());  // amount
        QTest::keyClicks(f.dbeSumma(), "118");
        chain.push_back(enter()->objectName());  // payer BIC, the amount in words shown
        EXPECT_EQ(f.amountWords()->text(), "Сумма прописью: Сто восемнадцать рублей 00 копеек");
        // The payer's BIC is left empty here; the payer's account alone finds both the partner and
        // its bank.
        chain.push_back(enter()->objectName());  // payer account (BIC left empty)
        QTest::keyClicks(QApplication::focusWidget(), payerAccount.c_str());
        // A partner of the directory with its bank: nothing more to type on the payer's side.
        chain.push_back(enter()->objectName());  // payee BIC
        EXPECT_EQ(the<QPlainTextEdit>(f, "edPlat")->toPlainText(), "ООО \"Ромашка\"");
        EXPECT_EQ(the(f, "dbeBikPl")->text(), kSelfFormPayerBic);
        EXPECT_EQ(the(f, "edBnkPl")->text(), "Тверской банк");
        QTest::keyClicks(QApplication::focusWidget(), kSelfFormPayeeBic);
        chain.push_back(enter()->objectName());  // payee account
        EXPECT_EQ(the(f, "edBnkPol")->text(), "ПАО Сбербанк");
        // The shorthand: nine digits, a point, the tail.
        const std::string shorthand = payeeAccount.substr(0, 9) + ",12345";
        QTest::keyClicks(QApplication::focusWidget(), shorthand.c_str());
        chain.push_back(enter()->objectName());  // payee INN: no such partner
        EXPECT_EQ(the(f, "dbeSchetPol")->text().toStdString(), payeeAccount);
        QTest::keyClicks(QApplication::focusWidget(), "77x36050003");
        // The "x" typed in the middle of the INN is dropped, leaving ten digits.
        EXPECT_EQ(the(f, "dbeInnPol")->text(), "7736050003") << "letters dropped";
        chain.push_back(enter()->objectName());  // payee KPP
        chain.push_back(enter()->objectName());  // payee name
        typeText(QApplication::focusWidget(), QStringLiteral("АО \"Лютик\""));
        chain.push_back(enter()->objectName());  // "Изменить", its bank fields disabled
        chain.push_back(enter()->objectName());  // queue (no term shown)
        // The queue box is indexed from 0, so index 5 is saved as priority 6, the last of the
        // range 1 to 6.
        the<QComboBox>(f, "Ochered")->setCurrentIndex(5);
        chain.push_back(enter()->objectName());  // purpose (no tax panel)
        typeText(QApplication::focusWidget(), QStringLiteral("Оплата по счету 5"));
        chain.push_back(enter()->objectName());  // VAT box
        QTest::keyClick(f.NDSCheckBox(), Qt::Key_Space);
        // The 18.00 is the VAT included in 118 at the default rate of 18: 118 × 18 / 118 = 18.00.
        EXPECT_EQ(f.NDSEdit()->text(), "НДС 18.00 р.");
        chain.push_back(enter()->objectName());  // rate
        chain.push_back(enter()->objectName());  // VAT line
        chain.push_back(enter()->objectName());  // save
        shot = saveScreenshot(&f, QStringLiteral("self_doc_new"));
        QTest::keyClick(f.btSave(), Qt::Key_Return);
        // If the save refused, the failure names the field that has the focus, and the editor is
        // rejected so the modal loop ends and the test does not hang.
        if (f.isVisible()) {
            ADD_FAILURE() << "still open on " << focused().toStdString() << '\n'
                          << prompt.problems();
            f.reject();
        }
    };
    EXPECT_EQ(fromTheBook(Qt::Key_Insert, act), TFrmSPlt::Result::Saved);
    // Each entry in this list is where the focus landed after one Enter, in the order the keys
    // were pressed.
    const std::vector<QString> expected = {
        "edNumber",   "meData",    "cbVidPl",     "DBE101",    "KPPCBox",   "dbeSumma", "dbeBikPl",
        "dbeSchetPl", "dbeBikPol", "dbeSchetPol", "dbeInnPol", "dbeKppPol", "edPol",    "PolCBox",
        "Ochered",    "edNazn",    "NDSCheckBox", "SpinEdit1", "NDSEdit",   "btSave"};
    EXPECT_EQ(chain, expected);
    EXPECT_FALSE(shot.isEmpty());

    // The book started empty, so its only row is the document just saved.
    ASSERT_EQ(dm.DSDok.recordCount(), 1);
    dm.DSDok.first();
    const SelfDocTyped saved = SelfDocFromRow(dm.DSDok);
    EXPECT_EQ(saved.number, "17");
    EXPECT_EQ(saved.amount, "118.00");
    EXPECT_EQ(saved.date, "05.03.2026");
    EXPECT_EQ(saved.term, "05.03.2026") << "a hidden term takes the date";
    EXPECT_EQ(saved.priority, 6);
    EXPECT_EQ(saved.payer.account, payerAccount);
    EXPECT_EQ(saved.payee.account, payeeAccount);
    EXPECT_EQ(saved.payee.bankName, "ПАО Сбербанк");
    EXPECT_EQ(saved.vatLine, "НДС 18.00 р.");
    EXPECT_EQ(dm.DSDok.text("KODPL"), "003");
    std::vector<std::string> names = partnerNames();
    // Of the two parties, only the payee, which was unknown, is appended to the directory, and it
    // is appended last.
    EXPECT_EQ(names.size(), partnersBefore + 1) << "the payee added, the known payer not";
    EXPECT_EQ(names.back(), "АО \"Лютик\"");
    EXPECT_TRUE(prompt.messages().empty());
}

// Names and the purpose take what their columns hold and no more, typed as a person types; an
// amount past the amount column is refused at the field and at the save with a message, the
// editor open with what was typed.
TEST_F(SelfDocWindow, FieldsTakeWhatTheirColumnsHoldAndAnAmountPastItIsRefused) {
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        auto* payer = the<QPlainTextEdit>(f, "edPlat");
        auto* purpose = the<QPlainTextEdit>(f, "edNazn");
        QTest::keyClicks(f.edNumber(), "5");
        payer->setFocus();
        // Typing 170 letters keeps 160 and typing 200 keeps 189; the extra characters are refused
        // as they are typed, not cut off later.
        typeText(payer, QString(170, QChar(u'Ж')));
        EXPECT_EQ(payer->toPlainText(), QString(160, QChar(u'Ж')));
        purpose->setFocus();
        typeText(purpose, QString(200, QChar(u'я')));
        EXPECT_EQ(purpose->toPlainText(), QString(189, QChar(u'я')));

        f.dbeSumma()->setFocus();
        // The typed amount is one kopeck above the largest value the column accepts, 999 999 999
        // 999.99.
        QTest::keyClicks(f.dbeSumma(), "1000000000000.00");
        QTest::keyClick(f.dbeSumma(), Qt::Key_Return);
        ASSERT_FALSE(prompt.messages().empty());
        // The field may speak more than once, but every message it gives must be this one.
        for (const PromptMessage& m : prompt.messages()) {
            EXPECT_EQ(m.text, "Сумма не может быть больше 999 999 999 999.99 !");
        }
        EXPECT_EQ(focused(), "dbeSumma");
        const std::size_t said = prompt.messages().size();
        f.btSaveClick();
        // The save adds exactly one message, and the editor stays open with the typed amount
        // unchanged.
        ASSERT_EQ(prompt.messages().size(), said + 1);
        EXPECT_EQ(prompt.messages().back().text, "Сумма не может быть больше 999 999 999 999.99 !");
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.dbeSumma()->text(), "1000000000000.00");
        f.reject();
    };
    // Cancelling drops the appended row, so the book stays empty.
    EXPECT_EQ(fromTheBook(Qt::Key_Insert, act), TFrmSPlt::Result::Cancelled);
    EXPECT_EQ(dm.DSDok.recordCount(), 0);
}

TEST_F(SelfDocWindow, SaveRefusesTheFirstUnfilledFieldAndAZeroAmount) {
    std::vector<QString> focus;
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        // Each save refuses on the first field still unfilled and puts the focus there.
        f.btSaveClick();
        focus.push_back(focused());
        f.edNumber()->setText("5");
        f.btSaveClick();
        focus.push_back(focused());
        // A zero amount and a negative amount are both refused at the amount field, just like an
        // empty one.
        f.dbeSumma()->setText("0");
        f.btSaveClick();
        focus.push_back(focused());
        f.dbeSumma()->setText("-3");
        f.btSaveClick();
        focus.push_back(focused());
        f.dbeSumma()->setText("10");
        // With the number, the amount and the payer's BIC filled in, the next gap is the payer's
        // account.
        the(f, "dbeBikPl")->setText(kSelfFormPayerBic);
        f.btSaveClick();
        focus.push_back(focused());
        f.reject();
    };
    EXPECT_EQ(fromTheBook(Qt::Key_Insert, act), TFrmSPlt::Result::Cancelled);
    EXPECT_EQ(focus,
              (std::vector<QString>{"edNumber", "dbeSumma", "dbeSumma", "dbeSumma", "dbeSchetPl"}));
    // Each of the five refusals beeps once and shows no message.
    EXPECT_EQ(prompt.beeps(), 5);
    EXPECT_TRUE(prompt.messages().empty()) << "the save's refusals say nothing";
    EXPECT_EQ(dm.DSDok.recordCount(), 0) << "the new row is gone";
    EXPECT_FALSE(dm.DSDok.isEditing());
}

TEST_F(SelfDocWindow, AnAccountWithAWrongKeyTurnsRedAndKeepsTheFocus) {
    std::string wrong = payeeAccount;
    // One digit of the correct account is changed: a 9 becomes 0 and any other digit goes up by
    // one, so the account no longer matches its BIC.
    wrong[8] = wrong[8] == '9' ? '0' : static_cast<char>(wrong[8] + 1);
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        f.edNumber()->setText("1");
        QLineEdit* account = the(f, "dbeSchetPol");
        // With no BIC no key is checked.
        account->setFocus();
        QTest::keyClicks(account, wrong.c_str());
        // Without a BIC the wrong account is accepted, and the focus moves on without the field
        // turning red.
        EXPECT_EQ(enter()->objectName(), "dbeInnPol");
        EXPECT_FALSE(account->property("lvRed").toBool());
        // With the bank's BIC the key is.
        the(f, "dbeBikPol")->setText(kSelfFormPayeeBic);
        account->setFocus();
        // With the payee's BIC set, the same account turns red and Enter leaves the focus on it.
        EXPECT_EQ(enter()->objectName(), "dbeSchetPol");
        EXPECT_TRUE(account->property("lvRed").toBool());
        // Putting the correct account back clears the red and lets the focus move on.
        account->setText(QString::fromStdString(payeeAccount));
        EXPECT_EQ(enter()->objectName(), "dbeInnPol");
        EXPECT_FALSE(account->property("lvRed").toBool());
        f.reject();
    };
    fromTheBook(Qt::Key_Insert, act);
    EXPECT_GE(prompt.beeps(), 1);
}

TEST_F(SelfDocWindow, NumberEndingInThousandsOffersTheNextAndTheLargestWraps) {
    const std::pair<const char*, const char*> cases[] = {{"10000", "10001"}, {"99000", "99001"}};
    for (const auto& [typed, corrected] : cases) {
        QString after;
        const auto act = [&](TFrmSPlt& f) {
            QApplication::setActiveWindow(&f);
            QTest::keyClicks(f.edNumber(), typed);
            // The number dialog is modal, so its handler is registered before Return; Retry is
            // expected to put the next number into the field.
            onNextModal([](QWidget* shown) {
                auto* dialog = qobject_cast<TNoDocErr*>(shown);
                ASSERT_NE(dialog, nullptr);
                QTest::mouseClick(dialog->RetryBtn(), Qt::LeftButton);
            });
            QTest::keyClick(f.edNumber(), Qt::Key_Return);
            // The editor is activated again after the dialog, and the short wait gives the focus
            // time to settle before it is read.
            QApplication::setActiveWindow(&f);
            QTest::qWait(20);
            after = f.focusWidget() != nullptr ? f.focusWidget()->objectName() : QString();
            EXPECT_EQ(f.edNumber()->text(), corrected);
            f.reject();
        };
        fromTheBook(Qt::Key_Insert, act);
        EXPECT_EQ(after, "edNumber") << "the focus returns to the number";
    }
}

TEST_F(SelfDocWindow, AnEditedDocumentWithItsBankOpenedAddsNoPartner) {
    const std::size_t partnersBefore = partnerNames().size();
    // The row is written before the list is opened, so F4 opens the editor on it in edit state.
    append(dm.DSDok, [&](data::Dataset& s) {
        SelfDocTyped d = SelfDocForNew(workDate);
        d.number = '8';  // a char: GCC 12 -O3 warns falsely (-Wrestrict) on this literal
        d.amount = "250.50";
        d.payer = {
            "7707083893", "ООО \"Ромашка\"", payerAccount, "Тверской банк", kSelfFormPayerBic,
            "",           "Тверь",           "",           "690101001"};
        d.payerKppChecked = true;
        d.payee = {"7736050003",
                   "АО \"Лютик\"",
                   payeeAccount,
                   "ПАО Сбербанк",
                   kSelfFormPayeeBic,
                   "",
                   "Москва",
                   "",
                   ""};
        d.purpose = "Оплата";
        // A filled payer status is expected to make the edit show the tax panel.
        d.budget.payerStatus = "01";
        WriteSelfDocRow(d, s);
    });
    dm.DSDok.first();
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        EXPECT_EQ(f.windowTitle(), "Платежное поручение (редактирование)");
        EXPECT_EQ(f.dbeSumma()->text(), "250.50");
        EXPECT_TRUE(the<QCheckBox>(f, "KPPCBox")->isChecked());
        EXPECT_TRUE(the(f, "KPPDBEdit")->isVisible());
        EXPECT_TRUE(f.NalogPanel()->isVisible());
        QLineEdit* bank = the(f, "edBnkPol");
        // The bank fields stay disabled until "Изменить" is checked; checking it makes them
        // editable.
        EXPECT_FALSE(bank->isEnabled());
        the<QCheckBox>(f, "PolCBox")->setChecked(true);
        EXPECT_TRUE(bank->isEnabled());
        EXPECT_FALSE(bank->isReadOnly());
        bank->setText(QStringLiteral("ПАО Сбербанк, филиал"));
        saveScreenshot(&f, QStringLiteral("self_doc_edit"));
        // After a successful save the box is cleared again, while the bank name that was typed is
        // stored.
        f.btSaveClick();
        EXPECT_FALSE(the<QCheckBox>(f, "PolCBox")->isChecked()) << "the save clears the box";
    };
    EXPECT_EQ(fromTheBook(Qt::Key_F4, act), TFrmSPlt::Result::Saved);
    ASSERT_EQ(dm.DSDok.recordCount(), 1);
    dm.DSDok.first();
    EXPECT_EQ(SelfDocFromRow(dm.DSDok).payee.bankName, "ПАО Сбербанк, филиал");
    EXPECT_EQ(dm.DSDok.text("POLE104"), "0");
    // Both parties are already in the directory, so their count stays the same after the save.
    EXPECT_EQ(partnerNames().size(), partnersBefore) << "both parties known";
}

// The amount in words goes with the payer's BIC typed next, Tab, Escape, or the focus coming to a
// field under it.
TEST_F(SelfDocWindow, TheAmountInWordsGoesWithTheNextFieldsKeysEscapeOrTheFieldUnderIt) {
    const auto act = [&](TFrmSPlt& f) {
        QApplication::setActiveWindow(&f);
        // The guard closes the editor however the helper below ends, so the modal loop always
        // returns.
        const auto closeAtEnd = qScopeGuard([&f] {
            if (f.isVisible()) f.reject();
        });
        testing::expectAmountWordsCloseEachWay(f, *f.amountWords(), f.dbeSumma(), "118");
    };
    // Nothing is saved, so the editor's result is Cancelled.
    EXPECT_EQ(fromTheBook(Qt::Key_Insert, act), TFrmSPlt::Result::Cancelled);
}

}  // namespace
}  // namespace lv::rubdocs
