// The currency payment order editor on the CURDOC table of a workspace, driven as the list drives
// it: the row appended or put into edit, the editor shown with its setup, keys typed at the
// focus.
#include "currency/orders/forms/cur_plat_edit_form.h"

#include "core/documents/document_number.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "currency/orders/cur_plat_editor.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/amount_words_box_test_util.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::currency {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::pressEnter;
using lv::ui::testing::saveScreenshot;

// Bank identifier for every account key built below and for the row's CODEBIC, so the accounts and
// the bank agree.
constexpr const char* kFormCurBic = "044525225";

// Passes the bare account through withAccountKey with the form's bank identifier, so the account
// carries a control key that matches that bank.
std::string curFormAccount(const char* account) {
    return rubdocs::testing::withAccountKey(kFormCurBic, account);
}

class CurPlatEditWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // CURDOC stays open for the whole test, as the list keeps it open. CURMAIN is opened only
        // for the scope of this edit.
        w.dm.dCurDoc.open();
        // A client in US dollars, as the rows below are.
        data::OpenForScope open(w.dm.dCurMain);
        w.dm.dCurMain.first();
        w.dm.dCurMain.edit();
        w.dm.dCurMain.setInteger("CUR", 840);
        w.dm.dCurMain.setText("CURLAT", "USD");
        w.dm.dCurMain.post();
    }
    // Any problem the prompt recorded during a test fails it here, even when every assertion
    // passed.
    void TearDown() override { EXPECT_TRUE(w.prompt.problems().empty()) << w.prompt.problems(); }

    // Sets the client type that decides the payer block and the Enter chain. NDOK 7 is the counter
    // the save reads, so the first save of a day writes NPPFOR 8.
    void clientType(int typecl) {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        w.dm.DSprMain.edit();
        w.dm.DSprMain.setInteger("TYPECL", typecl);
        w.dm.DSprMain.setInteger("NDOK", 7);
        w.dm.DSprMain.post();
    }

    // A new row as the list prepares it, with a debited account that passes its checks.
    void newRow() {
        data::Dataset& d = w.dm.dCurDoc;
        d.append();
        d.setText("CURNAME", "Доллар США");
        d.setText("CURLAT", "USD");
        d.setText("NSCHPL", curFormAccount("40702840000000000001"));
        d.setText("CLACC", curFormAccount("40702840500000012345"));
        d.setText("CODEBIC", kFormCurBic);
        d.setText("PLAT1", "ООО \"Лютик\"");
    }

    // The setup a new document gets: number 42, a fixed date, and the amount cleared on show.
    static CurPlatEditSetup newSetup() {
        CurPlatEditSetup s;
        s.caption = "Валютное платежное поручение (новый документ)";
        s.number = "42";
        s.date = Date::fromYmd(2026, 3, 5);
        s.clearAmount = true;
        return s;
    }

    // Shows the editor and runs `act` once it is up; the editor's result.
    int run(TfrmCurPlatEdit& f, const CurPlatEditSetup& setup,
            std::function<void(TfrmCurPlatEdit&)> act) {
        // A zero-delay timer fires only once exec's own event loop is running, so act sees the
        // editor shown and focused. `f` is captured by reference because the editor outlives this
        // call.
        QTimer::singleShot(0, &f, [&f, act = std::move(act)] {
            QApplication::setActiveWindow(&f);
            act(f);
            // act may already have closed the editor by a save, Escape or cancel. It is rejected
            // only when still open, so execFor always returns.
            if (f.isVisible()) f.reject();
        });
        return f.execFor(setup);
    }

    static QString focused() {
        QWidget* fw = QApplication::focusWidget();
        // The object name of the focused widget, or an empty string when nothing has focus.
        return fw == nullptr ? QString() : fw->objectName();
    }
    static void typeAt(QWidget* wdg, const char* text) {
        wdg->setFocus();
        // Selecting all first makes the typed text replace a line edit's value instead of being
        // appended to it. A plain text edit gets no selection and takes the keys at its cursor.
        if (auto* line = qobject_cast<QLineEdit*>(wdg)) line->selectAll();
        QTest::keyClicks(wdg, QString::fromUtf8(text));
    }
    static QLineEdit* line(TfrmCurPlatEdit& f, const char* name) {
        return qobject_cast<QLineEdit*>(f.control(name));
    }

    rubdocs::testing::DocWorkspace w;
};

// Enter walks the chain of the client's type; the focused input is yellow; after a good amount
// its words show with the currency's code.
TEST_F(CurPlatEditWindow, EnterWalksTheChainOfTheClientsType) {
    // Runs both chains: 0 for an ordinary client, 3 for a credit institution.
    for (const int typecl : {0, 3}) {
        SCOPED_TRACE(typecl);
        clientType(typecl);
        newRow();
        TfrmCurPlatEdit f(w.dm, w.prompt);
        // The client type is read when the editor is built, before execFor.
        EXPECT_EQ(f.creditInstitution(), typecl == 3);
        std::vector<QString> walked;
        QString words;
        bool yellow = false;
        run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
            walked.push_back(focused());
            // The amount is typed first, so the words are ready when the walk reaches the field
            // after the amount. Focus then goes back to the number, where the walk starts.
            line(e, "dbeSumma")->setFocus();
            QTest::keyClicks(line(e, "dbeSumma"), "21.5");
            e.control("edNumber")->setFocus();
            for (int i = 0; i < 40; ++i) {
                QWidget* now = pressEnter();
                // The walk ends when Enter leaves the focus where it was (the end of the chain) or
                // nothing has focus. The bound of 40 stops a chain that loops.
                if (now == nullptr || now->objectName() == walked.back()) break;
                walked.push_back(now->objectName());
                if (now->objectName() == "dbeSwInt")
                    yellow = now->palette().color(QPalette::Base) == QColor(Qt::yellow);
                // The words are taken at the first field after the amount: the intermediary's name
                // for an ordinary client, the payer's name for a credit institution.
                if (now->objectName() == "dbeNameInt" || now->objectName() == "dbePlat")
                    if (words.isEmpty()) words = e.amountWords()->text();
            }
        });
        std::vector<QString> want;
        for (const std::string& name : CurPlatEnterChain(typecl == 3))
            want.push_back(name == "GrCharges" ? QStringLiteral("GrCharges0")
                                               : ui::toQString(name));
        EXPECT_EQ(walked, want);
        EXPECT_TRUE(yellow);
        // 21.5 shows as twenty-one and 50/100 in the currency's code.
        EXPECT_EQ(words, QStringLiteral("Сумма прописью: Двадцать один  50/100 USD"));
        EXPECT_TRUE(w.prompt.messages().empty());
    }
}

TEST_F(CurPlatEditWindow, ThePayerPanelIsTypedOnlyByACreditInstitution) {
    for (const int typecl : {0, 1, 2, 3}) {
        SCOPED_TRACE(typecl);
        clientType(typecl);
        TfrmCurPlatEdit f(w.dm, w.prompt);
        for (const std::string& name : CurPlatPayerInputs()) {
            QWidget* input = f.control(name.c_str());
            ASSERT_NE(input, nullptr) << name;
            // Payer inputs are either line edits or plain text edits. Anything that is not a line
            // edit is read as a plain text edit.
            const bool readOnly = qobject_cast<QLineEdit*>(input) != nullptr
                                      ? qobject_cast<QLineEdit*>(input)->isReadOnly()
                                      : qobject_cast<QPlainTextEdit*>(input)->isReadOnly();
            EXPECT_EQ(readOnly, typecl != 3) << name;
            // A read-only payer input is painted with the window colour, so it looks like the
            // dialog's background. A credit institution's editable inputs are not.
            EXPECT_EQ(input->palette().color(QPalette::Base) ==
                          QApplication::palette().color(QPalette::Window),
                      typecl != 3)
                << name;
        }
        // Click focus keeps these four out of the Tab order for every client type.
        for (const char* name : {"dbeCodeBic", "dbeNAMEORD", "dbeADRORD", "dbeCITYORD"})
            EXPECT_EQ(f.control(name)->focusPolicy(), Qt::ClickFocus) << name;
    }
}

TEST_F(CurPlatEditWindow, TheStatusLineAndTheBadInputsFollowTheSetup) {
    clientType(0);
    const QColor normal = QApplication::palette().color(QPalette::WindowText);
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    struct Case {
        const char* text;
        CurPlatStatusColour colour;
        QColor shown;
        unsigned bad;
    };
    // Each case pairs a status text and colour with the inputs marked bad. An empty status with no
    // colour shows the palette's normal text colour.
    const Case cases[] = {
        {"Отказ", CurPlatStatusColour::Red, Qt::red, 0},
        {"Проведено", CurPlatStatusColour::Highlight, highlight, 0},
        {"Некорректный документ", CurPlatStatusColour::Red, Qt::red,
         kCurPlatBadNumber | kCurPlatBadAmount | kCurPlatBadPayee | kCurPlatBadDate},
        {"Некорректный документ", CurPlatStatusColour::Red, Qt::red, kCurPlatBadAmount},
        {"", CurPlatStatusColour::None, normal, 0},
    };
    // One editor is reused for every case. Each run gets a fresh row and its own setup.
    TfrmCurPlatEdit f(w.dm, w.prompt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        newRow();
        CurPlatEditSetup s = newSetup();
        s.statusText = c.text;
        s.statusColour = c.colour;
        s.badInputs = c.bad;
        run(f, s, [&](TfrmCurPlatEdit& e) {
            EXPECT_EQ(e.bottomPanel()->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(e.bottomPanel()->palette().color(QPalette::WindowText), c.shown);
            // Each bad-input bit and the input that must carry its mark.
            const std::pair<unsigned, const char*> bits[] = {{kCurPlatBadNumber, "edNumber"},
                                                             {kCurPlatBadAmount, "dbeSumma"},
                                                             {kCurPlatBadPayee, "dbeNamePol"},
                                                             {kCurPlatBadDate, "meData"}};
            for (const auto& [bit, name] : bits) {
                QWidget* input = e.control(name);
                // The mark is kept in the input's lvRed property.
                EXPECT_EQ(input->property("lvRed").toBool(), (c.bad & bit) != 0) << name;
                // The mark shows on the field itself, also where it holds no text (an empty
                // amount): its frame is red.
                const QImage shot = input->grab().toImage();
                bool redSeen = false;
                for (int y = 0; y < shot.height() && !redSeen; ++y)
                    for (int x = 0; x < shot.width() && !redSeen; ++x) {
                        const QColor px = shot.pixelColor(x, y);
                        // A pixel counts as the red frame when red is above 200 and green and blue
                        // are both below 60.
                        redSeen = px.red() > 200 && px.green() < 60 && px.blue() < 60;
                    }
                EXPECT_EQ(redSeen, (c.bad & bit) != 0) << name;
            }
        });
    }
}

// Leaving the number: "12000" opens the number dialog, whose correction takes the next number;
// "0" and an empty number are refused with their messages; the focus stays.
TEST_F(CurPlatEditWindow, LeavingTheNumberRefusesWhatTheBankCannotTake) {
    clientType(0);
    newRow();
    TfrmCurPlatEdit f(w.dm, w.prompt);
    bool dialogShown = false;
    run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        QLineEdit* number = line(e, "edNumber");
        // The handler is registered before Enter. It then runs inside the modal loop that leaving
        // the number opens, and presses Retry there.
        typeAt(number, "12000");
        onNextModal([&](QWidget* shown) {
            auto* dialog = qobject_cast<rubdocs::TNoDocErr*>(shown);
            ASSERT_NE(dialog, nullptr);
            dialogShown = true;
            QTest::mouseClick(dialog->RetryBtn(), Qt::LeftButton);
        });
        pressEnter();
        // After the number dialog closes, the editor is made active again so that focus and the
        // key presses that follow go to it.
        QApplication::setActiveWindow(&e);
        QTest::qWait(20);
        EXPECT_TRUE(dialogShown);
        // Retry on 12000 takes the next number, 12001, and focus stays on the number.
        EXPECT_EQ(number->text(), "12001");
        EXPECT_EQ(focused(), "edNumber");
        for (const char* text : {"0", ""}) {
            typeAt(number, text);
            // Typing an empty string leaves the old text in place, so the field is cleared by
            // hand.
            if (*text == '\0') number->clear();
            EXPECT_EQ(pressEnter(), number);
        }
        typeAt(number, "43");
        EXPECT_EQ(pressEnter()->objectName(), "meData");
    });
    // Only "0" and the empty number give messages; 12000 gave the dialog instead. "0" gives the
    // zero text, and the empty number gives the not-whole text with its caption.
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[0].text, core::kNumberZeroText);
    EXPECT_EQ(w.prompt.messages()[1].text, core::kNumberNotWholeText);
    EXPECT_EQ(w.prompt.messages()[1].caption, core::kNumberCaption);
}

// An empty or zero amount is refused on leaving it; Escape in the amount closes the editor
// without the message and drops the row's changes.
TEST_F(CurPlatEditWindow, AZeroAmountIsRefusedUnlessEscapeLeavesIt) {
    clientType(0);
    newRow();
    TfrmCurPlatEdit f(w.dm, w.prompt);
    run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        QLineEdit* amount = line(e, "dbeSumma");
        for (const char* text : {"0.00", ""}) {
            typeAt(amount, text);
            if (*text == '\0') amount->clear();
            // A refused amount keeps the focus, so Enter returns the amount field itself.
            EXPECT_EQ(pressEnter(), amount) << text;
        }
    });
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[0].text, kCurAmountZero);
    EXPECT_EQ(w.prompt.messages()[0].caption, kCurAmountCaption);

    // A second run on the same editor with a fresh row, this time left by Escape.
    newRow();
    const int result = run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        typeAt(line(e, "dbeSumma"), "0");
        QTest::keyClick(e.control("dbeSumma"), Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The count is still the two messages from the first run, so Escape raised none.
    EXPECT_EQ(w.prompt.messages().size(), 2u) << "no message after Escape";
    // After Escape the row is out of edit or insert state.
    EXPECT_FALSE(w.dm.dCurDoc.isEditing());
}

// The debited account of a credit institution: a right control key with another currency is
// refused; for other clients the account is read-only and never judged.
TEST_F(CurPlatEditWindow, ACreditInstitutionsAccountMustBeInTheClientsCurrency) {
    // Only a credit institution can type the debited account, so only here is it judged.
    clientType(3);
    newRow();
    TfrmCurPlatEdit f(w.dm, w.prompt);
    run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        QLineEdit* clacc = line(e, "dbeCLACC");
        // An account with a right control key but not in the client's currency: Enter keeps the
        // focus on it and raises one message.
        typeAt(clacc, curFormAccount("40702978500000012345").c_str());
        EXPECT_EQ(pressEnter(), clacc);
        typeAt(clacc, curFormAccount("40702840500000012345").c_str());
        // Once the account is in the client's currency, Enter moves on to the payer's INN.
        EXPECT_EQ(pressEnter()->objectName(), "dbeInnPl");
    });
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, kCurAccountOtherCurrency);

    // An ordinary client, with the same other-currency account already in the row.
    clientType(0);
    newRow();
    w.dm.dCurDoc.setText("CLACC", curFormAccount("40702978500000012345"));
    TfrmCurPlatEdit other(w.dm, w.prompt);
    CurPlatEditSetup s = newSetup();
    // The amount is kept and set to 1000 kopecks (10.00), so the save is not refused for a zero
    // amount.
    s.clearAmount = false;
    w.dm.dCurDoc.setMoney("SUMDOK", Money::fromKopecks(1000));
    const int result = run(other, s, [&](TfrmCurPlatEdit& e) {
        EXPECT_TRUE(line(e, "dbeCLACC")->isReadOnly());
        QTest::mouseClick(e.btSave(), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Still only the one message from the first part: the read-only account was never judged on
    // save.
    EXPECT_EQ(w.prompt.messages().size(), 1u);
}

// Save writes the typed number, date and charges with state "1" and the day's number; a sent
// document is not saved and its edits are dropped.
TEST_F(CurPlatEditWindow, SaveWritesTheOrderAndASentOneIsLeftAlone) {
    clientType(0);
    newRow();
    TfrmCurPlatEdit f(w.dm, w.prompt);
    int result = run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        typeAt(line(e, "dbeSumma"), "1500.25");
        // dbeNamePol is a plain text edit, so the name is typed into the empty field.
        typeAt(e.control("dbeNamePol"), "Beneficiary Ltd");
        // GrCharges1 is the button whose choice is saved as CHARGES 1.
        auto* charges = qobject_cast<QRadioButton*>(e.control("GrCharges1"));
        charges->setChecked(true);
        // Save is reached by Tab from the charges, the end of the Enter chain, and pressed by
        // Enter.
        charges->setFocus();
        QTest::keyClick(charges, Qt::Key_Tab);
        // Tab from the last input of the Enter chain must land on Save.
        ASSERT_EQ(QApplication::focusWidget(), e.btSave());
        QTest::keyClick(e.btSave(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    data::Dataset& d = w.dm.dCurDoc;
    // After the save the row carries state "1", the setup's number 42, and day's number 8 from the
    // counter of 7.
    EXPECT_EQ(d.text("SOOB1"), "1");
    EXPECT_EQ(d.integer("NPP"), 42);
    EXPECT_EQ(d.integer("NPPFOR"), 8);
    EXPECT_EQ(d.integer("CHARGES"), 1);
    EXPECT_EQ(d.money("SUMDOK"), Money::fromKopecks(150025));
    EXPECT_EQ(d.text("NAMEPOL"), "Beneficiary Ltd");

    // Marking the row sent ("2") and putting it back into edit, as the list would for a sent
    // document.
    d.edit();
    d.setText("SOOB1", "2");
    d.post();
    d.edit();
    CurPlatEditSetup s = newSetup();
    s.caption = "Валютное платежное поручение (редактирование)";
    s.clearAmount = false;
    result = run(f, s, [&](TfrmCurPlatEdit& e) {
        typeAt(e.control("dbeNamePol"), "Changed");
        QTest::mouseClick(e.btSave(), Qt::LeftButton);
    });
    // The save of a sent document ends the editor with Rejected and no message. The typed name and
    // the state stay as they were.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(d.text("NAMEPOL"), "Beneficiary Ltd");
    EXPECT_EQ(d.text("SOOB1"), "2");
    EXPECT_TRUE(w.prompt.messages().empty());
}

// A save the tables do not take is reported with its reason and leaves the editor open with what
// was typed; closed without a save it ends with Rejected, never Accepted, and nothing is written.
TEST_F(CurPlatEditWindow, AFailedSaveKeepsTheEditorOpenWithWhatWasTyped) {
    clientType(0);
    newRow();
    // The editor is built before the table is removed, because it reads the client's type when
    // constructed.
    TfrmCurPlatEdit f(w.dm, w.prompt);
    // The day's counter cannot be read: its table is gone.
    std::filesystem::remove(w.dm.DSprMain.path());
    bool openAfterSave = false;
    QString amountAfterSave;
    const int result = run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        typeAt(line(e, "dbeSumma"), "10");
        QTest::mouseClick(e.btSave(), Qt::LeftButton);
        openAfterSave = e.isVisible();
        amountAfterSave = line(e, "dbeSumma")->text();
    });
    EXPECT_TRUE(openAfterSave);
    // Only the prefix is checked, as the amount may be shown with decimals, such as "10.00".
    EXPECT_TRUE(amountAfterSave.startsWith(QStringLiteral("10"))) << amountAfterSave.toStdString();
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    // rfind at position 0 tests for a prefix: the message starts with the write error and goes on
    // with its reason.
    EXPECT_EQ(w.prompt.messages()[0].text.rfind(kCurDocWriteError, 0), 0u);
    EXPECT_FALSE(w.dm.dCurDoc.isEditing());
    // The appended row was never posted, so the table is still empty.
    EXPECT_EQ(w.dm.dCurDoc.recordCount(), 0);
}

// Every input holding the longest value its field takes, in the letters that take most room;
// the pictures are looked at by a person.
TEST_F(CurPlatEditWindow, TheLongestValuesShowWhole) {
    clientType(3);
    newRow();
    data::Dataset& d = w.dm.dCurDoc;
    // Each field with the length the test fills it to.
    const std::pair<const char*, int> fields[] = {
        {"CURNAME", 20},  {"INNPL", 12},     {"PLAT1", 160},    {"NSCHPL", 20},    {"OKPOPL", 10},
        {"ADRPL", 100},   {"CITYPL", 100},   {"CLACC", 20},     {"CODEBIC", 9},    {"NAMEORD", 160},
        {"ADRORD", 100},  {"CITYORD", 100},  {"NAMEINT", 160},  {"ADRINT", 100},   {"CITYINT", 100},
        {"SWINT", 20},    {"FEDINT", 10},    {"BLZINT", 10},    {"CHIPSINT", 10},  {"UIDINT", 10},
        {"SORTINT", 10},  {"NAMETHRU", 160}, {"ADRTHRU", 100},  {"CITYTHRU", 100}, {"SWTHRU", 20},
        {"FEDTHRU", 10},  {"BLZTHRU", 10},   {"CHIPSTHRU", 10}, {"UIDTHRU", 10},   {"SORTTHRU", 10},
        {"NSCHTHRU", 30}, {"NAMEPOL", 160},  {"ADRPOL", 100},   {"CITYPOL", 100},  {"NSCHPOL", 30},
        {"INFO1", 254},   {"OKATO", 11},
    };
    for (const auto& [field, width] : fields) {
        const std::string_view f(field);
        // Account, tax and bank code fields are filled with the digit 8. The routing and SWIFT
        // fields get Latin letters cycling A to Z. All other fields get Russian words, cut at the
        // field's width; CLACC of 20, for example, becomes twenty eights.
        const bool digits = f.starts_with("NSCH") || f == "CLACC" || f == "INNPL" ||
                            f == "OKPOPL" || f == "OKATO" || f == "CODEBIC";
        const bool latin = f.starts_with("SW") || f.starts_with("FED") || f.starts_with("BLZ") ||
                           f.starts_with("CHIPS") || f.starts_with("UID") || f.starts_with("SORT");
        // Words as long names and addresses have them, to the field's last character.
        const QString words = QStringLiteral(
            "Общество с ограниченной ответственностью Международная торговая компания ");
        QString v;
        for (int i = 0; v.size() < width; ++i)
            v += digits  ? QLatin1Char('8')
                 : latin ? QChar(QLatin1Char('A').unicode() + i % 26)
                         : words.at(i % words.size());
        d.setText(field, ui::toStd(v));
    }
    // 99'999'999'999'999 kopecks is 999 999 999 999.99, whose words end in "девять 99/100 USD".
    d.setMoney("SUMDOK", Money::fromKopecks(99'999'999'999'999));
    TfrmCurPlatEdit f(w.dm, w.prompt);
    CurPlatEditSetup s = newSetup();
    s.number = "99999";
    s.clearAmount = false;
    s.statusText = "Импортированный документ";
    s.statusColour = CurPlatStatusColour::Highlight;
    s.charges = 2;
    run(f, s, [&](TfrmCurPlatEdit& e) {
        QTest::qWait(50);
        // The editor with every field at its longest must still fit a 1280 by 1024 screen.
        EXPECT_LE(e.width(), 1280);
        EXPECT_LE(e.height(), 1024);
        // Each memo shows its whole text without scrolling, each line edit its whole text.
        for (QPlainTextEdit* memo : e.findChildren<QPlainTextEdit*>()) {
            EXPECT_FALSE(memo->toPlainText().isEmpty()) << memo->objectName().toStdString();
            EXPECT_FALSE(memo->verticalScrollBar()->isVisible())
                << memo->objectName().toStdString();
        }
        for (QLineEdit* edit : e.findChildren<QLineEdit*>()) {
            if (edit->text().isEmpty()) continue;
            // The text must fit the line edit with 8 pixels left for its frame and margins.
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 8)
                << edit->objectName().toStdString();
        }
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("editor_longest")).isEmpty());
        line(e, "dbeSumma")->setFocus();
        // Enter leaves the amount and brings up its words.
        QTest::keyClick(line(e, "dbeSumma"), Qt::Key_Return);
        QTest::qWait(20);
        auto* words = e.amountWords()->findChild<QLabel*>(QStringLiteral("AmountWordsText"));
        ASSERT_NE(words, nullptr);
        EXPECT_TRUE(e.amountWords()->isVisible());
        EXPECT_TRUE(words->text().endsWith(QStringLiteral("девять  99/100 USD")))
            << words->text().toStdString();
        // The words label must be tall enough for its own text wrapped at its width.
        EXPECT_LE(words->heightForWidth(words->width()), words->height());
        const QRect box = e.amountWords()->geometry();
        // The shown words must not cover the amount or either field that can follow it.
        for (const char* name : {"dbePlat", "dbeNameInt", "dbeSumma"}) {
            QWidget* input = e.control(name);
            EXPECT_FALSE(box.intersects(QRect(input->mapTo(&e, QPoint(0, 0)), input->size())))
                << name;
        }
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("editor_longest_words")).isEmpty());
    });
    // The appended row was never saved and is dropped here.
    w.dm.dCurDoc.cancel();
}

// The amount in words goes with the next field's keys, Tab, Escape, or the focus coming to a field
// under it, for either chain (the intermediary's name next, or the payer's for a credit
// institution).
TEST_F(CurPlatEditWindow, TheAmountInWordsGoesWithTheNextFieldsKeysEscapeOrTheFieldUnderIt) {
    // kCreditInstitutionType stands in for the credit institution's type, so both chains are
    // covered.
    for (const int typecl : {0, kCreditInstitutionType}) {
        SCOPED_TRACE(typecl);
        clientType(typecl);
        newRow();
        TfrmCurPlatEdit f(w.dm, w.prompt);
        run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
            rubdocs::testing::expectAmountWordsCloseEachWay(e, *e.amountWords(),
                                                            line(e, "dbeSumma"), "21.5");
        });
    }
}

// Three pictures from one editor: a new empty document, a viewed sent one, and one marked bad.
TEST_F(CurPlatEditWindow, PicturesOfTheEmptyViewedAndBadEditor) {
    clientType(0);
    newRow();
    TfrmCurPlatEdit f(w.dm, w.prompt);
    run(f, newSetup(), [&](TfrmCurPlatEdit& e) {
        QTest::qWait(20);
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("editor_empty")).isEmpty());
    });
    newRow();
    w.dm.dCurDoc.setText("NAMEPOL", "Beneficiary Ltd");
    w.dm.dCurDoc.setMoney("SUMDOK", Money::fromKopecks(150025));
    // Posting leaves the row browsing, the state the list leaves it in for a view.
    w.dm.dCurDoc.post();
    CurPlatEditSetup view = newSetup();
    view.caption = "Валютное платежное поручение (просмотр)";
    // With the inputs off, the main panel is disabled and Save is hidden.
    view.inputsEnabled = false;
    view.clearAmount = false;
    view.statusText = "Отправлено";
    view.statusColour = CurPlatStatusColour::Highlight;
    run(f, view, [&](TfrmCurPlatEdit& e) {
        QTest::qWait(20);
        EXPECT_FALSE(e.btSave()->isVisible());
        EXPECT_FALSE(e.control("MainPanel")->isEnabled());
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("editor_view")).isEmpty());
    });
    // The bad case edits the same row again.
    w.dm.dCurDoc.edit();
    CurPlatEditSetup bad = newSetup();
    bad.caption = "Валютное платежное поручение (редактирование)";
    bad.number = "3000";
    // The date is empty. Since the focus starts on the number and the date is never entered, its
    // check never runs: no beep, and the focus stays on the number.
    bad.date.reset();
    bad.statusText = "Некорректный документ";
    bad.statusColour = CurPlatStatusColour::Red;
    bad.badInputs = kCurPlatBadNumber | kCurPlatBadAmount | kCurPlatBadPayee | kCurPlatBadDate;
    run(f, bad, [&](TfrmCurPlatEdit& e) {
        QTest::qWait(20);
        EXPECT_TRUE(e.btSave()->isVisible());
        EXPECT_EQ(focused(), "edNumber") << "the empty date was never entered";
        EXPECT_EQ(w.prompt.beeps(), 0);
        EXPECT_FALSE(saveScreenshot(&e, QStringLiteral("editor_state6")).isEmpty());
    });
}

}  // namespace
}  // namespace lv::currency
