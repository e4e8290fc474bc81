// The window of the ruble payment order from a currency account, driven as the operator does:
// Enter along the chain, keys into the boxes, the amounts kept consistent, the save's refusals
// with the focus on their control, the payee from the directories, and the order made by the
// register's own operations.

#include "currency/control/forms/rub_plat_form.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/storage/templates.h"
#include "core/text/text_helpers.h"
#include "currency/testing/cur_test_util.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/orders/forms/no_doc_err.h"

namespace lv::currency {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;
using testing::curOneRow;
using testing::curPacketTemplate;

// The BIKs the fixture's bank directory holds: two with an empty REAL column, one whose REAL
// column marks it ОТЗВ and one marked ИНФО. TheBankStateOfAPayeeNotInTheDirectoryRefusesOrWarns
// uses the last two to get a refusal and a warning.
constexpr const char* kRwBic = "044525225";
constexpr const char* kRwOtherBic = "044525333";
constexpr const char* kRwRevokedBic = "044525001";  // ОТЗВ
constexpr const char* kRwWarnedBic = "044525002";   // ИНФО
// The client's own account. The fixture writes it both into the packet's AccountPl and into
// sprMain's NSCHPL, so the payer account check passes until a case changes the packet's copy.
constexpr const char* kRwClientAccount = "40702840100000000001";
constexpr const char* kRwPartnerInn = "7707083893";

// Builds an account whose control digit agrees with the BIK. Position 8, the ninth character, is
// zeroed first so the key never depends on the digit already there, and is then overwritten with
// CalcAccountKey's result. Keying an already keyed account again for the same BIK therefore gives
// it back unchanged, which fillValid relies on when it passes kRwNewAccount.
std::string rwKeyed(const std::string& bic, std::string account) {
    account[8] = '0';
    account[8] = rubdocs::CalcAccountKey(bic, account);
    return account;
}

// Both accounts are keyed for kRwBic. The first is the partner directory's account. The second is
// one the directory lacks, so a saved order to it leaves a new partner waiting for stored().
const std::string kRwPartnerAccount = rwKeyed(kRwBic, "40702810000000000077");
const std::string kRwNewAccount = rwKeyed(kRwBic, "40702810500000000123");

// A message box that takes the window's activation away and gives it back, as a real one does.
class ActivatingPrompt : public ScriptedPrompt {
  public:
    // When active is set, shows a real modal QDialog owned by the active window, closes it through
    // onNextModal as soon as it is up, and reactivates the owner. The window under test thus loses
    // and regains its activation as with a real box. The recorded message and the scripted answer
    // come from ScriptedPrompt either way.
    PromptButton message(const PromptMessage& m) override {
        if (active) {
            QWidget* owner = QApplication::activeWindow();
            QDialog box(owner);
            box.setWindowTitle(QString::fromStdString(m.caption));
            // Armed before exec(), because exec() blocks until the box closes; armed after,
            // nothing would ever accept it.
            onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
            box.exec();
            // The window system gives the activation back to the owner.
            owner->activateWindow();
            // Waits for the activation to arrive, so the next step of the test already sees the
            // window active again.
            EXPECT_TRUE(QTest::qWaitForWindowActive(owner));
        }
        return ScriptedPrompt::message(m);
    }
    // Off by default, so only the test that needs the round trip gets it; that test sets it back
    // to false before the fixture ends.
    bool active = false;
};

// Counts the window's activations.
class ActivationCounter : public QObject {
  public:
    int count = 0;

  protected:
    // Only counts WindowActivate; returning false lets every event go on to the window.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowActivate) ++count;
        return false;
    }
};

// The fixture: an EDKV15 packet with one row of payer data, the four directories, the scripted
// prompt and a window that is built, shown and active. Tests that loop over cases mostly build a
// fresh one per case, so typing from one case never reaches another.
struct RubPlatWindow {
    data::Register packet{{}, "dEDKV15"};
    data::Register sprMain{{}, "DSprMain"};
    data::Register bank{{}, "DBank"};
    data::Register sprKlid{{}, "dSprKlid"};
    data::Register purposes{{}, "DSprNazPlt"};
    ActivatingPrompt prompt;
    std::unique_ptr<TfrmRubPlat> d;

    RubPlatWindow() {
        // The packet's fields come from the stored EDKV15 template; the dereference assumes
        // findTemplate has it.
        packet.loadFromBytes(std::string(*core::findTemplate("EDKV15")));
        packet.append();
        packet.setText("AccountPl", kRwClientAccount);
        packet.setText("NamePl", "ООО \"Лютик\"");
        packet.setText("CurTip", "USD");
        packet.setText("VidPl", "003");
        packet.setDate("EDDate", *Date::fromYmd(2026, 12, 14));
        // The requisites row repeats the packet's payer account. It carries the KPP that ticking
        // the KPP box copies, and an NPP number.
        curOneRow(sprMain, {{"NSCHPL", kRwClientAccount}, {"KPP", "770101001"}, {"NPP", "41"}});
        // Each bank row keeps the name in two parts (BANKPL padded to 35, then BANKPL1), the city,
        // region, correspondent account and the REAL state. The tests therefore expect the shown
        // bank name as the padded name followed directly by the second part.
        bank.loadFromBytes(curPacketTemplate(
            {"MFOPL", "BANKPL", "BANKPL1", "GORPL", "REGIONPL", "KSRPL", "REAL"}));
        addBank(kRwBic, "ПАО Банк", "");
        addBank(kRwOtherBic, "Банк Второй", "");
        addBank(kRwRevokedBic, "Банк Отозванный", "ОТЗВ");
        addBank(kRwWarnedBic, "Банк Уходящий", "ИНФО");
        // One partner, with the keyed account and kRwBic: the account shorthand finds it, and a
        // change of bank clears it.
        sprKlid.loadFromBytes(curPacketTemplate({"NAMEPL", "INNPL", "KPPPL", "NSCHPL", "MFOPL"}));
        sprKlid.append();
        sprKlid.setText("NAMEPL", "ООО Партнер");
        sprKlid.setText("INNPL", kRwPartnerInn);
        sprKlid.setText("KPPPL", "770201001");
        sprKlid.setText("NSCHPL", kRwPartnerAccount);
        sprKlid.setText("MFOPL", kRwBic);
        sprKlid.post();
        // The purposes directory starts empty, so ThePurposeIsKeptInItsDirectory can count exactly
        // the rows kept.
        purposes.loadFromBytes(curPacketTemplate({"TEXTLINE"}));

        // The window refers to the Register members. d is declared after them, so it is destroyed
        // before them.
        d = std::make_unique<TfrmRubPlat>(RubPlatDirectories{sprMain, bank, sprKlid, purposes},
                                          prompt);
        CurDialogSetup setup;
        // The new-order caption, which the first test compares with the window title, and 42 for
        // the number box.
        setup.details.caption = kCurRubPlatNewCaption;
        setup.details.numberBox = 42;
        // build() fills the controls without exec()'s modal loop, so the test drives the window
        // itself. Showing and activating follow, because focus and key checks need an active
        // window.
        d->build(packet, setup);
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
    }
    // Every fixture ends by requiring the scripted prompt to report no problems with the calls it
    // got.
    ~RubPlatWindow() { EXPECT_EQ(prompt.problems(), ""); }

    // real fills the REAL column: empty for a bank in good standing, or the state text the save's
    // bank check reacts to.
    void addBank(const char* bic, const char* name, const char* real) {
        bank.append();
        bank.setText("MFOPL", bic);
        bank.setText("BANKPL", core::PadRight(name, 35));
        bank.setText("BANKPL1", "филиал");
        bank.setText("GORPL", "Москва");
        bank.setText("REGIONPL", "МО");
        bank.setText("KSRPL", "30101810400000000225");
        bank.setText("REAL", real);
        bank.post();
    }

    // A missing control or one that is not a line edit fails the test with the control's name, and
    // the pointer is still returned.
    QLineEdit* line(const char* name) const {
        auto* e = qobject_cast<QLineEdit*>(d->control(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    QPlainTextEdit* memo(const char* name) const {
        return qobject_cast<QPlainTextEdit*>(d->control(name));
    }
    // Focuses the control, replaces its text by typing, and leaves it with Enter.
    void type(const char* name, const QString& text) {
        // qWait(0) lets the focus change's events run, so the handler of the control being left
        // fires before any key reaches this one.
        QWidget* w = d->control(name);
        w->setFocus();
        QTest::qWait(0);
        // A line edit is emptied with select-all and a Delete key, so the emptying goes through
        // the keyboard; a memo is simply cleared.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            m->clear();
        }
        typeText(w, text);
        // Enter is how a control is left along the window's chain, which runs its exit handler.
        // The last qWait(0) lets posted focus moves settle before the test reads the focus.
        QTest::keyClick(w, Qt::Key_Return);
        QTest::qWait(0);
    }
    // Compares without the blanks at either end of the field.
    std::string text(const char* name) const { return trimmed(line(name)->text().toStdString()); }
    // The objectName of the control holding the keyboard focus, or an empty name when nothing has
    // it.
    std::string focused() const {
        QWidget* w = QApplication::focusWidget();
        return w == nullptr ? std::string() : w->objectName().toStdString();
    }
    // The text of the last message shown, or an empty string when none was shown.
    std::string lastMessage() const {
        return prompt.messages().empty() ? std::string() : prompt.messages().back().text;
    }

    // An order every check passes, typed into the window, to a payee the directory lacks.
    void fillValid(const char* bic = kRwBic) {
        // Sets texts directly, without typing and without leaving any box, so the save itself must
        // take the amounts and the bank of the BIK. 1000 rubles at 80 agrees with 12.50 in
        // currency. The account is re-keyed for the BIK passed, so the save tests differ only in
        // the bank's state.
        line("dbeSumma")->setText(QStringLiteral("1000"));
        line("edKurs")->setText(QStringLiteral("80"));
        line("edValDebet")->setText(QStringLiteral("12.50"));
        line("DBEdit7")->setText(QString::fromLatin1(bic));
        line("dbeSchetPol")->setText(QString::fromStdString(rwKeyed(bic, kRwNewAccount)));
        line("dbeInnPol")->setText(QStringLiteral("7702070139"));
        line("dbeKppPol")->setText(QStringLiteral("770201002"));
        memo("edPol")->setPlainText(QStringLiteral("АО Новый"));
        memo("edNazn")->setPlainText(QStringLiteral("Оплата по счету № 5   "));
    }
};

// ---------------------------------------------------------------- keys

TEST(RubPlatWindow, EnterWalksTheChainAndTheKppBoxGoesToItsEdit) {
    RubPlatWindow f;
    EXPECT_EQ(f.d->windowTitle().toStdString(), kCurRubPlatNewCaption);
    EXPECT_EQ(f.focused(), "edNumber");
    // Starts from the control focused after showing and presses Enter until the save button has
    // the focus. The cap of 20 ends the loop if the chain cycles or never reaches btSave.
    std::vector<std::string> walked{f.focused()};
    while (walked.back() != "btSave" && walked.size() < 20) {
        lv::ui::testing::pressEnter();
        walked.push_back(f.focused());
    }
    const std::vector<std::string> chain{
        "edNumber",  "meData", "cbVidPl", "dbeSumma", "DBEdit7", "dbeSchetPol", "dbeInnPol",
        "dbeKppPol", "edPol",  "Ochered", "edNazn",   "edKurs",  "edValDebet",  "btSave"};
    EXPECT_EQ(walked, chain);
    EXPECT_TRUE(f.d->isVisible()) << "Enter reached the button, it did not press it";

    // The payer's KPP box: cleared it hides its edit and Enter goes to the amount.
    QWidget* box = f.d->control("KPPCBox");
    // With the box cleared, its KPP edit is hidden, so Enter goes from the box straight to the
    // ruble amount.
    box->setFocus();
    EXPECT_FALSE(f.line("KPPDBEdit")->isVisible());
    EXPECT_EQ(lv::ui::testing::pressEnter(), f.d->control("dbeSumma"));
    box->setFocus();
    // Space ticks the box. Ticking fills the edit with sprMain's KPP and writes KppPl into the
    // packet at once, and Enter then goes into the edit instead of past it.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(f.text("KPPDBEdit"), "770101001") << "ticking copies the client's KPP";
    EXPECT_EQ(f.packet.text("KppPl"), "770101001");
    EXPECT_EQ(lv::ui::testing::pressEnter(), f.d->control("KPPDBEdit"));
}

TEST(RubPlatWindow, AmountBoxesTakeOnlyWhatKeepsTheirDecimals) {
    struct Case {
        const char* box;
        const char* before;
        const char* typed;
        const char* after;
    };
    // Each case puts before into the box with the cursor at its end, types typed key by key and
    // expects after. A refused key leaves the text as it was, so the ruble and currency boxes keep
    // at most two decimals and the rate box four.
    const Case cases[] = {
        {"dbeSumma", "12.3", "5", "12.35"},        // the second decimal
        {"dbeSumma", "12.34", "5", "12.34"},       // no third
        {"dbeSumma", "10", "-+", "10"},            // no sign
        {"dbeSumma", "10", "eж", "10"},            // no letter, Latin or not
        {"edKurs", "80.123", "4", "80.1234"},      // the rate takes four decimals
        {"edKurs", "80.1234", "5", "80.1234"},     // ... and no fifth
        {"edValDebet", "10.5", ".", "10.5"},       // no second separator
        {"edValDebet", "10.5", ",", "10.5"},       // ... of either kind
        {"edValDebet", "1234", ".56", "1234.56"},  // the separator, then two decimals
    };
    RubPlatWindow f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.before + " + " + c.typed);
        QLineEdit* e = f.line(c.box);
        e->setFocus();
        // setText passes no key through the box's filter, so only the keys typed after it are
        // judged.
        e->setText(QString::fromUtf8(c.before));
        // end(false) puts the cursor after the last character without selecting, so every typed
        // key is appended.
        e->end(false);
        typeText(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text().toStdString(), c.after);
    }
    // A separator in the middle that would leave three decimals is refused.
    QLineEdit* rub = f.line("dbeSumma");
    rub->setText(QStringLiteral("1234"));
    // With the cursor after the first digit, "1.234" would have three decimals, so the separator
    // is refused though the box has none yet.
    rub->setCursorPosition(1);
    typeText(rub, QStringLiteral("."));
    EXPECT_EQ(rub->text(), QStringLiteral("1234"));
    rub->clear();
}

TEST(RubPlatWindow, ThePayeeAccountShorthandFindsThePartnerAndFillsThePayee) {
    RubPlatWindow f;
    // Nine characters, a comma typed for the dot, the last two digits; letters are dropped.
    const QString typed =
        QString::fromStdString(kRwPartnerAccount.substr(0, 9)) + QStringLiteral(",x77");
    // Leaving the box expands the shorthand to the full account and writes AccountPol. The partner
    // found with that account then fills the payee's INN, name and BIK, and the bank directory
    // fills the bank's name and city.
    f.type("dbeSchetPol", typed);
    EXPECT_EQ(f.text("dbeSchetPol"), kRwPartnerAccount);
    EXPECT_EQ(f.packet.text("AccountPol"), kRwPartnerAccount);
    EXPECT_EQ(f.text("dbeInnPol"), kRwPartnerInn);
    EXPECT_EQ(f.memo("edPol")->toPlainText().toStdString(), "ООО Партнер");
    EXPECT_EQ(f.text("DBEdit7"), kRwBic);
    EXPECT_EQ(f.text("EDBNKPOL"), core::PadRight("ПАО Банк", 35) + "филиал");
    EXPECT_EQ(f.text("dbeGorodPol"), "Москва");
    // The move to the sequence comes after the Enter has been handled, so events are let run
    // before the focus is read.
    QTest::qWait(20);
    EXPECT_EQ(f.focused(), "Ochered") << "a partner found sends the focus on to the sequence";
    // fromDirectory marks the payee as filled from the partner directory;
    // APayeeFromTheDirectoryIsClearedWhenItsBankChanges shows what that means when the bank
    // changes.
    EXPECT_TRUE(f.d->state().payee.fromDirectory);
    EXPECT_EQ(f.prompt.beeps(), 1) << "only the dropped letter beeped";

    // A wrong control key beeps and paints the account red.
    const int beeps = f.prompt.beeps();
    // Moves the control digit at position 8 to another digit, wrapping 9 to 0, so the account no
    // longer agrees with kRwBic's key.
    std::string wrong = kRwPartnerAccount;
    wrong[8] = wrong[8] == '9' ? '0' : static_cast<char>(wrong[8] + 1);
    f.type("dbeSchetPol", QString::fromStdString(wrong));
    EXPECT_EQ(f.prompt.beeps(), beeps + 1);
    // The red mark is the widget's lvRed property, so the test reads the property rather than a
    // colour.
    EXPECT_TRUE(f.line("dbeSchetPol")->property("lvRed").toBool());
}

TEST(RubPlatWindow, TheNumberBoxRefusesZeroAndOffersTheNextForThousands) {
    RubPlatWindow f;
    // Zero is refused with a message, and the focus stays in the number box.
    f.type("edNumber", QStringLiteral("0"));
    EXPECT_EQ(f.lastMessage(), "Номер документа не должен быть нулем! Повторите ввод.");
    EXPECT_EQ(f.prompt.messages().back().caption, "Не могу принять номер документа");
    EXPECT_EQ(f.focused(), "edNumber");

    // A number ending in "000": the rejected-number dialog, whose retry puts in the next one.
    bool asked = false;
    // Armed before typing, because the rejected-number dialog opens modally while the Enter is
    // being handled. The handler checks that the dialog is a TNoDocErr given 5000, then presses
    // its retry.
    onNextModal([&](QWidget* top) {
        auto* dialog = qobject_cast<rubdocs::TNoDocErr*>(top);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->DocNumber, 5000);
        dialog->RetryBtn()->click();
    });
    f.type("edNumber", QStringLiteral("5000"));
    EXPECT_TRUE(asked);
    // The window system gives the activation back once the dialog is gone.
    f.d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.d.get()));
    // The retry puts 5000 + 1 into the box and keeps the focus there, so a plain Enter accepts it.
    EXPECT_EQ(f.text("edNumber"), "5001");
    EXPECT_EQ(f.focused(), "edNumber");
    lv::ui::testing::pressEnter();
    EXPECT_EQ(f.focused(), "meData") << "the number offered is taken";
}

TEST(RubPlatWindow, ThePurposeIsKeptInItsDirectory) {
    RubPlatWindow f;
    // Each click of SaveNaznBtn keeps the memo's text. The trailing blanks are dropped, and a text
    // of blanks alone adds no row, so exactly one row results.
    f.memo("edNazn")->setPlainText(QStringLiteral("Оплата по договору   "));
    qobject_cast<QToolButton*>(f.d->control("SaveNaznBtn"))->click();
    f.memo("edNazn")->setPlainText(QStringLiteral("   "));
    qobject_cast<QToolButton*>(f.d->control("SaveNaznBtn"))->click();
    data::OpenForScope open(f.purposes);
    ASSERT_EQ(f.purposes.recordCount(), 1) << "a blank purpose is not kept";
    f.purposes.first();
    EXPECT_EQ(f.purposes.text("TEXTLINE"), "Оплата по договору");
}

// ---------------------------------------------------------------- amounts

TEST(RubPlatWindow, LeavingTheBoxesFillsTheMissingAmountEitherWay) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> typed;
        const char* rub;
        const char* rate;
        const char* debit;
    };
    // Each case types two boxes in order and expects the third to be derived: rubles = currency ×
    // rate, the rate = rubles ÷ currency to four decimals, and the currency = rubles ÷ rate. For
    // example, 100 rubles and 3 in currency give a rate of 33.3333, and 0.05 in currency at 0.1
    // gives 0.005 rubles, rounded up to 0.01.
    const Case cases[] = {
        {{{"dbeSumma", "1000"}, {"edKurs", "80"}}, "1000.00", "80.0000", "12.50"},
        {{{"edValDebet", "12.5"}, {"edKurs", "80"}}, "1000.00", "80.0000", "12.50"},
        {{{"dbeSumma", "100"}, {"edValDebet", "3"}}, "100.00", "33.3333", "3.00"},
        {{{"edValDebet", "0.05"}, {"edKurs", "0.1"}}, "0.01", "0.1000", "0.05"},  // 0.005 up
    };
    for (const Case& c : cases) {
        // A fresh window per case, so no amount from an earlier case takes part.
        RubPlatWindow f;
        std::string trace;
        for (const auto& [box, text] : c.typed) trace += std::string(box) + "=" + text + " ";
        SCOPED_TRACE(trace);
        for (const auto& [box, text] : c.typed) f.type(box, QString::fromLatin1(text));
        EXPECT_EQ(f.text("dbeSumma"), c.rub);
        EXPECT_EQ(f.text("edKurs"), c.rate);
        EXPECT_EQ(f.text("edValDebet"), c.debit);
        // In every case the credit box shows the debit, and PaymentValCt equals PaymentValDt.
        EXPECT_EQ(f.text("edValCredit"), c.debit) << "the credit follows the debit";
        EXPECT_EQ(f.packet.value("PaymentValCt").asDecimal(2),
                  f.packet.value("PaymentValDt").asDecimal(2));
    }
}

TEST(RubPlatWindow, TheRubleAmountIsSaidInWordsAndABadAmountIsSaidNotThrown) {
    RubPlatWindow f;
    // Leaving the ruble box shows exactly one message, with the amount in words. Its text starts
    // with a fixed prefix, checked by rfind at position 0, and the focus goes on to the payee's
    // BIK.
    f.type("dbeSumma", QStringLiteral("1000"));
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages()[0].caption, "Ввод суммы документа");
    EXPECT_EQ(f.lastMessage().rfind("Сумма прописью: ", 0), 0u) << f.lastMessage();
    EXPECT_EQ(f.focused(), "DBEdit7");

    // Text that reached a box otherwise than by typing (pasted, say).
    struct Case {
        const char* box;
        const char* text;
        const char* message;
    };
    // Text set directly skips the key filter, so the exit handler's parse meets it. A letter, a
    // second separator or an exponent gives kRubPlatBadAmount, and a minus sign gets its own
    // message. Either way the error is shown rather than thrown, and the focus stays in the box.
    const Case cases[] = {
        {"dbeSumma", "12x", kRubPlatBadAmount},
        {"dbeSumma", "-5", "Сумма не может быть отрицательной !"},
        {"edKurs", "1.2.3", kRubPlatBadAmount},
        {"edValDebet", "1e5", kRubPlatBadAmount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* e = f.line(c.box);
        e->setFocus();
        e->setText(QString::fromUtf8(c.text));
        QTest::keyClick(e, Qt::Key_Return);
        QTest::qWait(0);
        EXPECT_EQ(f.lastMessage(), c.message);
        EXPECT_EQ(f.focused(), c.box) << "the focus stays";
        // The box is emptied and left again, so each case starts from an empty amount.
        e->clear();
        QTest::keyClick(e, Qt::Key_Return);
    }
    // units counts hundredths at two decimals, so 0 means the emptied box took no amount.
    EXPECT_EQ(f.packet.value("PaymentRub").asDecimal(2).units, 0)
        << "an emptied ruble box is no amount";
}

TEST(RubPlatWindow, EscapeClosesWithoutTheAmountInWords) {
    RubPlatWindow f;
    QLineEdit* rub = f.line("dbeSumma");
    rub->setFocus();
    typeText(rub, QStringLiteral("1000"));
    // Escape closes the window while the ruble box still holds text never left by Enter: no
    // message in words is shown, and PaymentRub stays null.
    QTest::keyClick(rub, Qt::Key_Escape);
    QTest::qWait(0);
    EXPECT_FALSE(f.d->isVisible());
    // 0 is the result of a window closed without saving; a save gives 1.
    EXPECT_EQ(f.d->result(), 0);
    EXPECT_TRUE(f.prompt.messages().empty()) << f.lastMessage();
    EXPECT_TRUE(f.packet.isNull("PaymentRub")) << "nothing typed was taken";
}

// ---------------------------------------------------------------- save

TEST(RubPlatWindow, ARefusedSaveSaysWhyAndPutsTheFocusOnItsControl) {
    struct Case {
        const char* what;
        std::function<void(RubPlatWindow&)> spoil;
        const char* focus;
        const char* message;  // null: a beep alone
    };
    // Each case starts from fillValid, spoils one thing and saves; a null message means the
    // refusal is a beep alone. A foreign payer account is set in the packet, not in a control, and
    // the focus still lands on DBEdit3.
    const Case cases[] = {
        {"no number", [](RubPlatWindow& f) { f.line("edNumber")->clear(); }, "edNumber", nullptr},
        {"an unknown bank",
         [](RubPlatWindow& f) { f.line("DBEdit7")->setText(QStringLiteral("044525999")); },
         "DBEdit7", nullptr},
        {"a foreign payer account",
         [](RubPlatWindow& f) { f.packet.setText("AccountPl", "40702840100000000002"); }, "DBEdit3",
         "Недопустимый счет плательщика! Проверьте настройку реквизитов организации."},
        {"a short account",
         [](RubPlatWindow& f) { f.line("dbeSchetPol")->setText(QStringLiteral("4070281")); },
         "dbeSchetPol", nullptr},
        {"a wrong control key",
         [](RubPlatWindow& f) {
             // The keyed account with its control digit moved by one, as in the shorthand test.
             std::string a = rwKeyed(kRwBic, kRwNewAccount);
             a[8] = a[8] == '9' ? '0' : static_cast<char>(a[8] + 1);
             f.line("dbeSchetPol")->setText(QString::fromStdString(a));
         },
         "dbeSchetPol", nullptr},
        {"an INN of 11 digits",
         [](RubPlatWindow& f) { f.line("dbeInnPol")->setText(QStringLiteral("77020701391")); },
         "dbeInnPol", "ИНН может быть 10 или 12 символов !"},
        {"no name", [](RubPlatWindow& f) { f.memo("edPol")->clear(); }, "edPol", nullptr},
        {"no purpose", [](RubPlatWindow& f) { f.memo("edNazn")->setPlainText("   "); }, "edNazn",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RubPlatWindow f;
        f.fillValid();
        c.spoil(f);
        const int beeps = f.prompt.beeps();
        // On any refusal the window stays up with the result 0.
        f.d->btSave()->click();
        QTest::qWait(0);
        EXPECT_TRUE(f.d->isVisible());
        EXPECT_EQ(f.d->result(), 0);
        EXPECT_EQ(f.focused(), c.focus);
        if (c.message != nullptr) {
            EXPECT_EQ(f.lastMessage(), c.message);
        }
        // Every case must beep except the INN one, for which only the message is checked.
        if (c.message == nullptr || std::string(c.focus) != "dbeInnPol") {
            EXPECT_GT(f.prompt.beeps(), beeps);
        }
        // fillValid's payee is unknown to the directory, and a refused save still adds no partner.
        EXPECT_EQ(f.sprKlid.recordCount(), 1) << "a refused order adds no partner";
    }
}

TEST(RubPlatWindow, TheBankStateOfAPayeeNotInTheDirectoryRefusesOrWarns) {
    struct Case {
        const char* bic;
        bool saved;
        const char* caption;
        const char* message;
    };
    // The payee typed is not a partner. The REAL state of the chosen bank decides the outcome: the
    // revoked bank refuses with an error and the focus on the BIK, while the warned bank shows a
    // warning and saves anyway.
    const Case cases[] = {
        {kRwRevokedBic, false, "Ошибка",
         "По данным Банка России у выбранного банка отозвана лицензия!"},
        {kRwWarnedBic, true, "Внимание",
         "По данным Банка России у выбранного банка предстоит прекращение расчетов!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bic);
        RubPlatWindow f;
        f.fillValid(c.bic);
        f.d->btSave()->click();
        QTest::qWait(0);
        ASSERT_FALSE(f.prompt.messages().empty());
        const PromptMessage& m = f.prompt.messages().back();
        EXPECT_EQ(m.caption, c.caption);
        EXPECT_EQ(m.text, c.message);
        // A saved order gives the result 1 and hides the window; a refused one gives 0 and keeps
        // it shown.
        EXPECT_EQ(f.d->result(), c.saved ? 1 : 0);
        EXPECT_EQ(f.d->isVisible(), !c.saved);
        if (!c.saved) {
            EXPECT_EQ(f.focused(), "DBEdit7");
        }
    }
}

TEST(RubPlatWindow, ASavedOrderIsWrittenAndItsNewPayeeWaitsForTheRegister) {
    RubPlatWindow f;
    f.fillValid();
    // Set directly; the save takes it into EDNo as 57.
    f.line("edNumber")->setText(QStringLiteral("57"));
    f.d->btSave()->click();
    QTest::qWait(0);
    ASSERT_EQ(f.d->result(), 1) << f.lastMessage() << " focus " << f.focused();
    EXPECT_EQ(f.packet.integer("EDNo"), 57);
    // The save drops the purpose's trailing blanks and writes the number sign as the letter N.
    EXPECT_EQ(f.packet.text("Notes"), "Оплата по счету N 5");
    EXPECT_EQ(f.packet.text("VidOp"), "01");
    EXPECT_EQ(f.packet.text("BankPol"), core::PadRight("ПАО Банк", 35) + "филиал")
        << "the bank of the BIK saved, though its edit was never left";
    // The correspondent account also comes from the bank directory's row for the BIK.
    EXPECT_EQ(f.packet.text("CorrAccountPol"), "30101810400000000225");
    // 1000 rubles at two decimals is 100000 units.
    EXPECT_EQ(f.packet.value("PaymentRub").asDecimal(2).units, 100000);
    EXPECT_EQ(f.sprKlid.recordCount(), 1) << "nothing is added before the register has the order";
    // Called twice; only the first call adds the partner, with the name, account, BIK and KPP
    // typed for the payee.
    f.d->stored();
    f.d->stored();
    ASSERT_EQ(f.sprKlid.recordCount(), 2) << "added once";
    f.sprKlid.last();
    EXPECT_EQ(f.sprKlid.text("NAMEPL"), "АО Новый");
    EXPECT_EQ(f.sprKlid.text("NSCHPL"), kRwNewAccount);
    EXPECT_EQ(f.sprKlid.text("MFOPL"), kRwBic);
    EXPECT_EQ(f.sprKlid.text("KPPPL"), "770201002");
}

// ---------------------------------------------------------------- the payee kept

TEST(RubPlatWindow, TypedPayeeDataSurvivesAMessageBoxAndAChangeOfBank) {
    RubPlatWindow f;
    // Counts activations, to prove the message box really took the activation away and gave it
    // back.
    ActivationCounter activations;
    f.d->installEventFilter(&activations);
    // From here on, every message goes through a real modal box.
    f.prompt.active = true;
    f.type("DBEdit7", QString::fromLatin1(kRwBic));
    // These payee fields are set without leaving their boxes; the message box and the change of
    // bank below must leave them in the controls.
    f.line("dbeSchetPol")->setText(QString::fromStdString(kRwNewAccount));
    f.line("dbeInnPol")->setText(QStringLiteral("7702070139"));
    f.memo("edPol")->setPlainText(QStringLiteral("АО Новый"));
    // The amount in words is a box: the window loses its activation and gets it back.
    f.type("dbeSumma", QStringLiteral("1000"));
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    QTest::qWait(20);
    EXPECT_GE(activations.count, 1) << "the box did not take the activation away";
    EXPECT_TRUE(f.d->isActiveWindow());

    // The new BIK replaces the shown bank, but the payee typed by hand did not come from the
    // directory, so it stays.
    f.type("DBEdit7", QString::fromLatin1(kRwOtherBic));
    EXPECT_EQ(f.text("EDBNKPOL"), core::PadRight("Банк Второй", 35) + "филиал");
    EXPECT_EQ(f.text("dbeSchetPol"), kRwNewAccount);
    EXPECT_EQ(f.text("dbeInnPol"), "7702070139");
    EXPECT_EQ(f.memo("edPol")->toPlainText().toStdString(), "АО Новый");
    f.prompt.active = false;
}

TEST(RubPlatWindow, APayeeFromTheDirectoryIsClearedWhenItsBankChanges) {
    RubPlatWindow f;
    f.type("dbeSchetPol", QString::fromStdString(kRwPartnerAccount));
    ASSERT_EQ(f.text("dbeInnPol"), kRwPartnerInn);
    // A payee filled from the directory goes with its BIK, so a new BIK empties the INN, the
    // account and the name.
    f.type("DBEdit7", QString::fromLatin1(kRwOtherBic));
    EXPECT_EQ(f.text("dbeInnPol"), "");
    EXPECT_EQ(f.text("dbeSchetPol"), "");
    EXPECT_EQ(f.memo("edPol")->toPlainText().toStdString(), "");
    // Until an account says otherwise the payee is still the directory's: a further change of
    // bank forgets what was put in meanwhile.
    f.line("dbeInnPol")->setText(QStringLiteral("7702070139"));
    f.type("DBEdit7", QString::fromLatin1(kRwBic));
    EXPECT_EQ(f.text("dbeInnPol"), "");
    // A new payee's account the directory does not know: what is typed now survives the bank.
    f.type("dbeSchetPol", QString::fromStdString(kRwNewAccount));
    f.line("dbeInnPol")->setText(QStringLiteral("7702070139"));
    f.type("DBEdit7", QString::fromLatin1(kRwOtherBic));
    EXPECT_EQ(f.text("dbeInnPol"), "7702070139");
    EXPECT_EQ(f.text("dbeSchetPol"), kRwNewAccount);
}

// ---------------------------------------------------------------- through the register

TEST(RubPlatWindow, TheRegisterAddsTheNewPayeeOnceAndOnlyForASavedOrder) {
    // CurWorkspace supplies the register's files, sprMain and prompt. The fixture is kept only for
    // its bank, partner and purpose directories, and its window is hidden so that it takes no
    // part.
    testing::CurWorkspace w;
    TempDir work;
    RubPlatWindow dirs;  // the directories (its own window stays unused)
    dirs.d->hide();
    CurOperationsEnv env{w.curFiles,
                         w.sprMain,
                         w.curMain,
                         w.prompt,
                         w.mainIni,
                         w.dir.path(),
                         *Date::fromYmd(2026, 12, 14)};
    env.workDir = work.path();
    // chooseKind always answers 13, and the makeDialog check expects that kind to have the EDKV15
    // layout.
    env.chooseKind = [] { return std::optional<int>(13); };
    // Every window the register asks for is a fresh TfrmRubPlat on the workspace's sprMain and
    // prompt and the fixture's other directories.
    env.makeDialog = [&](const CurDocKind& kind) -> std::unique_ptr<CurDocDialog> {
        EXPECT_STREQ(kind.maket, "EDKV15");
        return std::make_unique<TfrmRubPlat>(
            RubPlatDirectories{w.sprMain, dirs.bank, dirs.sprKlid, dirs.purposes}, w.prompt);
    };
    // `save`: fill and save, else fill and cancel.
    const auto order = [&](bool save) {
        // Each call runs NewCurDoc once, with a handler that fills the modal window and presses
        // save or cancel. It checks that the partner count has not moved while the window is up,
        // then returns NewCurDoc's answer.
        bool acted = false;
        const std::int64_t partners = dirs.sprKlid.recordCount();
        onNextModal([&](QWidget* top) {
            auto* d = qobject_cast<TfrmRubPlat*>(top);
            ASSERT_NE(d, nullptr);
            acted = true;
            auto line = [d](const char* n) { return qobject_cast<QLineEdit*>(d->control(n)); };
            line("dbeSumma")->setText(QStringLiteral("1000"));
            line("edKurs")->setText(QStringLiteral("80"));
            line("DBEdit7")->setText(QString::fromLatin1(kRwBic));
            line("dbeSchetPol")->setText(QString::fromStdString(kRwNewAccount));
            line("dbeInnPol")->setText(QStringLiteral("7702070139"));
            qobject_cast<QPlainTextEdit*>(d->control("edPol"))->setPlainText("АО Новый");
            qobject_cast<QPlainTextEdit*>(d->control("edNazn"))->setPlainText("Оплата");
            (save ? d->btSave() : d->btCancel())->click();
            // A window left open by a refused save is rejected, so NewCurDoc can return and the
            // test goes on.
            if (d->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                d->reject();
            }
            EXPECT_EQ(dirs.sprKlid.recordCount(), partners)
                << "nothing is added while the window is up";
        });
        const bool added = NewCurDoc(env);
        EXPECT_TRUE(acted);
        return added;
    };
    // The cancelled order returns false and adds nobody. The first saved order adds the new payee,
    // and the second finds it already a partner, so curFiles ends with the two saved orders and
    // sprKlid with two rows.
    EXPECT_FALSE(order(false));
    EXPECT_EQ(dirs.sprKlid.recordCount(), 1) << "a cancelled order adds nobody";
    EXPECT_TRUE(order(true));
    EXPECT_EQ(dirs.sprKlid.recordCount(), 2);
    EXPECT_TRUE(order(true));
    EXPECT_EQ(dirs.sprKlid.recordCount(), 2) << "the payee is a partner now";
    EXPECT_EQ(w.curFiles.recordCount(), 2);

    // An order opened again is edited under its own caption, with its number in the box.
    std::string caption, number;
    onNextModal([&](QWidget* top) {
        auto* d = qobject_cast<TfrmRubPlat*>(top);
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle().toStdString();
        number = trimmed(qobject_cast<QLineEdit*>(d->control("edNumber"))->text().toStdString());
        d->btCancel()->click();
    });
    // first() reopens one of the two saved orders, so the number check below accepts either
    // order's number.
    w.curFiles.first();
    // Cancelling the reopened order makes EditCurDoc return false.
    EXPECT_FALSE(EditCurDoc(env));
    EXPECT_EQ(caption, kCurRubPlatEditCaption);
    EXPECT_TRUE(number == "42" || number == "43") << number;
    EXPECT_EQ(w.sprMain.integer("NPP"), 43) << "each saved order moved the client's number on";
    EXPECT_EQ(w.prompt.problems(), "");
}

// ---------------------------------------------------------------- the picture

TEST(RubPlatWindow, AFilledWindowLooksRight) {
    RubPlatWindow f;
    // The payee from the directory, the amounts, the purpose and the ticked KPP box give every
    // part of the window content for the picture.
    f.type("dbeSchetPol", QString::fromStdString(kRwPartnerAccount));
    f.type("dbeSumma", QStringLiteral("1000"));
    f.type("edKurs", QStringLiteral("80.5"));
    f.memo("edNazn")->setPlainText(QStringLiteral("Оплата по договору № 7 от 01.12.2026"));
    f.d->control("KPPCBox")->setFocus();
    QTest::keyClick(f.d->control("KPPCBox"), Qt::Key_Space);
    f.d->resize(900, f.d->sizeHint().height());
    QTest::qWait(20);
    // 1000 ÷ 80.5 = 12.422…, shown to two decimals as 12.42.
    EXPECT_EQ(f.text("edValDebet"), "12.42");
    // The debit currency label shows the packet's CurTip, USD.
    EXPECT_EQ(qobject_cast<QLabel*>(f.d->findChild<QLabel*>("lbCurDt"))->text().toStdString(),
              "USD");
    EXPECT_FALSE(saveScreenshot(f.d.get(), QStringLiteral("rub_plat")).isEmpty());
}

}  // namespace
}  // namespace lv::currency
