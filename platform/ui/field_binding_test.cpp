/*
 * Exercises FieldBinding on a two-record dbf file: makeBindingTable writes the file, Editor opens
 * it and binds one widget per field, and each test then moves, types, posts or cancels through the
 * table and checks both the widgets and the record. The record's edit state is shared by the table
 * and the binding, so each check follows the step that changed it. The last test holds the first
 * record from a second handle on the same file to make the binding's edit fail.
 */
#include "platform/ui/field_binding.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::ui {
namespace {

using xbase::DbfTable;

// The two records differ in every field, so a move to the next one shows in each widget; the
// second has a blank tax date and mark. The table is closed so Editor opens the file afresh.
std::string makeBindingTable(const TempDir& dir) {
    const std::string path = (dir / "dok.dbf").string();
    DbfTable::create(path, {"POL1;C;35;0", "NSCHPOL;C;20;0", "POLE109;C;10;0", "SUMDOK;N;15;2",
                            "POMETKA;C;1;0", "KODPL;C;3;0", "DATFOR;D;8;0", "INFO1;C;63;0"});
    DbfTable t(path);
    t.open();
    for (int i = 1; i <= 2; ++i) {
        t.append();
        t.setText("POL1", i == 1 ? "ООО Ромашка" : "ЗАО Вектор");
        t.setText("NSCHPOL", i == 1 ? "40702810400000012345" : "40817810000000000002");
        t.setText("POLE109", i == 1 ? "01.02.2026" : "");
        // Worked value: record 1 holds 100050 kopecks, shown as "1000.50"; record 2 holds 200100.
        t.setMoney("SUMDOK", Money::fromKopecks(i * 100050));
        t.setText("POMETKA", i == 1 ? "1" : "");
        t.setText("KODPL", i == 1 ? "003" : "001");
        t.setDate("DATFOR", *Date::fromYmd(2026, 3, i));
        t.setText("INFO1", "Оплата " + std::to_string(i));
        t.post();
    }
    t.close();
    return path;
}

// An editor's widgets bound to a document.
struct Editor {
    // table is declared before binding, so it is built first and the binding is handed a
    // constructed table; the binding exists before the table is opened.
    explicit Editor(const std::string& path) : table(path), binding(table) {
        table.open();
        payee.resize(200, 24);
        for (const char* kind : {"Почта", "Телеграф", "Электронно"}) {
            // The data is taken from count() before each add, so the items stand for "001", "002"
            // and "003"; the first record's "003" therefore shows as the third item.
            kind_.addItem(QString::fromUtf8(kind), QStringLiteral("00%1").arg(kind_.count() + 1));
        }
        binding.bind(&payee, "POL1");
        // The account field keeps the bare digits while the edit shows them grouped, as the check
        // of "40817810400000012345" below shows; the tax date keeps its dots.
        binding.bind(&account, "NSCHPOL", EditMask(u"!ccccc\\ ccc\\ c\\ cccc\\ ccccccc;0; "));
        binding.bind(&taxDate, "POLE109", EditMask(u"!00.00.0000;1; "));
        binding.bind(&amount, "SUMDOK");
        binding.bind(&mark, "POMETKA");
        binding.bind(&kind_, "KODPL");
        binding.bind(&date, "DATFOR");
        binding.bind(&purpose, "INFO1");
    }
    DbfTable table;
    FieldBinding binding;
    QLineEdit payee, account, taxDate, amount;
    QCheckBox mark;
    QComboBox kind_;
    QDateEdit date;
    QPlainTextEdit purpose;
};

TEST(FieldBinding, WidgetsShowTheRecordAndFollowItsMoves) {
    TempDir dir;
    Editor e(makeBindingTable(dir));
    EXPECT_EQ(e.payee.text(), "ООО Ромашка");
    EXPECT_EQ(e.payee.maxLength(), 35);
    EXPECT_EQ(e.account.displayText(), "40702 810 4 0000 0012345");
    EXPECT_EQ(e.taxDate.displayText(), "01.02.2026");
    EXPECT_EQ(e.amount.text(), "1000.50");
    EXPECT_TRUE(e.mark.isChecked());
    EXPECT_EQ(e.kind_.currentText(), "Электронно");
    EXPECT_EQ(e.date.date(), QDate(2026, 3, 1));
    EXPECT_EQ(e.purpose.toPlainText(), "Оплата 1");

    e.table.next();
    EXPECT_EQ(e.payee.text(), "ЗАО Вектор");
    // A blank field shows only the date mask's literals.
    EXPECT_EQ(e.taxDate.displayText(), "  .  .    ");
    EXPECT_FALSE(e.mark.isChecked());
    EXPECT_EQ(e.kind_.currentText(), "Почта");
    // A move shows the next record without putting it into edit.
    EXPECT_FALSE(e.table.isEditing());
}

TEST(FieldBinding, TypingPutsTheRecordInEditUntilPostOrCancel) {
    TempDir dir;
    Editor e(makeBindingTable(dir));
    e.payee.setFocus();
    e.payee.selectAll();
    testing::typeText(&e.payee, QString::fromUtf8("ИП Сидоров"));
    EXPECT_TRUE(e.table.isEditing());
    EXPECT_EQ(e.table.text("POL1"), "ИП Сидоров");
    EXPECT_EQ(e.payee.text(), "ИП Сидоров");

    // Typing from position 0 overwrites the first eight digits; the rest of the account stays.
    e.account.setCursorPosition(0);
    QTest::keyClicks(&e.account, "40817810");
    EXPECT_EQ(e.table.text("NSCHPOL"), "40817810400000012345");
    e.taxDate.setCursorPosition(0);
    QTest::keyClicks(&e.taxDate, "15");
    EXPECT_EQ(e.table.text("POLE109"), "15.02.2026");

    // Numbers: letters are refused, a comma is the point, a lone sign is an empty field.
    e.amount.selectAll();
    // The 'x' is refused and the comma read as the point: 12.5 becomes 1250 kopecks.
    QTest::keyClicks(&e.amount, "12x,5");
    EXPECT_EQ(e.amount.text(), "12,5");
    EXPECT_EQ(e.table.money("SUMDOK").kopecks(), 1250);
    e.amount.selectAll();
    QTest::keyClicks(&e.amount, "-");
    EXPECT_TRUE(e.table.isNull("SUMDOK"));

    e.mark.click();
    EXPECT_EQ(e.table.text("POMETKA"), "");
    // A programmatic index change is not the user's, so the field keeps "003"; only activated
    // writes.
    e.kind_.setCurrentIndex(1);
    EXPECT_EQ(e.table.text("KODPL"), "003");  // not by the user: not written
    emit e.kind_.activated(1);
    EXPECT_EQ(e.table.text("KODPL"), "002");
    e.date.setDate(QDate(2026, 4, 30));
    EXPECT_EQ(e.table.date("DATFOR"), *Date::fromYmd(2026, 4, 30));
    e.purpose.setPlainText(QString::fromUtf8("За услуги"));
    EXPECT_EQ(e.table.text("INFO1"), "За услуги");

    // Cancel: the record and the widgets as they were.
    e.table.cancel();
    EXPECT_EQ(e.payee.text(), "ООО Ромашка");
    EXPECT_EQ(e.account.displayText(), "40702 810 4 0000 0012345");
    EXPECT_EQ(e.amount.text(), "1000.50");
    EXPECT_TRUE(e.mark.isChecked());
    EXPECT_EQ(e.kind_.currentText(), "Электронно");
    EXPECT_EQ(e.purpose.toPlainText(), "Оплата 1");

    // Post: written; the next record shows, the first holds the change.
    e.payee.selectAll();
    QTest::keyClicks(&e.payee, "OOO Novoe");
    e.table.post();
    e.table.next();
    EXPECT_EQ(e.payee.text(), "ЗАО Вектор");
    e.table.first();
    EXPECT_EQ(e.payee.text(), "OOO Novoe");
    EXPECT_EQ(e.date.date(), QDate(2026, 3, 1));
}

// The second handle's edit holds the first record, so the first keystroke cannot start an edit:
// exactly one editFailed, no edit state, and the edit shows the field again.
TEST(FieldBinding, ARecordHeldByAnotherUserIsNotChanged) {
    TempDir dir;
    const std::string path = makeBindingTable(dir);
    Editor e(path);
    DbfTable other(path);
    other.open();
    other.edit();  // holds the first record's lock
    QSignalSpy failed(&e.binding, &FieldBinding::editFailed);
    e.payee.setCursorPosition(0);
    QTest::keyClicks(&e.payee, "X");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.front().at(0).toString().isEmpty());
    EXPECT_FALSE(e.table.isEditing());
    EXPECT_EQ(e.payee.text(), "ООО Ромашка");
    other.cancel();

    // Once read-only, neither keys nor a click reach the record, and the check box returns to the
    // field's value.
    e.binding.setReadOnly(true);
    QTest::keyClicks(&e.payee, "X");
    e.mark.click();
    EXPECT_FALSE(e.table.isEditing());
    EXPECT_TRUE(e.mark.isChecked());
}

}  // namespace
}  // namespace lv::ui
