// Display formats of bound number edits: the formatted text while the edit has no focus, the
// value itself while it is edited, and the field keeps every digit typed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

#include "platform/base/tempfile.h"
#include "platform/data/register.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::ui {
namespace {

TEST(FieldBindingFormat, NumbersInTheFormsFormats) {
    struct Case {
        data::Value value;
        const char* format;
        const char* shown;
    };
    const Case cases[] = {
        {data::Value::floating(1500.5), "0.00", "1500.50"},
        {data::Value::floating(400.004), "0.00", "400.00"},
        {data::Value::floating(0.125), "0.00", "0.13"},  // half away from zero
        {data::Value::floating(1.005), "0.00", "1.01"},  // as its decimal text reads
        {data::Value::floating(-2.5), "0.00", "-2.50"},
        {data::Value::floating(-0.004), "0.00", "0.00"},  // no "-0.00"
        {data::Value::floating(92.3456), "0.0000", "92.3456"},
        {data::Value::floating(1.25), "0.0000", "1.2500"},
        {data::Value::floating(0.00005), "0.0000", "0.0001"},
        {data::Value::decimal(100050, 2), "0.0000", "1000.5000"},
        {data::Value::integer(7), "0.00", "7.00"},
        {data::Value::text("12.345"), "0.00", "12.35"},
        {data::Value::floating(1500.5), "0.##", "1500.5"},
        {data::Value::floating(1500), "0.##", "1500"},
        {data::Value::floating(2.5), "0", "3"},
        {data::Value::floating(2.5), "", "2.5"},
        {data::Value(), "0.00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.shown))
            << c.value.asText() << " in " << c.format;
}

TEST(FieldBindingFormat, AnEditShowsTheFormatWithoutFocusAndTheValueWhileEdited) {
    TempDir dir;
    const std::string path = (dir / "rates.dbf").string();
    xbase::DbfTable::create(path, {"SUMMA;N;18;4", "KURS;N;15;6", "NOTE;C;20;0"});
    xbase::DbfTable t(path);
    t.open();
    t.append();
    t.setValue("SUMMA", data::Value::text("1000.5"));
    t.setValue("KURS", data::Value::text("92.345678"));
    t.post();

    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    auto* amount = new QLineEdit;
    auto* rate = new QLineEdit;
    auto* note = new QLineEdit;
    lay->addWidget(amount);
    lay->addWidget(rate);
    lay->addWidget(note);
    FieldBinding b(t);
    b.bind(amount, "SUMMA");
    b.bind(rate, "KURS");
    b.bind(note, "NOTE");
    b.setDisplayFormat(amount, QStringLiteral("0.00"));
    b.setDisplayFormat(rate, QStringLiteral("0.0000"));
    b.setDisplayFormat(note, QStringLiteral("0.00"));  // a text field shows its text
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    note->setFocus();
    EXPECT_EQ(amount->text(), "1000.50");
    EXPECT_EQ(rate->text(), "92.3457");

    // Entering shows every digit there is, ready to be replaced.
    rate->setFocus();
    EXPECT_EQ(rate->text(), "92.345678");
    EXPECT_EQ(rate->selectedText(), "92.345678");
    testing::typeText(rate, QStringLiteral("1.23456"));
    EXPECT_EQ(rate->text(), "1.23456");
    // Leaving shows the format; the field keeps what was typed.
    note->setFocus();
    EXPECT_EQ(rate->text(), "1.2346");
    EXPECT_DOUBLE_EQ(t.number("KURS"), 1.23456);

    // A change made by the form shows formatted in an edit without the focus.
    t.setValue("SUMMA", data::Value::text("3.999"));
    EXPECT_EQ(amount->text(), "4.00");
    t.cancel();
    EXPECT_EQ(amount->text(), "1000.50");
    EXPECT_EQ(rate->text(), "92.3457");
}

// A packet's number fields carry no width: a key that cannot be part of the number is refused as
// it is typed, with no message, and the field takes what the edit shows.
TEST(FieldBindingFormat, KeysThatAreNoPartOfANumberAreRefusedAsTyped) {
    data::Register reg({}, "NUMBERS");
    reg.loadFromBytes(
        "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"SUMMA\" "
        "fieldtype=\"r8\"/><FIELD attrname=\"NUM\" fieldtype=\"i4\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW SUMMA=\"1.5\" NUM=\"3\"/></ROWDATA></DATAPACKET>");
    reg.first();
    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    auto* amount = new QLineEdit;
    auto* number = new QLineEdit;
    lay->addWidget(amount);
    lay->addWidget(number);
    FieldBinding b(reg);
    b.bind(amount, "SUMMA");
    b.bind(number, "NUM");
    int failures = 0;
    QObject::connect(&b, &FieldBinding::editFailed, [&failures] { ++failures; });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    amount->setFocus();
    amount->selectAll();
    testing::typeText(amount, QStringLiteral("12a,5x"));
    EXPECT_EQ(amount->text(), "12,5");
    EXPECT_DOUBLE_EQ(reg.number("SUMMA"), 12.5);
    number->setFocus();
    number->selectAll();
    testing::typeText(number, QStringLiteral("4.2b"));
    EXPECT_EQ(number->text(), "42");
    EXPECT_EQ(reg.integer("NUM"), 42);
    EXPECT_EQ(failures, 0);
    reg.cancel();
}

}  // namespace
}  // namespace lv::ui
