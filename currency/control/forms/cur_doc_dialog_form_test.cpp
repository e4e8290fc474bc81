// The currency-control dialogs made by the register's own operations: filled, refused where a
// check fails (with the focus on the field), saved into CURFILES.

#include "currency/control/forms/cur_doc_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <map>
#include <set>

#include "core/documents/document_amount.h"
#include "currency/testing/cur_test_util.h"
#include "platform/data/register.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::currency {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;

// The fixture for one dialog kind: a currency workspace, a temporary work folder, the kind index
// the chooser hands back, and an operations environment over the workspace's register, reference
// tables, prompt and ini with a fixed current date of 5 March 2024. The constructor sets every
// hook the test relies on, so NewCurDoc goes through the real dialog of the kind and the real
// detail-packet transfer.
struct CurDialogWorld {
    testing::CurWorkspace w;
    TempDir work;
    // The kinds-table index that chooseKind returns on every call; the constructor sets it and
    // nothing changes it afterwards.
    std::optional<int> chosen;
    // Members are initialised in declaration order, so w is already built when env takes
    // references to its register, tables, prompt and ini. Moving env above w would leave env
    // holding references to members that do not exist yet.
    CurOperationsEnv env{w.curFiles,
                         w.sprMain,
                         w.curMain,
                         w.prompt,
                         w.mainIni,
                         w.dir.path(),
                         testing::curYmd(2024, 3, 5)};

    // The lambdas capture this, so a CurDialogWorld must stay where it was built; a copy or move
    // would leave the hooks pointing at the old object. workDir is set here, after env's
    // initialiser, so new documents go to the temporary folder and not to the workspace's own
    // folder.
    explicit CurDialogWorld(int kindIndex) : chosen(kindIndex) {
        env.workDir = work.path();
        env.chooseKind = [this] { return chosen; };
        // Real dialogs are built for every kind; makeCurDocDialog returns null for a kind without
        // a dialog, and newDoc's check on acted then fails.
        env.makeDialog = [this](const CurDocKind& kind) -> std::unique_ptr<CurDocDialog> {
            return makeCurDocDialog(kind, w.prompt);
        };
        // The dynamic_cast to a reference throws std::bad_cast if the detail dataset handed in is
        // not a Register.
        env.transferDetail = [](data::Dataset& detail, data::Dataset& packet, std::string_view blob,
                                bool toDataSet) {
            data::transferDetailPacket(dynamic_cast<data::Register&>(detail), packet, blob,
                                       toDataSet);
        };
    }
    // Runs NewCurDoc with `act` on the dialog; true when a row was added.
    bool newDoc(const std::function<void(TCurDocDialog&)>& act) {
        // acted shows that the modal hook ran, so a kind whose dialog never opens fails the test.
        // shownByDialog marks how many messages existed when the dialog closed.
        bool acted = false;
        std::size_t shownByDialog = 0;
        // onNextModal runs the callback inside the dialog's modal loop, once exec() has shown it,
        // so act drives a visible dialog.
        onNextModal([&](QWidget* top) {
            auto* d = qobject_cast<TCurDocDialog*>(top);
            // ASSERT_NE here returns only from this lambda, not from the test. act is then skipped
            // and the dialog stays open.
            ASSERT_NE(d, nullptr);
            acted = true;
            act(*d);
            // When act leaves the dialog open, for example after a refused save or none at all,
            // reject() ends exec() without OK, so NewCurDoc returns without adding a row.
            if (d->isVisible()) d->reject();
            // Messages up to this count belong to the dialog and its checks. Any message added
            // after it comes from the operation and is reported as a failure below.
            shownByDialog = w.prompt.messages().size();
        });
        const bool added = NewCurDoc(env);
        EXPECT_TRUE(acted);
        // What the operation itself said after the dialog.
        for (std::size_t i = shownByDialog; i < w.prompt.messages().size(); ++i)
            ADD_FAILURE() << w.prompt.messages()[i].text;
        return added;
    }
    // The saved packet of the register's last row.
    std::string savedPacket() {
        // The register's cursor is moved to its last row, and FILECONTEXT, the saved packet's
        // text, is then read from that row.
        w.curFiles.last();
        return w.curFiles.text("FILECONTEXT");
    }
};

// Returns the QLineEdit that editOf gives for the field on the page shown, or in the common part.
// When there is none, a non-fatal failure naming the field is recorded and null is returned.
QLineEdit* curLine(TCurDocDialog& d, std::string_view field) {
    auto* e = qobject_cast<QLineEdit*>(d.editOf(field));
    EXPECT_NE(e, nullptr) << field;
    return e;
}

// Replaces the edit's text as the user does, and leaves it with Enter.
void curType(TCurDocDialog& d, std::string_view field, const QString& text) {
    QLineEdit* e = curLine(d, field);
    // The edit takes the focus first, so the later keys and Return reach it as the user's keys
    // would.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    // typeText types one character at a time, so the edit's mask and key filters see every
    // character as they would from a keyboard.
    lv::ui::testing::typeText(e, text);
    // Return is how these tests run the table's leave hook for the field, which does the
    // calculations and account checks. In the purchase test the rate edit still has the focus
    // after it.
    QTest::keyClick(e, Qt::Key_Return);
}

// Saves and expects the refusal's message and the focus on that field's edit.
void curRefused(CurDialogWorld& f, TCurDocDialog& d, const std::string& message,
                std::string_view field) {
    // The count taken before the click lets the helper require exactly one new message from the
    // refused save.
    const std::size_t before = f.w.prompt.messages().size();
    d.btnSave()->click();
    // This ASSERT leaves only the helper. The calling lambda goes on, and the failure is still
    // recorded.
    ASSERT_EQ(f.w.prompt.messages().size(), before + 1);
    EXPECT_EQ(f.w.prompt.messages().back().caption, "Ошибка");
    EXPECT_EQ(f.w.prompt.messages().back().text, message);
    EXPECT_TRUE(d.isVisible());
    // The refusal must put the focus on that field's own edit, the one editOf returns, and not
    // just somewhere inside the dialog.
    EXPECT_EQ(QApplication::focusWidget(), d.editOf(field)) << field;
}

// Collects the object names of the tabs that are visible. For a dialog whose page the caller
// chooses, exactly one is expected.
std::vector<QString> curVisiblePages(TCurDocDialog& d) {
    std::vector<QString> v;
    for (int i = 0; i < d.pages()->count(); ++i)
        if (d.pages()->isTabVisible(i)) v.push_back(d.pages()->widget(i)->objectName());
    return v;
}

// Finds the column by the model's kColumnKeyRole header data, which holds the field name, so
// column titles and order play no part. It returns an invalid index when no column has that field.
QModelIndex curCell(QTableView* grid, int row, const char* field) {
    QAbstractItemModel* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, ui::DatasetTableModel::kColumnKeyRole).toString() ==
            QString::fromUtf8(field))
            return m->index(row, c);
    return {};
}

TEST(CurDocDialogs, PurchaseApplicationComputesTheCoverAndRefusesARateBelowHalf) {
    CurDialogWorld f(4);  // "Заявка на покупку валюты"
    // Kind 4 is the purchase application, which the comment above names.
    const bool added = f.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Заявка");
        EXPECT_EQ(curVisiblePages(d), std::vector<QString>{"tsCurBuy"});
        EXPECT_TRUE(curLine(d, "Name")->isReadOnly());
        EXPECT_EQ(curLine(d, "Name")->text(), "Общество \"Лютик\"");
        // The first save is made with the document number empty and is refused on EDNo, the first
        // check to fail.
        curRefused(f, d, "Недопустимый № документа !", "EDNo");
        curType(d, "EDNo", "7");
        curType(d, "SumBuy", "1000.01");
        // Leaving Kurs computes SumSell from SumBuy times the rate: 1000.01 × 0.4 = 400.004.
        curType(d, "Kurs", "0.4");
        // The cover shows in its format; the packet keeps the four decimals.
        EXPECT_EQ(curLine(d, "SumSell")->text(), "400.00");
        EXPECT_DOUBLE_EQ(d.packet().number("SumSell"), 400.004);
        EXPECT_EQ(curLine(d, "Kurs")->text(), "0.4");  // the edit being left keeps the focus
        // A rate of 0.4 is accepted on leaving but refused at the save, with the focus back on
        // Kurs.
        curRefused(f, d, "Недопустимый курс покупки !", "Kurs");
        curType(d, "Kurs", "92.3456");
        // 1000.01 × 92.3456 = 92346.523456, which the packet keeps rounded to four decimals as
        // 92346.5235.
        EXPECT_DOUBLE_EQ(d.packet().number("SumSell"), 92346.5235);
        saveScreenshot(&d, QStringLiteral("cur_zajav_buy"));
        // A save where every check passes closes the dialog with OK, so newDoc's reject is skipped
        // and a row is added.
        d.btnSave()->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(added);
    const std::string saved = f.savedPacket();
    // The saved packet holds each field as a name="value" attribute, so plain substring searches
    // find the values typed.
    EXPECT_NE(saved.find("EDNo=\"7\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("SumSell=\"92346.5235\""), std::string::npos) << saved;
    // MAKET is the register row's field for the document's layout, and it is compared with the
    // text this kind is expected to write.
    EXPECT_EQ(f.w.curFiles.text("MAKET"), "EDKV05");
}

TEST(CurDocDialogs, ConversionDividesForDollarsSold) {
    CurDialogWorld f(5);  // conversion; the client's currency USD is sold
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(curVisiblePages(d), std::vector<QString>{"tsCurConvert"});
        // The combo box's shown text is read instead of the packet, to check that the client's
        // currency is already selected.
        EXPECT_EQ(d.shownText("CurrencySell"), "USD");
        curType(d, "EDNo", "3");
        curType(d, "Kurs", "1.25");
        curType(d, "SumSell", "100");
        // Because the client's currency is the one sold, the bought amount is the sold amount
        // divided by the rate: 100 / 1.25 = 80.
        EXPECT_DOUBLE_EQ(d.packet().number("SumBuy"), 80);
        // With the account to credit still empty, the save is refused on AccBuy.
        curRefused(f, d, "Недопустимый счет для зачисления!", "AccBuy");
        curType(d, "AccBuy", "40702978100000000001");
        saveScreenshot(&d, QStringLiteral("cur_zajav_convert"));
        d.btnSave()->click();
    }));
    EXPECT_NE(f.savedPacket().find("SumBuy=\"80\""), std::string::npos);
}

TEST(CurDocDialogs, SaleApplicationChecksTheBankRequisites) {
    CurDialogWorld f(3);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(curVisiblePages(d), std::vector<QString>{"tsCurSell"});
        curType(d, "EDNo", "1");
        curType(d, "SumSell", "500");
        curType(d, "AccBuy", "40702810100000000001");
        // An eight-digit bank code passes on leaving but is refused at the save. The nine-digit
        // code typed next is accepted.
        curType(d, "BikBankBuy", "04452522");
        curRefused(f, d, "Недопустимый БИК банка для зачисления!", "BikBankBuy");
        curType(d, "BikBankBuy", "044525225");
        curType(d, "CorAccBankBuy", "30101810400000000225");
        saveScreenshot(&d, QStringLiteral("cur_zajav_sell"));
        d.btnSave()->click();
    }));
}

TEST(CurDocDialogs, DemandShowsTheKindsPageAndChecksItsField) {
    CurDialogWorld f(1);  // closing a deal passport
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Заявление");
        // Only the page named by the kind is visible, even though the dialog holds the pages of
        // every demand kind.
        EXPECT_EQ(curVisiblePages(d), std::vector<QString>{"tsCurClose"});
        curType(d, "EDNo", "12");
        // The closing reason is required on this page, so the first save is refused on Reason.
        curRefused(f, d, "Недопустимая причина закрытия!", "Reason");
        curType(d, "Reason", "Исполнение контракта");
        curType(d, "PSNo", "04060001/1481/0000/2/0");
        saveScreenshot(&d, QStringLiteral("cur_demand_close"));
        d.btnSave()->click();
    }));
    const std::string saved = f.savedPacket();
    EXPECT_NE(saved.find("Reason=\""), std::string::npos) << saved;
    EXPECT_EQ(f.w.curFiles.text("MAKET"), "EDKV02");

    // Cancel adds no row.
    CurDialogWorld g(0);
    // Cancel makes exec() return false, so NewCurDoc adds nothing and the register stays empty.
    EXPECT_FALSE(g.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(curVisiblePages(d), std::vector<QString>{"tsCurControl"});
        d.btnCancel()->click();
    }));
    EXPECT_TRUE(g.w.curFiles.isEmpty());
}

TEST(CurDocDialogs, SaleOrderKeepsTheRemainderAndRefusesAWrongOne) {
    CurDialogWorld f(11);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        curType(d, "EDNo", "4");
        curType(d, "SumAll", "100");
        // Leaving SumAll copies the total, 100, into SumInside.
        EXPECT_DOUBLE_EQ(d.packet().number("SumInside"), 100);
        curType(d, "SumInside", "30");
        // Leaving SumInside sets the remainder to total minus inside: 100 − 30 = 70.
        EXPECT_DOUBLE_EQ(d.packet().number("SumOst"), 70);
        curType(d, "SumOst", "69.99");
        // A remainder typed by hand as 69.99 no longer matches 100 − 30. The save is refused, and
        // the focus goes to SumAll rather than to SumOst.
        curRefused(f, d, "Ошибка суммы!", "SumAll");
        // Leaving the total again copies it into the amount to sell, as any exit does.
        curType(d, "AccTrans", "40702840100000000001");
        // The copy reset SumInside to 100, so it is typed again to bring the remainder back to 70
        // before saving.
        EXPECT_DOUBLE_EQ(d.packet().number("SumInside"), 100);
        curType(d, "SumInside", "30");
        EXPECT_EQ(d.packet().text("AccTrans"), "40702840100000000001");
        saveScreenshot(&d, QStringLiteral("cur_rasp"));
        d.btnSave()->click();
        // The last message is streamed only to explain a failure, if the dialog stayed open.
        EXPECT_FALSE(d.isVisible()) << f.w.prompt.messages().back().text;
    }));
    EXPECT_NE(f.savedPacket().find("SumOst=\"70\""), std::string::npos);
}

TEST(CurDocDialogs, OperationsGridTakesRowsWithTheClientsAccountAndRefusesBadCells) {
    CurDialogWorld f(6);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        QTableView* grid = d.gridOf("dOper");
        ASSERT_NE(grid, nullptr);
        data::Dataset& oper = *d.detailDataset("dOper");
        // The new row gets the client's 20-character account in AccCur, as the grid's accountField
        // names it.
        d.addDetailRow("dOper");
        EXPECT_EQ(oper.text("AccCur"), "40702840100000000001");
        QAbstractItemModel* m = grid->model();
        // Finds row 0's cell by the column's field key, like curCell, over the model of this grid.
        const auto cell = [&](const char* field) {
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal, ui::DatasetTableModel::kColumnKeyRole)
                        .toString() == QString::fromUtf8(field))
                    return m->index(0, c);
            return QModelIndex();
        };
        // An account of 19 characters: a beep, the message, the row keeps its account.
        const int beeps = f.w.prompt.beeps();
        // setData returns false for a 19-character account, and the beep and the message follow.
        EXPECT_FALSE(m->setData(cell("AccCur"), QStringLiteral("4070284010000000000")));
        EXPECT_EQ(f.w.prompt.beeps(), beeps + 1);
        EXPECT_EQ(f.w.prompt.messages().back().text, "Недопустимая длина счета!");
        EXPECT_EQ(oper.text("AccCur"), "40702840100000000001");
        // An amount that is no number: a message, nothing thrown, nothing changed.
        EXPECT_FALSE(m->setData(cell("Summa"), QStringLiteral("сто")));
        EXPECT_EQ(f.w.prompt.messages().back().caption, "Ошибка");
        EXPECT_TRUE(oper.isNull("Summa"));
        EXPECT_TRUE(m->setData(cell("Summa"), QStringLiteral("1500.5")));
        EXPECT_TRUE(m->setData(cell("PlDate"), QStringLiteral("04.03.2024")));
        EXPECT_TRUE(m->setData(cell("Direction"), QStringLiteral("2")));
        // The currency code's pick list.
        std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(
            grid->viewport(), QStyleOptionViewItem(), cell("KodCur")));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), 4);
        EXPECT_EQ(box->itemText(3), "826");
        // The second item of the pick list is set, and the saved packet below shows it as
        // KodCur="978".
        EXPECT_TRUE(m->setData(cell("KodCur"), box->itemText(1)));
        // The short wait lets queued events and repaints run before the screenshot.
        QTest::qWait(20);
        saveScreenshot(&d, QStringLiteral("cur_oper"));
        d.btnSave()->click();
    }));
    const std::string saved = f.savedPacket();
    // The date typed as 04.03.2024 is saved in the packet as yyyymmdd, giving 20240304.
    for (const char* part : {"AccCur=\"40702840100000000001\"", "Summa=\"1500.5\"",
                             "KodCur=\"978\"", "PlDate=\"20240304\"", "Direction=\"2\""})
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in " << saved;
}

TEST(CurDocDialogs, ReceiptCertificateRefusesAnAccountOfTheWrongLength) {
    CurDialogWorld f(9);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Справка о поступлении валюты РФ");
        const std::string before = d.packet().text("Acc");
        // A three-character account beeps once and says so, and the packet keeps the account it
        // had before.
        curType(d, "Acc", "123");
        EXPECT_EQ(f.w.prompt.beeps(), 1);
        EXPECT_EQ(f.w.prompt.messages().back().text, "Недопустимая длина счета!");
        EXPECT_EQ(d.packet().text("Acc"), before);
        curType(d, "Acc", "40702810100000000002");
        // The beep count is still 1, so a 20-character account is taken without another beep.
        EXPECT_EQ(f.w.prompt.beeps(), 1);
        // A documents row is added before the save, so the certificate is saved with a detail row.
        d.addDetailRow("dDoc");
        saveScreenshot(&d, QStringLiteral("cur_rfpost"));
        d.btnSave()->click();
    }));
    EXPECT_NE(f.savedPacket().find("Acc=\"40702810100000000002\""), std::string::npos);
}

TEST(CurDocDialogs, CertificatesRefuseAMissingDate) {
    for (const int index : {7, 8}) {  // supporting documents; settlements abroad
        CurDialogWorld f(index);
        // act never saves, so newDoc's reject closes the dialog and no row is expected.
        EXPECT_FALSE(f.newDoc([&](TCurDocDialog& d) {
            const char* dateField = index == 8 ? "DateFrom" : "EDDate";
            // The date is cleared in the packet itself, not through the edit. The save check reads
            // the packet, so it still refuses.
            d.packet().setNull(dateField);
            curRefused(f, d, "Недопустимая дата документа !", dateField);
            const char* detail = index == 8 ? "dPlat" : "dDoc";
            const char* code = index == 8 ? "Country" : "KodDoc";
            d.addDetailRow(detail);
            QTableView* grid = d.gridOf(detail);
            // A one-digit code typed into the grid is shown padded to the column's digits: three
            // for Country ("004") and two for KodDoc ("04").
            ASSERT_TRUE(grid->model()->setData(curCell(grid, 0, code), QStringLiteral("4")));
            QTest::qWait(20);
            EXPECT_EQ(grid->model()->data(curCell(grid, 0, code)).toString(),
                      index == 8 ? "004" : "04");
            saveScreenshot(&d, QStringLiteral("cur_certificate_%1").arg(index));
        }));
    }
}

// The date fields of a dialog the user can type into: on the common part and on the pages the
// user can reach, with the page they are on.
struct CurDateField {
    std::string field;
    int page;  // -1: the common part
};
// The loop uses layout page i as tab i, so it relies on the tab widget holding the layout's pages
// in their order. Only date fields that are not read-only and sit on visible tabs are returned.
std::vector<CurDateField> curDateFields(TCurDocDialog& d) {
    std::vector<CurDateField> out;
    const auto add = [&](const std::vector<CurGroupLayout>& groups, int page) {
        for (const CurGroupLayout& g : groups)
            for (const CurFieldLayout& f : g.fields)
                if (f.kind == CurWidgetKind::Date && !f.readOnly) out.push_back({f.field, page});
    };
    add(d.layout().common, -1);
    for (int i = 0; i < static_cast<int>(d.layout().pages.size()); ++i)
        if (d.pages()->isTabVisible(i))
            add(d.layout().pages[static_cast<std::size_t>(i)].groups, i);
    return out;
}

// Clears the edit as the user does: everything selected, then Delete.
void curClear(QLineEdit* e) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
}

// Every date field of the nine dialogs that starts empty, typed into as the user types: a whole
// date goes into the packet, a half-typed one is refused on leaving and on saving (the field
// keeps its value), and a date can be cleared again. The deal passports, which save without
// checks, then hold exactly the dates typed.
TEST(CurDocDialogs, EveryEmptyDateFieldTakesATypedDateRefusesAHalfOneAndClears) {
    // Gathers "dialog:field" for each empty date field that was exercised, over every kind, so the
    // final loop can require the listed fields.
    std::set<std::string> covered;
    // Every kind from 0 through 12 is opened, and each must have a dialog or newDoc's acted check
    // fails.
    for (int index = 0; index <= 12; ++index) {
        SCOPED_TRACE(index);
        CurDialogWorld f(index);
        std::map<std::string, std::string> typed;  // field -> the packet's text of the date
        // Only kinds 10 and 12 are saved, and they save without checks. The other kinds are closed
        // unsaved by newDoc's reject, so added must equal saves.
        const bool saves = index == 10 || index == 12;
        const bool added = f.newDoc([&](TCurDocDialog& d) {
            int day = 1;
            for (const CurDateField& df : curDateFields(d)) {
                SCOPED_TRACE(df.field);
                // The field's tab is made current first, because editOf returns the edit on the
                // page shown.
                if (df.page >= 0) d.pages()->setCurrentIndex(df.page);
                auto* e = qobject_cast<QLineEdit*>(d.editOf(df.field));
                ASSERT_NE(e, nullptr);
                // A field prefilled with a date is skipped and is not counted in covered.
                if (!d.packet().isNull(df.field)) continue;  // prefilled: not empty at start
                covered.insert(d.layout().dialog + std::string(":") + df.field);
                curClear(e);
                // Eight digits typed into the date mask show as 01.02.2024 and put 1 February 2024
                // into the packet.
                QTest::keyClicks(e, "01022024");
                EXPECT_EQ(e->displayText(), "01.02.2024");
                EXPECT_EQ(d.packet().date(df.field), *Date::fromYmd(2024, 2, 1));
                curClear(e);
                EXPECT_TRUE(d.packet().isNull(df.field));

                // Half a date: the packet keeps its value; leaving says so and comes back.
                QTest::keyClicks(e, "0102");
                EXPECT_TRUE(d.packet().isNull(df.field));
                std::size_t before = f.w.prompt.messages().size();
                // Tab tries to leave the edit. The half date is refused with one message, and the
                // focus stays in the edit.
                QTest::keyClick(e, Qt::Key_Tab);
                ASSERT_EQ(f.w.prompt.messages().size(), before + 1);
                EXPECT_EQ(f.w.prompt.messages().back().text,
                          "Неверная дата «01.02.». Введите дату полностью, в виде ДД.ММ.ГГГГ, "
                          "или очистите поле.");
                EXPECT_EQ(QApplication::focusWidget(), e);
                // A date that does not exist is no date either, and saving refuses it too.
                curClear(e);
                // 31.02.2024 fills the mask but is no real date, so the packet stays null.
                QTest::keyClicks(e, "31022024");
                EXPECT_TRUE(d.packet().isNull(df.field));
                before = f.w.prompt.messages().size();
                d.btnSave()->click();
                EXPECT_TRUE(d.isVisible());
                // ASSERT_GE because the save may add further messages. The first new one must
                // quote the date as it is shown.
                ASSERT_GE(f.w.prompt.messages().size(), before + 1);
                EXPECT_NE(f.w.prompt.messages()[before].text.find("«31.02.2024»"),
                          std::string::npos);
                EXPECT_EQ(QApplication::focusWidget(), e);

                // At last a date of its own, kept.
                curClear(e);
                // Each field gets its own day of March 2024, and a counter supplies it. The first
                // field typed gets 01.03.2024, stored as "20240301", and the next gets "20240302",
                // so the saved packet tells the fields apart.
                std::string dd = std::to_string(day);
                if (dd.size() < 2) dd.insert(dd.begin(), '0');
                QTest::keyClicks(e, QString::fromStdString(dd + "032024"));
                typed[df.field] = "202403" + dd;
                ++day;
            }
            if (saves) {
                d.btnSave()->click();
                EXPECT_FALSE(d.isVisible()) << f.w.prompt.messages().back().text;
            }
        });
        EXPECT_EQ(added, saves);
        if (!saves) continue;
        const std::string saved = f.savedPacket();
        // Each date typed must appear in the saved packet as field="yyyymmdd".
        for (const auto& [field, text] : typed)
            EXPECT_NE(saved.find(field + "=\"" + text + '"'), std::string::npos)
                << field << " in " << saved;
    }
    // The dates the users found lost, each among them.
    for (const char* field :
         {"TfrmCurDemand:PSDate", "TfrmCurDemand:ContractDate", "TfrmCurRasp:UvedDate",
          "TfrmCurRasp:ZachDate", "TfrmCurPContract:PsDate", "TfrmCurPContract:RegDate",
          "TfrmCurPContract:PsRemakeDate", "TfrmCurPContract:PsDateEnd", "TfrmCurPContract:Date2",
          "TfrmCurInterOper:PactDate", "TfrmCurInterOper:OpenDate", "TfrmCurZajav:ZachDate",
          "TfrmCurZajav:DateIsp"})
        EXPECT_TRUE(covered.count(field)) << field;
}

// The calendar opens at the date shown, or today, never at the edit's earliest date.
TEST(CurDocDialogs, TheDateCalendarOpensAtTheDateOrTodayAndTakesTheDayChosen) {
    CurDialogWorld f(10);
    f.newDoc([&](TCurDocDialog& d) {
        auto* e = qobject_cast<QLineEdit*>(d.editOf("PsDate"));
        ASSERT_NE(e, nullptr);
        e->setFocus();
        // F4 opens a calendar popup, a child of the edit named "Calendar".
        QTest::keyClick(e, Qt::Key_F4);
        auto* calendar = e->findChild<QCalendarWidget*>("Calendar");
        ASSERT_NE(calendar, nullptr);
        // With PsDate empty, the calendar opens at today's date.
        EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
        calendar->setSelectedDate(QDate(2023, 11, 7));
        // Return goes to the calendar's focus widget, or to the calendar when it has none, and
        // takes the chosen day into the edit and the packet.
        QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar,
                        Qt::Key_Return);
        EXPECT_EQ(e->displayText(), "07.11.2023");
        EXPECT_EQ(d.packet().date("PsDate"), *Date::fromYmd(2023, 11, 7));
        // Processing pending events lets the first popup finish closing before the calendar is
        // opened again.
        QTest::qWait(0);
        e->setFocus();
        // Alt+Down is a second way to open the calendar. It now opens at the date shown, 7
        // November 2023.
        QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
        calendar = e->findChild<QCalendarWidget*>("Calendar");
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->selectedDate(), QDate(2023, 11, 7));
        calendar->close();
    });
}

// A grid cell edited as the user does: the column's editor made, filled, typed into, taken.
bool curEditCell(QTableView* grid, const QModelIndex& cell,
                 const std::function<void(QWidget*)>& type) {
    // Runs a delegate editor through the steps a view takes: create it, load the cell, let the
    // caller type, write it back. It returns true only when the cell's shown text changed, so a
    // refused edit and an edit that leaves the same text both return false.
    QAbstractItemDelegate* delegate = grid->itemDelegate();
    std::unique_ptr<QWidget> editor(
        delegate->createEditor(grid->viewport(), QStyleOptionViewItem(), cell));
    delegate->setEditorData(editor.get(), cell);
    type(editor.get());
    const QString before = cell.data().toString();
    delegate->setModelData(editor.get(), grid->model(), cell);
    return cell.data().toString() != before;
}

TEST(CurDocDialogs, GridsEditDatesWithTheMaskAndShowAmountsInTheirFormats) {
    CurDialogWorld f(7);  // supporting documents
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        d.addDetailRow("dDoc");
        QTableView* grid = d.gridOf("dDoc");
        data::Dataset& rows = *d.detailDataset("dDoc");
        const QModelIndex date = curCell(grid, 0, "Date");
        const auto typeDate = [](const char* keys) {
            return [keys](QWidget* w) {
                auto* e = qobject_cast<QLineEdit*>(w);
                ASSERT_NE(e, nullptr);
                // An empty date cell opens with the mask's placeholders and no digits.
                EXPECT_EQ(e->displayText(), "  .  .    ");
                // The cursor goes to the start so the keys fill the day, then the month, then the
                // year.
                e->setCursorPosition(0);
                QTest::keyClicks(e, keys);
            };
        };
        // The keys 04032024 store 4 March 2024 and show 04.03.2024.
        EXPECT_TRUE(curEditCell(grid, date, typeDate("04032024")));
        EXPECT_EQ(rows.date("Date"), *Date::fromYmd(2024, 3, 4));
        EXPECT_EQ(date.data().toString(), "04.03.2024");
        // The editor opens on the date shown; emptied, it empties the cell.
        EXPECT_TRUE(curEditCell(grid, date, [](QWidget* w) {
            auto* e = qobject_cast<QLineEdit*>(w);
            EXPECT_EQ(e->displayText(), "04.03.2024");
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
        }));
        EXPECT_TRUE(rows.isNull("Date"));
        // Half a date is no date: said, and the cell stays.
        EXPECT_FALSE(curEditCell(grid, date, typeDate("0403")));
        EXPECT_EQ(f.w.prompt.messages().back().caption, "Ошибка");
        EXPECT_TRUE(rows.isNull("Date"));

        // Amounts show two decimals; the row keeps what was typed.
        ASSERT_TRUE(grid->model()->setData(curCell(grid, 0, "Summa"), QStringLiteral("1500.5")));
        ASSERT_TRUE(
            grid->model()->setData(curCell(grid, 0, "ContrSumma"), QStringLiteral("0.125")));
        EXPECT_EQ(curCell(grid, 0, "Summa").data().toString(), "1500.50");
        // The amount format shows 1500.5 as 1500.50 and 0.125 as 0.13, while the row keeps 0.125.
        EXPECT_EQ(curCell(grid, 0, "ContrSumma").data().toString(), "0.13");
        EXPECT_DOUBLE_EQ(rows.number("ContrSumma"), 0.125);
        d.btnSave()->click();
    }));
}

TEST(CurDocDialogs, ApplicationEditsShowAmountsAndTheRateInTheirFormats) {
    CurDialogWorld f(5);  // conversion, USD sold
    EXPECT_FALSE(f.newDoc([&](TCurDocDialog& d) {
        curType(d, "EDNo", "3");
        curType(d, "Kurs", "1.3");
        curType(d, "SumSell", "100");
        // 100 / 1.3 = 76.9230769...: four decimals in the packet, two shown.
        EXPECT_DOUBLE_EQ(d.packet().number("SumBuy"), 76.9231);
        EXPECT_EQ(curLine(d, "SumBuy")->text(), "76.92");
        // Once it has been left, the rate edit shows the rate format's four decimals.
        EXPECT_EQ(curLine(d, "Kurs")->text(), "1.3000");
        // Back in the rate edit, every digit there is.
        curLine(d, "Kurs")->setFocus();
        // With the focus back, the rate edit shows the value unformatted.
        EXPECT_EQ(curLine(d, "Kurs")->text(), "1.3");
        // A key that is no part of a number is refused as it is typed, without a message: the
        // packet only ever holds a number.
        const std::size_t said = f.w.prompt.messages().size();
        // The letter in "1o0" is dropped as it is typed, so the edit holds 10 and no message is
        // added.
        curType(d, "SumSell", "1o0");
        EXPECT_DOUBLE_EQ(d.packet().number("SumSell"), 10);
        EXPECT_EQ(f.w.prompt.messages().size(), said);
        // Cancel closes the dialog unsaved, so newDoc returns false.
        d.btnCancel()->click();
    }));
}

TEST(CurDocDialogs, DealPassportPadsThePeriodAndNamesTheContractsCurrency) {
    CurDialogWorld f(10);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        // A deal passport does not let the caller choose its page, so the first of its six tabs is
        // active.
        EXPECT_EQ(d.pages()->currentIndex(), 0);
        EXPECT_EQ(d.pages()->count(), 6);
        d.pages()->setCurrentIndex(5);
        // A numeric period is padded on leaving to four digits: 7 becomes 0007.
        curType(d, "Period", "7");
        EXPECT_EQ(d.packet().text("Period"), "0007");
        // A period that is not a number is kept as typed, with no padding.
        curType(d, "Period", "12a");
        EXPECT_EQ(d.packet().text("Period"), "12a");
        d.pages()->setCurrentIndex(2);
        d.addDetailRow("dContract");
        QTableView* grid = d.gridOf("dContract");
        QAbstractItemModel* m = grid->model();
        // Code 826 sets the row's CurName from the currency table.
        EXPECT_TRUE(m->setData(curCell(grid, 0, "KodCur"), QStringLiteral("826")));
        EXPECT_EQ(d.detailDataset("dContract")->text("CurName"), "Английский фунт стерлингов");
        // The unknown code 999 is kept in KodCur, but CurName keeps the previous name.
        EXPECT_TRUE(m->setData(curCell(grid, 0, "KodCur"), QStringLiteral("999")));
        EXPECT_EQ(d.detailDataset("dContract")->text("CurName"), "Английский фунт стерлингов");
        QTest::qWait(20);
        saveScreenshot(&d, QStringLiteral("cur_pcontract"));
        d.btnSave()->click();  // no checks: every other field empty
    }));
    const std::string saved = f.savedPacket();
    EXPECT_NE(saved.find("Period=\"12a\""), std::string::npos) << saved;
    // The detail rows are saved inside a blob field of the packet, so their quotes appear escaped
    // as &quot;.
    EXPECT_NE(saved.find("KodCur=&quot;999&quot;"), std::string::npos) << saved;
}

TEST(CurDocDialogs, CreditPassportSavesItsDetailPackets) {
    CurDialogWorld f(12);
    ASSERT_TRUE(f.newDoc([&](TCurDocDialog& d) {
        // The credit passport has ten tabs. Tab 5 holds the dDolg grid.
        EXPECT_EQ(d.pages()->count(), 10);
        d.pages()->setCurrentIndex(5);
        d.addDetailRow("dDolg");
        QTableView* grid = d.gridOf("dDolg");
        EXPECT_TRUE(
            grid->model()->setData(curCell(grid, 0, "SummaDolg"), QStringLiteral("250000")));
        QTest::qWait(20);
        saveScreenshot(&d, QStringLiteral("cur_pcredits"));
        d.btnSave()->click();
    }));
    // The detail packet's value is found escaped, as it is stored inside the blob.
    EXPECT_NE(f.savedPacket().find("SummaDolg=&quot;250000&quot;"), std::string::npos);
}

// Every amount of the dialogs holds at most what the documents' amount column holds, typed in an
// edit or in a grid's cell: the widest amount is taken; one past it is said when the edit is left
// (the focus stays, the text as typed) and again at the save, and nothing is written.
TEST(CurDocDialogs, EveryAmountTakesTheWidestAmountAndRefusesAWiderOne) {
    // The text that both the edit refusal and the save refusal must show.
    const std::string tooLarge = core::kAmountTooLargeText;
    const struct {
        int kind;
        const char* field;
    } edits[] = {
        {3, "SumSell"}, {4, "SumBuy"},     {4, "SumSell"}, {5, "SumSell"},     {5, "SumBuy"},
        {11, "SumAll"}, {11, "SumInside"}, {11, "SumOst"}, {12, "SummaObesp"},
    };
    // Each case opens a fresh fixture, so the message counts start from zero.
    for (const auto& c : edits) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.field);
        CurDialogWorld f(c.kind);
        // The register's row count before the dialog. No refusal below may add a row.
        const std::int64_t held = f.w.curFiles.recordCount();
        EXPECT_FALSE(f.newDoc([&](TCurDocDialog& d) {
            // A field of a page not shown: that page first.
            if (d.editOf(c.field) == nullptr) {
                auto* any =
                    d.findChild<QWidget*>(QStringLiteral("ed") + QString::fromUtf8(c.field));
                ASSERT_NE(any, nullptr);
                for (int i = 0; i < d.pages()->count(); ++i)
                    if (d.pages()->widget(i)->isAncestorOf(any)) d.pages()->setCurrentIndex(i);
            }
            QLineEdit* e = curLine(d, c.field);
            ASSERT_NE(e, nullptr);
            // The widest amount, twelve nines with two decimals, is taken without a message.
            curType(d, c.field, QStringLiteral("999999999999.99"));
            EXPECT_TRUE(f.w.prompt.messages().empty());
            // One more digit before the point gives one message. The focus stays in the edit and
            // the text stays as typed.
            curType(d, c.field, QStringLiteral("1000000000000.00"));
            ASSERT_EQ(f.w.prompt.messages().size(), 1u);
            EXPECT_EQ(f.w.prompt.messages().back().text, tooLarge);
            EXPECT_EQ(QApplication::focusWidget(), e);
            EXPECT_EQ(e->text(), "1000000000000.00");
            // The save is refused with the same text, so there are two messages in all, and the
            // focus goes to this edit.
            curRefused(f, d, tooLarge, c.field);
        }));
        EXPECT_EQ(f.w.curFiles.recordCount(), held);
    }

    const struct {
        int kind;
        const char* grid;
        const char* field;
    } cells[] = {
        {6, "dOper", "Summa"},
        {6, "dOper", "ContrSumma"},
        {7, "dDoc", "Summa"},
        {8, "dPlat", "ContrSumma"},
        {9, "dDoc", "SummaR"},
        {9, "dDoc", "SummaCur"},
        {10, "dContract", "Summa"},
        {10, "dPermits", "Summa"},
        {12, "dContract", "TranshSumma"},
        {12, "dDolg", "SummaDolg"},
        {12, "dGraphReturn", "SummaProc"},
        {12, "dINFORECEIVE", "Summa"},
    };
    // Selecting everything first makes the keys replace the cell's current text.
    const auto typeInto = [](const char* keys) {
        return [keys](QWidget* w) {
            auto* e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr);
            e->selectAll();
            QTest::keyClicks(e, keys);
        };
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.grid + " " + c.field);
        CurDialogWorld f(c.kind);
        const std::int64_t held = f.w.curFiles.recordCount();
        EXPECT_FALSE(f.newDoc([&](TCurDocDialog& d) {
            d.addDetailRow(c.grid);
            QTableView* grid = d.gridOf(c.grid);
            ASSERT_NE(grid, nullptr);
            data::Dataset& rows = *d.detailDataset(c.grid);
            const QModelIndex cell = curCell(grid, 0, c.field);
            ASSERT_TRUE(cell.isValid());
            EXPECT_TRUE(curEditCell(grid, cell, typeInto("999999999999.99")));
            EXPECT_DOUBLE_EQ(rows.number(c.field), 999999999999.99);
            // A wider positive amount, a wider negative amount and a 20-digit amount are each
            // refused with the same text. The row keeps 999999999999.99.
            for (const char* wider : {"1000000000000", "-1000000000000", "99999999999999999999"}) {
                EXPECT_FALSE(curEditCell(grid, cell, typeInto(wider))) << wider;
                EXPECT_EQ(f.w.prompt.messages().back().text, tooLarge) << wider;
                EXPECT_DOUBLE_EQ(rows.number(c.field), 999999999999.99) << wider;
            }
            // A row holding a wider amount by other means (an older packet) is refused at the
            // save, the grid in focus.
            rows.edit();
            rows.setValue(c.field, data::Value::floating(1e12));
            rows.post();
            const std::size_t before = f.w.prompt.messages().size();
            d.btnSave()->click();
            ASSERT_EQ(f.w.prompt.messages().size(), before + 1);
            EXPECT_EQ(f.w.prompt.messages().back().text, tooLarge);
            EXPECT_TRUE(d.isVisible());
            // The refusal puts the focus on the grid itself or on a widget inside it, such as an
            // open editor.
            EXPECT_TRUE(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        }));
        EXPECT_EQ(f.w.curFiles.recordCount(), held);
    }
}

// The packet is written in windows-1251: a text it cannot hold is refused on leaving its edit and
// at the save, and nothing is written.
TEST(CurDocDialogs, CharactersThePacketCannotHoldAreRefused) {
    CurDialogWorld f(3);  // sale application
    const std::int64_t held = f.w.curFiles.recordCount();
    EXPECT_FALSE(f.newDoc([&](TCurDocDialog& d) {
        QLineEdit* name = curLine(d, "NameOper");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        // The name gets two characters the packet's encoding cannot hold.
        lv::ui::testing::typeText(name, QStringLiteral("Иванов 密码"));
        // Moving the focus to EDNo leaves the name edit, and the short wait lets the resulting
        // check run.
        curLine(d, "EDNo")->setFocus();
        QTest::qWait(20);
        ASSERT_EQ(f.w.prompt.messages().size(), 1u);
        EXPECT_EQ(f.w.prompt.messages().back().text,
                  "В тексте есть символы, которые нельзя сохранить (замените их): 密 码");
        // The refusal brings the focus back to the name edit and keeps the text as typed.
        EXPECT_EQ(QApplication::focusWidget(), name);
        EXPECT_EQ(name->text(), "Иванов 密码");
        d.btnSave()->click();
        // The save adds a second message with its own caption, and the dialog stays open.
        ASSERT_EQ(f.w.prompt.messages().size(), 2u);
        EXPECT_EQ(f.w.prompt.messages().back().caption, "Недопустимые символы");
        EXPECT_TRUE(d.isVisible());
    }));
    EXPECT_EQ(f.w.curFiles.recordCount(), held);

    // A grid cell (supporting documents' customs declaration) is not taken either.
    CurDialogWorld g(7);
    EXPECT_FALSE(g.newDoc([&](TCurDocDialog& d) {
        d.addDetailRow("dDoc");
        QTableView* grid = d.gridOf("dDoc");
        // The same characters in a grid cell are refused when the editor's text is written back,
        // so the cell text does not change and the helper returns false.
        EXPECT_FALSE(curEditCell(grid, curCell(grid, 0, "CustNo"), [](QWidget* w) {
            lv::ui::testing::typeText(w, QStringLiteral("10130010密码"));
        }));
        ASSERT_FALSE(g.w.prompt.messages().empty());
        EXPECT_EQ(g.w.prompt.messages().back().caption, "Недопустимые символы");
        EXPECT_EQ(g.w.prompt.messages().back().text,
                  "В тексте есть символы, которые нельзя сохранить (замените их): 密 码");
        EXPECT_TRUE(d.detailDataset("dDoc")->isNull("CustNo"));
        // The same number without those characters is taken.
        EXPECT_TRUE(curEditCell(grid, curCell(grid, 0, "CustNo"), [](QWidget* w) {
            lv::ui::testing::typeText(w, QStringLiteral("10130010"));
        }));
    }));
}

}  // namespace
}  // namespace lv::currency
