// Our tables against independent DBF readers (python3-dbfread, python3-dbf), and tables those
// write read by us.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

using data::Value;

const std::string kPython = "/usr/bin/python3";
const std::string kTestData = std::string(LV_SOURCE_DIR) + "/platform/xbase/testdata/";

bool pythonReadersPresent() {
    std::string out;
    return test::runProgram({kPython, "-c", "import dbf, dbfread"}, out) == 0;
}

struct Row {
    Value name, amount, neg, born, ok, rate;
};

TEST(DbfInterop, IndependentReadersReadOurTablesFieldForField) {
    if (!pythonReadersPresent()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::vector<Row> rows = {
        {Value::text("Иван Петров"), Value::text("-1234.56"), Value::integer(-42),
         Value::date(*Date::fromYmd(2007, 2, 1)), Value::boolean(true), Value::floating(3.125)},
        {Value(), Value(), Value(), Value(), Value(), Value()},
        {Value::text("  Ёлка-Палка №1"), Value::money(Money::fromKopecks(50)), Value::integer(0),
         Value::text("31.12.1999"), Value::boolean(false), Value::floating(-0.5)},
        {Value::text("ЯЮЭЬЫЪЩШЧЦ яюэьыъщшчц"), Value::integer(99999), Value::text("123456"),
         Value::date(*Date::fromYmd(2100, 12, 31)), Value(), Value()},
    };
    const std::string expected = R"({"fields": ["NAME", "AMOUNT", "NEG", "BORN", "OK", "RATE"],
 "records": [
  ["Иван Петров", "-1234.56", "-42", "2007-02-01", true, "3.125"],
  [null, null, null, null, null, null],
  ["  Ёлка-Палка №1", "0.50", "0", "1999-12-31", false, "-0.5"],
  ["ЯЮЭЬЫЪЩШЧЦ яюэьыъщшч", "99999.00", "123456", "2100-12-31", null, null]]})";
    for (auto flavor : {TableFlavor::DBase4, TableFlavor::FoxPro2}) {
        TempDir dir;
        const std::string path = dir / "OUR.DBF";
        DbfTable::create(
            path, {"NAME;C;20", "AMOUNT;N;15;2", "NEG;N;6;0", "BORN;D", "OK;L", "RATE;F;10;3"},
            flavor);
        DbfTable t(path);
        t.open();
        for (const auto& r : rows) {
            t.append();
            t.setValue("NAME", r.name);
            t.setValue("AMOUNT", r.amount);
            t.setValue("NEG", r.neg);
            t.setValue("BORN", r.born);
            t.setValue("OK", r.ok);
            t.setValue("RATE", r.rate);
            t.post();
        }
        t.close();
        test::writeBytes(dir / "expected.json", expected);
        std::string out;
        EXPECT_EQ(test::runProgram(
                      {kPython, kTestData + "dbf_read_back.py", path, dir / "expected.json"}, out),
                  0)
            << out;
    }
}

TEST(DbfInterop, WeReadTablesOtherProgramsWrote) {
    if (!pythonReadersPresent()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    TempDir dir;
    std::string out;
    ASSERT_EQ(test::runProgram({kPython, kTestData + "dbf_write_foreign.py", dir.path()}, out), 0)
        << out;
    for (const std::string name : {"DB3.DBF", "FOX.DBF", "VFP.DBF"}) {
        SCOPED_TRACE(name);
        DbfTable t(dir / name);
        t.open();
        EXPECT_EQ(t.flavor(), name[0] == 'D' ? TableFlavor::DBase3 : TableFlavor::FoxPro2);
        const bool vfp = name[0] == 'V';
        ASSERT_EQ(t.fieldCount(), vfp ? 10 : 6);
        EXPECT_EQ(t.fieldDefs()[5].type, data::FieldType::Memo);
        // Binary field types of Visual FoxPro are not read.
        for (int i = 6; i < t.fieldCount(); ++i) {
            EXPECT_EQ(t.fieldDefs()[static_cast<std::size_t>(i)].type, data::FieldType::Unknown);
            EXPECT_TRUE(t.value(i).isNull());
        }
        EXPECT_EQ(t.recordCount(), 3);

        EXPECT_EQ(t.text("NAME"), "Иван Петров");
        EXPECT_EQ(t.money("AMOUNT"), Money::fromKopecks(-1250));
        EXPECT_EQ(t.value("COUNT"), Value::integer(7));
        EXPECT_EQ(t.date("BORN"), *Date::fromYmd(2007, 2, 1));
        EXPECT_EQ(t.value("OK"), Value::boolean(true));
        EXPECT_TRUE(t.value("NOTE").isNull());

        t.next();
        for (int i = 0; i < t.fieldCount(); ++i) EXPECT_TRUE(t.value(i).isNull()) << i;

        t.next();
        EXPECT_EQ(t.text("NAME"), "ООО \"Ёлка\"");
        EXPECT_EQ(t.money("AMOUNT"), Money::fromKopecks(123456789));
        EXPECT_EQ(t.integer("COUNT"), -999);
        EXPECT_EQ(t.date("BORN"), *Date::fromYmd(1999, 12, 31));
        EXPECT_EQ(t.value("OK"), Value::boolean(false));

        // Writable too: a change keeps the memo field's bytes.
        t.edit();
        t.setText("NAME", "Изменено");
        t.post();
        t.close();
        ASSERT_EQ(test::runProgram({kPython, "-c",
                                    "import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                                    "print(t[2].name.strip(), t[0].note.strip())",
                                    dir / name},
                                   out),
                  0)
            << out;
        EXPECT_EQ(out, "Изменено длинная заметка\n");
    }
}

}  // namespace
}  // namespace lv::xbase
