// The payment order editor on the DOK table of a demo workspace, driven as the document list
// will drive it: a new tax payment typed key by key along the Enter chain and saved; a sent
// document that cannot be saved; Escape.
#include "rubdocs/orders/forms/payment_order_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "core/documents/dok_fields.h"
#include "core/settings/init_paths.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/directory_form.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/amount_words_box_test_util.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;

constexpr const char* kFormBic = "044525225";

std::string formKeyedAccount(const std::string& account) {
    return testing::withAccountKey(kFormBic, account);
}

// A demo workspace with every table created, the standard directory rows, a payee's bank and one
// budget classification code.
class EditorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        for (xbase::DbfTable* t : {&dm.dSprKlid, &dm.DBank, &dm.DSprNazPlt, &dm.DSprKlass,
                                   &dm.DSprStat, &dm.DSprTip, &dm.DSprOsnov, &dm.DDok})
            core::CreateIndexTags(*t, true);
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPRSTAT.DBF");
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPROSNOV.DBF");
        FillDefaultDirectoryRows(BudgetDirectories::of(dm), "SPRTIP.DBF");
        append(dm.DBank, [](data::Dataset& b) {
            b.setText("MFOPL", kFormBic);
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
        testing::DocWorkspace::appendRow(ds, fill);
    }
    PaymentEditorConfig config() const {
        PaymentEditorConfig c;
        c.settings.workDate = *Date::fromYmd(2026, 3, 5);
        return c;
    }

    // Presses Enter in the focused control and returns the control that has the focus then.
    static QWidget* enter() { return lv::ui::testing::pressEnter(); }
    // Presses Enter until `target` has the focus (the Enter chain); false when it never does.
    static bool enterTo(QWidget* target) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
            if (enter() == nullptr) return false;
        }
        return QApplication::focusWidget() == target;
    }
    // Types as a keyboard does: each key goes to whatever has the focus when it is pressed.
    static void typeAtFocus(const char* keys) {
        for (const char* c = keys; *c != '\0'; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
    }
    static QString focused() {
        QWidget* w = QApplication::focusWidget();
        return w == nullptr ? QString() : w->objectName();
    }
    // Picks the row with `code` in the code picker the button opens.
    void pickWith(QToolButton* button, data::Dataset& ds, const char* code) {
        onNextModal([&ds, code](QWidget* shown) {
            auto* picker = static_cast<TCodeDirectoryForm*>(shown);
            if (*code != '\0') FindCodeFromFirst(ds, "KOD", code);
            QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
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
        EXPECT_EQ(f.edNumber()->displayText().trimmed(), "1");
        f.edNumber()->selectAll();
        QTest::keyClicks(f.edNumber(), "17");
        chain.push_back(enter()->objectName());  // date
        EXPECT_EQ(f.meData()->displayText(), "05.03.2026");
        chain.push_back(enter()->objectName());  // payment kind
        chain.push_back(enter()->objectName());  // payer status: picked
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE101Btn")), dm.DSprStat, "01");
        EXPECT_EQ(f.DBE101()->text(), "01");
        EXPECT_TRUE(f.NalogPanel()->isVisible());
        EXPECT_TRUE(f.KPPCBox()->isChecked());
        chain.push_back(focused());
        chain.push_back(enter()->objectName());  // KPP edit
        chain.push_back(enter()->objectName());  // amount
        QTest::keyClicks(f.dbeSumma(), "1180");
        chain.push_back(enter()->objectName());  // payee BIC, the amount in words shown
        EXPECT_TRUE(f.amountWords()->isVisible());
        EXPECT_EQ(f.amountWords()->text(),
                  "Сумма прописью: Одна тысяча сто восемьдесят рублей 00 копеек");
        QTest::keyClicks(f.DBEdit7(), kFormBic);
        chain.push_back(enter()->objectName());  // payee account
        EXPECT_EQ(f.edBnkPol()->text(), "ПАО Сбербанк");
        QTest::keyClicks(f.dbeSchetPol(), formKeyedAccount("40101810800000010041").c_str());
        chain.push_back(enter()->objectName());  // payee INN
        QTest::keyClicks(f.dbeInnPol(), "7707083893");
        chain.push_back(enter()->objectName());  // payee KPP
        QTest::keyClicks(f.dbeKppPol(), "773601001");
        chain.push_back(enter()->objectName());  // payee name
        typeText(f.edPol(), QStringLiteral("УФК по г. Москве (ИФНС России № 1)"));
        chain.push_back(enter()->objectName());  // priority (no term shown)
        f.Ochered()->setCurrentIndex(4);
        chain.push_back(enter()->objectName());  // field 104
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE104Btn")), dm.DSprKlass,
                 "18210102010011000110");
        chain.push_back(focused());  // field 105
        QTest::keyClicks(f.DBE105(), "45286560000");
        chain.push_back(enter()->objectName());  // field 106
        pickWith(f.findChild<QToolButton*>(QStringLiteral("DBE106Btn")), dm.DSprOsnov, "ТП");
        chain.push_back(focused());  // field 107
        typeText(f.ME107(), QStringLiteral("мс032026"));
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
    const PaymentOrder o = readPaymentOrder(dm.DDok);
    EXPECT_EQ(o.number, 17);
    EXPECT_EQ(o.state, "1");
    EXPECT_EQ(o.daySequence, 1);
    EXPECT_EQ(o.amount, Money::parse("1180"));
    EXPECT_EQ(o.payer.account, core::kDemoClientAccount);
    EXPECT_EQ(o.payee.name, "УФК по г. Москве (ИФНС России № 1)") << "only the purpose changes №";
    EXPECT_EQ(o.purpose, "НДФЛ за март 2026 г. N 3");
    EXPECT_EQ(o.paymentKind, "003");
    EXPECT_EQ(o.priority, "5");
    EXPECT_EQ(o.budget, (BudgetFields{"01", "18210102010011000110", "45286560000", "ТП",
                                      "МС.03.2026", "0", "0", "0"}));
    EXPECT_EQ(o.vatLine, "") << "no VAT line on a tax payment";
    EXPECT_TRUE(prompt.messages().empty()) << "the amount in words is no message box";
}

TEST_F(EditorWindow, ASentDocumentIsNotSavedAndEscapeCancels) {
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
        EXPECT_EQ(form.run(false), TFrmPlt::Result::Cancelled);
    }
    data::OpenForScope open(dm.DDok);
    dm.DDok.first();
    EXPECT_EQ(dm.DDok.text(core::dokf::INFO1), "Отправленный");
    EXPECT_FALSE(dm.DDok.isEditing());

    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    const std::int64_t rows = dm.DDok.recordCount();
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
    EXPECT_EQ(dm.DDok.recordCount(), rows);
}

// A text the DOS table cannot hold ("密码") is refused where it is typed: leaving the field names
// the characters and the focus goes back, with the text as typed; the save says it again and
// writes nothing.
TEST_F(EditorWindow, CharactersTheTableCannotHoldAreRefusedAtTheFieldAndTheSave) {
    TFrmPlt form(dm, prompt, nullptr, config());
    const std::string refusal =
        "В тексте есть символы, которые нельзя сохранить (замените их): 密 码";
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        f.edPol()->setFocus();
        typeText(f.edPol(), QStringLiteral("ООО 密码"));
        f.DBEdit7()->setFocus();
        QTest::qWait(20);
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages().back().caption, "Недопустимые символы");
        EXPECT_EQ(prompt.messages().back().text, refusal);
        EXPECT_EQ(QApplication::focusWidget(), f.edPol());
        EXPECT_EQ(f.edPol()->toPlainText(), "ООО 密码");
        // Mended, it is left without a word.
        f.edPol()->selectAll();
        typeText(f.edPol(), QStringLiteral("ООО Ромашка"));
        f.DBEdit7()->setFocus();
        QTest::qWait(20);
        EXPECT_EQ(prompt.messages().size(), 1u);
        // Typed and saved at once: the save says it, once.
        f.edNazn()->setFocus();
        typeText(f.edNazn(), QStringLiteral("Оплата 密码"));
        QTest::mouseClick(f.btSave(), Qt::LeftButton);
        QTest::qWait(20);
        ASSERT_EQ(prompt.messages().size(), 2u);
        EXPECT_EQ(prompt.messages().back().text, refusal);
        EXPECT_EQ(QApplication::focusWidget(), f.edNazn());
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    const std::int64_t rows = dm.DDok.recordCount();
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
    EXPECT_EQ(dm.DDok.recordCount(), rows);
}

// Two fields typed with characters the table cannot hold, one right after the other: the first
// is refused once and takes the focus back, without the second answering it in turn (the two
// once passed the focus and the message back and forth without end); mended, the first is left
// and the second is refused on its own.
TEST_F(EditorWindow, TwoRefusedFieldsInARowSayItOnceEach) {
    TFrmPlt form(dm, prompt, nullptr, config());
    const std::string refusal =
        "В тексте есть символы, которые нельзя сохранить (замените их): 密 码";
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        f.edPol()->setFocus();
        typeText(f.edPol(), QStringLiteral("ООО 密码"));
        f.edNazn()->setFocus();
        typeText(f.edNazn(), QStringLiteral("Оплата 密码"));
        QTest::qWait(50);
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages().back().text, refusal);
        EXPECT_EQ(QApplication::focusWidget(), f.edPol());
        f.edPol()->selectAll();
        typeText(f.edPol(), QStringLiteral("ООО Ромашка"));
        f.edNazn()->setFocus();
        QTest::qWait(20);
        EXPECT_EQ(prompt.messages().size(), 1u);
        f.DBEdit7()->setFocus();
        QTest::qWait(50);
        ASSERT_EQ(prompt.messages().size(), 2u);
        EXPECT_EQ(prompt.messages().back().text, refusal);
        EXPECT_EQ(QApplication::focusWidget(), f.edNazn());
        EXPECT_TRUE(f.edNazn()->toPlainText().endsWith("密码"));
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    const std::int64_t rows = dm.DDok.recordCount();
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
    EXPECT_EQ(dm.DDok.recordCount(), rows);
}

// A document opened again (a copy, a change) keeps its payee when the payee's bank field says it
// is left before it was ever entered: a message box that opens while the focus passes on (the
// amount in words after Tab) takes the focus from the bank field that way.
TEST_F(EditorWindow, APayeeOpenedAgainIsKeptWhenTheBankFieldIsLeftUnchanged) {
    const std::string account = formKeyedAccount("40702810000000012345");
    {
        data::OpenForScope open(dm.DDok);
        dm.DDok.append();
        PaymentOrder o;
        o.number = 7;
        o.date = *Date::fromYmd(2026, 3, 5);
        o.amount = Money::parse("100.50");
        o.payee.bic = kFormBic;
        o.payee.account = account;
        o.payee.inn = "7830002293";
        o.payee.name = "ООО Получатель";
        writePaymentOrder(o, dm.DDok);
        dm.DDok.post();
    }
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        emit f.DBEdit7()->editingFinished();
        EXPECT_EQ(f.dbeSchetPol()->text().toStdString(), account);
        EXPECT_EQ(f.dbeInnPol()->text(), "7830002293");
        // Another bank typed in still takes the payee of the bank before away.
        f.DBEdit7()->setText(QString::fromLatin1(core::kDemoBankBik));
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
        QTest::keyClicks(f.DBEdit7(), kFormBic);
        enter();
        QTest::keyClicks(f.dbeSchetPol(), "12345,678");
        EXPECT_EQ(f.dbeSchetPol()->text(), "12345.678") << "a comma becomes a point";
        enter();
        EXPECT_EQ(f.dbeSchetPol()->text(), "12345000000000000678");
        EXPECT_TRUE(f.dbeSchetPol()->property("lvRed").toBool() ==
                    !AccountKeyMatches(kFormBic, "12345000000000000678"));
        f.reject();
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

// Every picker of the editor from the keyboard alone: its key opens it with the focus on the
// rows; Escape goes back and changes nothing; an arrow moves and Enter picks the row into the
// field.
TEST_F(EditorWindow, EachPickerOpensWithItsKeyAndIsDrivenFromTheKeyboard) {
    append(dm.DSprKlass, [](data::Dataset& k) {
        k.setText("KOD", "18210102010011000111");
        k.setText("TEXT", "НДФЛ (пени)");
    });
    for (const char* line : {"Оплата по договору", "Аренда помещения"})
        append(dm.DSprNazPlt, [line](data::Dataset& n) { n.setText("TEXTLINE", line); });
    const std::pair<const char*, const char*> partners[] = {{"ООО Альфа", "40702810000000001234"},
                                                            {"ООО Бета", "40702810000000002234"}};
    for (const auto& [name, account] : partners) {
        append(dm.dSprKlid, [&](data::Dataset& p) {
            p.setText("NAMEPL", name);
            p.setText("INNPL", "7707083893");
            p.setText("NSCHPL", formKeyedAccount(account));
            p.setText("MFOPL", kFormBic);
        });
    }
    struct Case {
        const char* what;
        Qt::Key key;
        const char* picker;  // the picker's object name
        const char* field;   // what the pick is read from in the picker's row
        std::function<QString(TFrmPlt&)> shown;
        const char* control;  // the field whose tooltip names the key
        const char* hint;
    };
    auto line = [](QLineEdit* (TFrmPlt::*edit)() const) {
        return [edit](TFrmPlt& f) { return (f.*edit)()->text().trimmed(); };
    };
    const Case cases[] = {
        {"payer status", Qt::Key_F2, "TfrmSprStat", "KOD", line(&TFrmPlt::DBE101), "DBE101",
         "(F2)"},
        {"bank", Qt::Key_F3, "frmSprBnk", "MFOPL", line(&TFrmPlt::DBEdit7), "DBEdit7", "(F3)"},
        {"partner", Qt::Key_F5, "SprClt", "NSCHPL", line(&TFrmPlt::dbeSchetPol), "dbeSchetPol",
         "(F5)"},
        {"budget code", Qt::Key_F6, "TfrmSprKlass", "KOD", line(&TFrmPlt::DBE104), "DBE104",
         "(F6)"},
        {"payment basis", Qt::Key_F7, "TfrmSprOsnov", "KOD", line(&TFrmPlt::DBE106), "DBE106",
         "(F7)"},
        {"payment type", Qt::Key_F8, "TfrmSprTip", "KOD", line(&TFrmPlt::DBE110), "DBE110", "(F8)"},
        {"purpose", Qt::Key_F9, "TSprNazPlt", "TEXTLINE",
         [](TFrmPlt& f) { return f.edNazn()->toPlainText().trimmed(); }, "edNazn", "F9"},
    };
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const bool pick : {false, true}) {
                const QString before = c.shown(f);
                QString chosen;
                bool opened = false;
                onNextModal([&](QWidget* shown) {
                    auto* picker = qobject_cast<DirectoryForm*>(shown);
                    opened = picker != nullptr && shown->objectName() == c.picker;
                    EXPECT_TRUE(opened) << shown->objectName().toStdString();
                    if (picker == nullptr) return;
                    EXPECT_EQ(QApplication::focusWidget(), picker->grid()) << "focus on the rows";
                    if (pick) {
                        data::Dataset& rows = picker->dataset();
                        const std::int64_t first = rows.recNo();
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                        if (rows.recNo() == first)  // it stood on the last row
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
                        EXPECT_NE(rows.recNo(), first) << "the arrows move to another row";
                        chosen = lv::ui::toQString(trimmedRight(rows.text(c.field)));
                        saveScreenshot(picker, QStringLiteral("picker_") + shown->objectName());
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    } else {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    }
                    QTest::qWait(0);
                    if (picker->isVisible()) {
                        ADD_FAILURE() << "the picker is still open";
                        picker->reject();
                    }
                });
                QTest::keyClick(QApplication::focusWidget(), c.key);
                QApplication::setActiveWindow(&f);
                QTest::qWait(20);
                EXPECT_TRUE(opened);
                if (QApplication::activeModalWidget() != &f) {
                    ADD_FAILURE() << "the editor is not back";
                    return f.reject();
                }
                if (pick) {
                    EXPECT_EQ(c.shown(f), chosen);
                } else {
                    EXPECT_EQ(c.shown(f), before) << "Escape changes nothing";
                }
                if (QApplication::focusWidget() == nullptr) f.edNumber()->setFocus();
            }
        }
        for (const Case& c : cases) {
            EXPECT_TRUE(f.control(c.control)->toolTip().contains(QString::fromLatin1(c.hint)))
                << c.what;
        }
        f.reject();
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

// The tax fields' pickers answer only while the tax fields are shown.
TEST_F(EditorWindow, TaxPickerKeysDoNothingWhileTheTaxFieldsAreHidden) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        ASSERT_FALSE(f.NalogPanel()->isVisible());
        for (const Qt::Key key : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QTest::qWait(0);
            EXPECT_EQ(QApplication::activeModalWidget(), &f);
        }
        f.reject();
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

// Saved from the keyboard alone: each refusal says which field and why, and the focus is there to
// mend it.
TEST_F(EditorWindow, ARefusedSaveNamesTheFieldAndPutsTheFocusThere) {
    const std::string good = formKeyedAccount("40702810000000012345");
    std::string wrongKey = good;
    wrongKey[8] = wrongKey[8] == '1' ? '2' : '1';
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(enterTo(f.dbeSumma()));
        QTest::keyClicks(f.dbeSumma(), "250");
        enter();
        typeAtFocus(kFormBic);
        enter();
        typeAtFocus(wrongKey.c_str());
        EXPECT_EQ(enter(), f.dbeInnPol());
        EXPECT_TRUE(f.dbeSchetPol()->property("lvRed").toBool());
        typeAtFocus("7707083893");
        ASSERT_TRUE(enterTo(f.edPol()));
        typeText(f.edPol(), QStringLiteral("ООО Ромашка"));
        ASSERT_TRUE(enterTo(f.btSave()));
        QTest::keyClick(f.btSave(), Qt::Key_Return);
        ASSERT_FALSE(prompt.messages().empty());
        EXPECT_EQ(prompt.messages().back().text,
                  "Недопустимый контрольный разряд! Проверьте счет получателя и БИК его банка.");
        EXPECT_EQ(focused(), "dbeSchetPol");
        EXPECT_TRUE(f.dbeSchetPol()->property("lvRed").toBool());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
        typeAtFocus(good.c_str());
        ASSERT_TRUE(enterTo(f.btSave()));
        QTest::keyClick(f.btSave(), Qt::Key_Return);
        EXPECT_EQ(prompt.messages().back().text, "Не указано назначение платежа!");
        EXPECT_EQ(prompt.messages().back().caption, "Ошибка");
        EXPECT_EQ(focused(), "edNazn");

        typeText(f.edNazn(), QStringLiteral("Оплата"));
        ASSERT_TRUE(enterTo(f.btSave()));
        QTest::keyClick(f.btSave(), Qt::Key_Return);
        if (f.isVisible()) {
            ADD_FAILURE() << "still open on " << focused().toStdString();
            f.reject();
        }
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Saved);
    EXPECT_EQ(prompt.messages().size(), 2u);
}

// An amount past what the amount column holds is refused as it leaves its field, typed as a
// person types it, and stays there to be corrected; the widest one the column holds is taken.
TEST_F(EditorWindow, AnAmountPastTheColumnIsRefusedAtTheField) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(enterTo(f.dbeSumma()));
        QTest::keyClicks(f.dbeSumma(), "1000000000000.00");
        QTest::keyClick(f.dbeSumma(), Qt::Key_Return);
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages()[0].text, "Сумма не может быть больше 999 999 999 999.99 !");
        EXPECT_EQ(focused(), "dbeSumma");
        EXPECT_EQ(f.dbeSumma()->text(), "1000000000000.00");
        f.dbeSumma()->selectAll();
        QTest::keyClicks(f.dbeSumma(), "999999999999.99");
        QTest::keyClick(f.dbeSumma(), Qt::Key_Return);
        EXPECT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(focused(), "DBEdit7");
        EXPECT_TRUE(f.amountWords()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

// The amount in words does not take the keyboard: the keys typed while it opens go on into the
// next field, and the first of them puts it away.
TEST_F(EditorWindow, KeysTypedWhileTheAmountInWordsOpensAllLand) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        const auto closeAtEnd = qScopeGuard([&f] {
            if (f.isVisible()) f.reject();
        });
        ASSERT_TRUE(enterTo(f.dbeSumma()));
        QTest::keyClicks(f.dbeSumma(), "21.05");
        bool typed = false;
        bool shownWhileTyping = false;
        // Runs as soon as events are processed after Enter, that is while the box opens (inside
        // it, were it modal); a modal box left open is closed so that the test ends.
        QTimer::singleShot(0, &f, [&] {
            shownWhileTyping = f.amountWords()->isVisible();
            EXPECT_FALSE(f.amountWords()->geometry().intersects(
                QRect(f.DBEdit7()->mapTo(&f, QPoint(0, 0)), f.DBEdit7()->size())))
                << "the words leave the next field in sight";
            typeAtFocus(kFormBic);
            typed = true;
            if (QWidget* m = QApplication::activeModalWidget(); m != nullptr && m != &f) {
                ADD_FAILURE() << "a modal box took the keys: " << m->objectName().toStdString();
                m->close();
            }
        });
        QTest::keyClick(f.dbeSumma(), Qt::Key_Return);
        QTest::qWait(20);
        ASSERT_TRUE(typed);
        EXPECT_TRUE(shownWhileTyping);
        EXPECT_EQ(f.DBEdit7()->text(), QString::fromLatin1(kFormBic));
        EXPECT_EQ(focused(), "DBEdit7");
        EXPECT_EQ(f.amountWords()->text(), "Сумма прописью: Двадцать один рубль 05 копеек");
        EXPECT_FALSE(f.amountWords()->isVisible()) << "the first key typed on put the words away";
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
    EXPECT_TRUE(prompt.messages().empty());
}

TEST_F(EditorWindow, TheAmountInWordsGoesWithTheNextFieldsKeysEscapeOrTheFieldUnderIt) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        const auto closeAtEnd = qScopeGuard([&f] {
            if (f.isVisible()) f.reject();
        });
        ASSERT_TRUE(enterTo(f.dbeSumma()));
        testing::expectAmountWordsCloseEachWay(f, *f.amountWords(), f.dbeSumma(), "21.05");
        // Shown once more, the first Escape puts only the words away, the second the editor.
        ASSERT_NE(testing::showAmountWords(*f.amountWords(), f.dbeSumma(), "7"), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_EQ(form.run(true), TFrmPlt::Result::Cancelled);
}

// Pictures of the editor and the bank directory at their default sizes, to look at them (the
// pickers are taken by the picker test).
TEST_F(EditorWindow, ScreenshotsAtDefaultSizes) {
    TFrmPlt form(dm, prompt, nullptr, config());
    form.whenShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        EXPECT_FALSE(saveScreenshot(&f, QStringLiteral("payment_order_new")).isEmpty());
        f.reject();
    };
    form.run(true);

    TfrmSprBnk banks(dm.DBank, DirectoryMode::Directory, prompt, nullptr, {});
    banks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&banks));
    EXPECT_FALSE(saveScreenshot(&banks, QStringLiteral("bank_directory")).isEmpty());
}

}  // namespace
}  // namespace lv::rubdocs
