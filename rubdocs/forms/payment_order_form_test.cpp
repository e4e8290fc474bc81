// The payment order editor on the DOK table of a demo workspace, driven as the document list
// will drive it: a new tax payment typed key by key along the Enter chain and saved; a sent
// document that cannot be saved; Escape.
#include "rubdocs/forms/payment_order_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/demo_workspace.h"
#include "core/dok_fields.h"
#include "core/init_paths.h"
#include "core/table_creation.h"
#include "core/table_maintenance.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/account_key.h"
#include "rubdocs/directory_defaults.h"
#include "rubdocs/directory_lookup.h"
#include "rubdocs/forms/code_directory_form.h"
#include "rubdocs/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;

// The payee's bank; SetUp gives it a name, a correspondent account and a city.
constexpr const char* kBic = "044525225";

// Passes the account with kBic to testing::withAccountKey; the payee accounts typed and stored
// below are made this way.
std::string keyed(const std::string& account) {
    return testing::withAccountKey(kBic, account);
}

// A demo workspace with every table created, the standard directory rows, a payee's bank and one
// budget classification code.
class EditorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every table is created in a temporary demo workspace; index tags go on the directories
        // and DOK so lookups and the picker's FindCodeFromFirst work.
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        for (xbase::DbfTable* t : {&dm.dSprKlid, &dm.DBank, &dm.DSprNazPlt, &dm.DSprKlass,
                                   &dm.DSprStat, &dm.DSprTip, &dm.DSprOsnov, &dm.DDok})
            core::CreateIndexTags(*t, true);
        // Standard rows for payer statuses, payment bases and payment types, which the pickers
        // choose from.
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPRSTAT.DBF");
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPROSNOV.DBF");
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPRTIP.DBF");
        append(dm.DBank, [](data::Dataset& b) {
            b.setText("MFOPL", kBic);
            b.setText("BANKPL", "ПАО Сбербанк");
            b.setText("KSRPL", "30101810400000000225");
            b.setText("GORPL", "Москва");
        });
        append(dm.DBank, [](data::Dataset& b) { b.setText("MFOPL", core::kDemoBankBik); });
        append(dm.DSprKlass, [](data::Dataset& k) {
            k.setText("KOD", "18210102010011000110");
            k.setText("TEXT", "НДФЛ");
        });
    }
    void TearDown() override { EXPECT_TRUE(prompt.problems().empty()) << prompt.problems(); }
    template <class Fill>
    static void append(data::Dataset& ds, Fill fill) {
        data::OpenForScope open(ds);
        ds.append();
        fill(ds);
        ds.post();
    }
    PaymentEditorConfig config() const {
        PaymentEditorConfig c;
        // The work date that a new document takes: 5 March 2026 shows as 05.03.2026.
        c.settings.workDate = *Date::fromYmd(2026, 3, 5);
        return c;
    }

    // Presses Enter in the focused control and returns the control that has the focus then.
    static QWidget* enter() {
        // Returns the control focused after Enter; qWait(0) lets queued focus moves happen first.
        QWidget* w = QApplication::focusWidget();
        if (w == nullptr) return nullptr;
        QTest::keyClick(w, Qt::Key_Return);
        QTest::qWait(0);
        return QApplication::focusWidget();
    }
    static QString focused() {
        QWidget* w = QApplication::focusWidget();
        return w == nullptr ? QString() : w->objectName();
    }
    // Picks the row with `code` in the code picker the button opens.
    void pickWith(QToolButton* button, data::Dataset& ds, const char* code) {
        // The modal picker is positioned on the code and accepted with OK; an empty code keeps its
        // current row.
        onNextModal([&ds, code](QWidget* shown) {
            auto* picker = static_cast<TCodeDirectoryForm*>(shown);
            if (*code != '\0') FindCodeFromFirst(ds, "KOD", code);
            QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // After the modal closes, the editor is made active again and given time so the focus
        // settles before it is read.
        QApplication::setActiveWindow(button->window());
        QTest::qWait(20);
    }

    TempDir tmp;
    core::DirectoryLayout layout;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

TEST_F(EditorWindow, ATaxPaymentTypedAlongTheEnterChainIsSaved) {
    TFrmPlt form(dm, prompt, nullptr, config());
    std::vector<QString> chain;
    QString shot;
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        chain.push_back(focused());
        // A new document's number starts as 1 and is replaced by 17.
        EXPECT_EQ(f.edNumber()->displayText().trimmed(), "1");
        f.edNumber()->selectAll();
        QTest::keyClicks(f.edNumber(), "17");
        chain.push_back(enter()->objectName());  // date
        EXPECT_EQ(f.meData()->displayText(), "05.03.2026");
        chain.push_back(enter()->objectName());  // payment kind
        chain.push_back(enter()->objectName());  // payer status: picked
        // The picker's status 01 shows the tax panel and checks KPPCBox, and the focus moves to
        // KPPCBox without an Enter.
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE101Btn")), dm.DSprStat, "01");
        EXPECT_EQ(f.DBE101()->text(), "01");
        EXPECT_TRUE(f.NalogPanel()->isVisible());
        EXPECT_TRUE(f.KPPCBox()->isChecked());
        chain.push_back(focused());
        chain.push_back(enter()->objectName());  // KPP edit
        chain.push_back(enter()->objectName());  // amount
        QTest::keyClicks(f.dbeSumma(), "1180");
        // The amount in words that opens after the amount does not take the focus: Enter lands on
        // the payee BIC.
        chain.push_back(enter()->objectName());  // payee BIC, after the amount in words
        QTest::keyClicks(f.DBEdit7(), kBic);
        chain.push_back(enter()->objectName());  // payee account
        // Enter on the BIC fills in the bank name from the bank row added in SetUp.
        EXPECT_EQ(f.edBnkPol()->text(), "ПАО Сбербанк");
        QTest::keyClicks(f.dbeSchetPol(), keyed("40101810800000010041").c_str());
        chain.push_back(enter()->objectName());  // payee INN
        QTest::keyClicks(f.dbeInnPol(), "7707083893");
        chain.push_back(enter()->objectName());  // payee KPP
        QTest::keyClicks(f.dbeKppPol(), "773601001");
        chain.push_back(enter()->objectName());  // payee name
        typeText(f.edPol(), QStringLiteral("УФК по г. Москве (ИФНС России № 1)"));
        // No payment term is shown, so the priority follows the payee name.
        chain.push_back(enter()->objectName());  // priority (no term shown)
        f.Ochered()->setCurrentIndex(4);
        chain.push_back(enter()->objectName());  // field 104
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE104Btn")), dm.DSprKlass,
                 "18210102010011000110");
        // After the 104 picker the focus is already on 105.
        chain.push_back(focused());  // field 105
        QTest::keyClicks(f.DBE105(), "45286560000");
        chain.push_back(enter()->objectName());  // field 106
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE106Btn")), dm.DSprOsnov, "ТП");
        chain.push_back(focused());  // field 107
        typeText(f.ME107(), QStringLiteral("мс032026"));
        // The mask turns the lower-case letters to upper case and puts in the points: мс032026
        // becomes МС.03.2026.
        EXPECT_EQ(f.ME107()->displayText(), "МС.03.2026");
        chain.push_back(enter()->objectName());  // field 108
        chain.push_back(enter()->objectName());  // field 109
        chain.push_back(enter()->objectName());  // field 110
        chain.push_back(enter()->objectName());  // purpose
        typeText(f.edNazn(), QStringLiteral("НДФЛ за март 2026 г. № 3"));
        chain.push_back(enter()->objectName());  // VAT box
        chain.push_back(enter()->objectName());  // VAT line (rate hidden)
        chain.push_back(enter()->objectName());  // save
        shot = saveScreenshot(&f, QStringLiteral("payment_order_tax"));
        // Return on the save button saves and closes; if the editor is still open, the test fails
        // and rejects it so run returns.
        QTest::keyClick(f.btSave(), Qt::Key_Return);
        if (f.isVisible()) {
            ADD_FAILURE() << "still open on " << focused().toStdString() << '\n'
                          << prompt.problems();
            f.reject();
        }
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Saved);
    const std::vector<QString> expected = {
        "edNumber", "meData",  "cbVidPl",     "DBE101",      "KPPCBox",   "KPPDBEdit",
        "dbeSumma", "DBEdit7", "dbeSchetPol", "dbeInnPol",   "dbeKppPol", "edPol",
        "Ochered",  "DBE104",  "DBE105",      "DBE106",      "ME107",     "DBE108",
        "ME109",    "DBE110",  "edNazn",      "NDSCheckBox", "NDSEdit",   "btSave"};
    EXPECT_EQ(chain, expected);
    EXPECT_FALSE(shot.isEmpty());

    data::OpenForScope open(dm.DDok);
    dm.DDok.last();
    // The new document is the last DOK row, with state 1 and day sequence 1.
    const PaymentOrder o = readPaymentOrder(dm.DDok);
    EXPECT_EQ(o.number, 17);
    EXPECT_EQ(o.state, "1");
    EXPECT_EQ(o.daySequence, 1);
    EXPECT_EQ(o.amount, Money::parse("1180"));
    EXPECT_EQ(o.payer.account, core::kDemoClientAccount);
    // The № sign is changed to N in the purpose only; the payee name keeps it.
    EXPECT_EQ(o.payee.name, "УФК по г. Москве (ИФНС России № 1)") << "only the purpose changes №";
    EXPECT_EQ(o.purpose, "НДФЛ за март 2026 г. N 3");
    EXPECT_EQ(o.paymentKind, "003");
    EXPECT_EQ(o.priority, "5");
    EXPECT_EQ(o.budget, (BudgetFields{"01", "18210102010011000110", "45286560000", "ТП",
                                      "МС.03.2026", "0", "0", "0"}));
    EXPECT_EQ(o.vatLine, "") << "no VAT line on a tax payment";
    // The amount in words is the only message of the whole session.
    EXPECT_EQ(prompt.messages().size(), 1u);  // the amount in words
}

TEST_F(EditorWindow, ASentDocumentIsNotSavedAndEscapeCancels) {
    // SOOB1 "2" marks the row as sent; the bottom panel shows it as Отправлено.
    append(dm.DDok, [](data::Dataset& d) {
        d.setInteger(core::dokf::NPP, 5);
        d.setText(core::dokf::SOOB1, "2");
        d.setText(core::dokf::INFO1, "Отправленный");
    });
    {
        TFrmPlt form(dm, prompt, nullptr, config());
        form.whenShown = [&](TFrmPlt& f) {
            EXPECT_EQ(f.BottomPanel()->text(), "Отправлено");
            typeText(f.edNazn(), QStringLiteral(" изменён"));
            QTest::mouseClick(f.btSave(), Qt::LeftButton);
        };
        // Save on a sent document changes nothing, and run(false) reports Cancelled with INFO1 as
        // stored and no edit left pending.
        EXPECT_EQ(form.run(false), TFrmPlt::Result::Cancelled);
    }
    data::OpenForScope open(dm.DDok);
    dm.DDok.first();
    EXPECT_EQ(dm.DDok.text(core::dokf::INFO1), "Отправленный");
    EXPECT_FALSE(dm.DDok.isEditing());

    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        // With no amount-in-words box open, Escape cancels the editor itself.
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    const std::int64_t rows = dm.DDok.recordCount();
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
    // The row a new document would take is not left in the table.
    EXPECT_EQ(dm.DDok.recordCount(), rows);
}

// A document opened again (a copy, a change) keeps its payee when the payee's bank field says it
// is left before it was ever entered: a message box that opens while the focus passes on (the
// amount in words after Tab) takes the focus from the bank field that way.
TEST_F(EditorWindow, APayeeOpenedAgainIsKeptWhenTheBankFieldIsLeftUnchanged) {
    const std::string account = keyed("40702810000000012345");
    {
        data::OpenForScope open(dm.DDok);
        dm.DDok.append();
        PaymentOrder o;
        o.number = 7;
        o.date = *Date::fromYmd(2026, 3, 5);
        o.amount = Money::parse("100.50");
        o.payee.bic = kBic;
        o.payee.account = account;
        o.payee.inn = "7830002293";
        o.payee.name = "ООО Получатель";
        // The payee is written through writePaymentOrder and posted before the editor opens it
        // again.
        writePaymentOrder(o, dm.DDok);
        dm.DDok.post();
    }
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        // Finishing the BIC field unchanged keeps the stored payee account and INN.
        emit f.DBEdit7()->editingFinished();
        EXPECT_EQ(f.dbeSchetPol()->text().toStdString(), account);
        EXPECT_EQ(f.dbeInnPol()->text(), "7830002293");
        // Another bank typed in still takes the payee of the bank before away.
        f.DBEdit7()->setText(QString::fromLatin1(core::kDemoBankBik));
        // A different BIC clears the payee account and INN taken from the bank before.
        emit f.DBEdit7()->editingFinished();
        EXPECT_TRUE(f.dbeSchetPol()->text().isEmpty());
        EXPECT_TRUE(f.dbeInnPol()->text().isEmpty());
        f.reject();
    };
    EXPECT_EQ(form.run(false), TFrmPlt::Result::Cancelled);
}

TEST_F(EditorWindow, AShorthandAccountIsExpandedOnLeavingAndAWrongKeyPaintsItRed) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        f.DBEdit7()->setFocus();
        QTest::keyClicks(f.DBEdit7(), kBic);
        enter();
        QTest::keyClicks(f.dbeSchetPol(), "12345,678");
        // A comma typed in the account becomes a point.
        EXPECT_EQ(f.dbeSchetPol()->text(), "12345.678") << "a comma becomes a point";
        enter();
        // On leaving, 12345.678 is expanded to 20 digits: the part before the point stays at the
        // left, the part after it goes to the right end, and zeros fill the 12 places between.
        EXPECT_EQ(f.dbeSchetPol()->text(), "12345000000000000678");
        // The field is marked with lvRed exactly when the account's key does not match kBic.
        EXPECT_TRUE(f.dbeSchetPol()->property("lvRed").toBool() ==
                    !AccountKeyMatches(kBic, "12345000000000000678"));
        f.reject();
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

}  // namespace
}  // namespace lv::rubdocs
