#include "rubdocs/selfdocs/self_doc_book.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/documents/sample_order_test_util.h"
#include "platform/base/error.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

Date workDay() {
    return *Date::fromYmd(2026, 3, 5);
}

// `n` characters: the letters of `word` over and over, so that a cut shows where it fell.
std::string selfLong(const std::string& word, std::size_t n) {
    std::string s;
    std::size_t chars = 0;
    for (std::size_t i = 0; chars < n; i = (i + 1) % word.size()) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if ((c & 0xC0) != 0x80) {
            if (chars == n) break;
            ++chars;
        }
        s += word[i];
        // Finish the character's continuation bytes before counting the next one.
        while (i + 1 < word.size() && (static_cast<unsigned char>(word[i + 1]) & 0xC0) == 0x80)
            s += word[++i];
    }
    return s;
}

void fillSource(data::Dataset& b, std::int64_t npp) {
    b.setInteger("NPP", npp);
    b.setDate("DATFOR", *Date::fromYmd(2025, 12, 30));
    b.setDate("SROKPL", *Date::fromYmd(2025, 12, 31));
    b.setMoney("SUMDOK", Money::fromKopecks(150050));
    b.setText("KODPL", "001");
    b.setText("OCHPL", "1");
    const std::string payer = selfLong("Плательщик ", 160);
    const std::string payee = selfLong("Получатель ", 160);
    const auto pn = SplitName(payer);
    const auto qn = SplitName(payee);
    b.setText("PLAT1", pn[0]);
    b.setText("PLAT2", pn[1]);
    b.setText("POL1", qn[0]);
    b.setText("POL2", qn[1]);
    const auto pb = SplitBankName(selfLong("Банк плательщика ", 70));
    const auto qb = SplitBankName(selfLong("Банк получателя ", 70));
    b.setText("BANKPL", pb[0]);
    b.setText("BANKPL1", pb[1]);
    b.setText("BANKPOL", qb[0]);
    b.setText("BANKPOL1", qb[1]);
    const auto info = SplitPurpose(selfLong("Оплата по счету ", 189));
    b.setText("INFO1", info[0]);
    b.setText("INFO2", info[1]);
    b.setText("INFO3", info[2]);
    b.setText("INFO4", "В т.ч. НДС 20% - 250.08");
    const std::pair<const char*, const char*> texts[] = {
        {"INNPL", "7707083893"},
        {"KPPPL", " 7736010"},
        {"NSCHPL", "40702810900000000001"},
        {"MFOPL", "044525225"},
        {"KSRPL", "30101810400000000225"},
        {"GORPL", "Москва"},
        {"REGIONPL", "Московская"},
        {"INNPOL", "7702070139"},
        {"KPPPOL", "770201001 "},
        {"NSCHPOL", "40702810500000000002"},
        {"MFOPOL", "042809679"},
        {"KSRPOL", "30101810700000000679"},
        {"GORPOL", "Тверь"},
        {"REGIONPOL", "Тверская"},
    };
    for (const auto& [f, v] : texts) b.setText(f, v);
    for (const auto& [f, v] : core::testing::kSampleBudgetFields) b.setText(f, v);
}

// The copy of a full row: every requisite of both parties and the purpose as they were (the
// long texts cut again at the same places), the number after the copied one, the working date,
// payment kind 3, no amount, the VAT line of no VAT, priority 5 and no budget fields.
TEST(SelfDocCopy, TakesThePartiesAndPurposeAndStartsAFreshDocument) {
    testing::DocWorkspace w;
    xbase::DbfTable& book = w.dm.DSDok;
    testing::DocWorkspace::appendRow(book, [](data::Dataset& b) { fillSource(b, 41); });
    data::OpenForScope open(book);
    book.first();
    const auto source = book.bookmark();
    std::map<std::string, std::string> before;
    for (const auto& d : book.fieldDefs()) before[d.name] = book.text(d.name);

    AppendSelfCopy(book, workDay());
    EXPECT_FALSE(book.isEditing());
    EXPECT_NE(book.bookmark(), source);
    EXPECT_EQ(book.recordCount(), 2);

    EXPECT_EQ(book.integer("NPP"), 42);
    EXPECT_EQ(book.date("DATFOR"), workDay());
    EXPECT_EQ(book.date("SROKPL"), workDay());
    EXPECT_EQ(book.text("KODPL"), "3");
    EXPECT_TRUE(book.isNull("SUMDOK"));
    EXPECT_EQ(book.text("INFO4"), "НДС не предусмотрен.");
    EXPECT_EQ(book.text("OCHPL"), "5");
    EXPECT_EQ(book.text("KPPPL"), "7736010");
    EXPECT_EQ(book.text("KPPPOL"), "770201001");
    for (const char* f :
         {"POLE101", "POLE104", "POLE105", "POLE106", "POLE107", "POLE108", "POLE109", "POLE110"})
        EXPECT_EQ(book.text(f), "") << f;
    for (const char* f :
         {"PLAT1",    "PLAT2",  "POL1",    "POL2",   "BANKPL", "BANKPL1", "BANKPOL",  "BANKPOL1",
          "INFO1",    "INFO2",  "INFO3",   "INNPL",  "NSCHPL", "MFOPL",   "KSRPL",    "GORPL",
          "REGIONPL", "INNPOL", "NSCHPOL", "MFOPOL", "KSRPOL", "GORPOL",  "REGIONPOL"})
        EXPECT_EQ(book.text(f), before[f]) << f;

    // The source row is as it was.
    ASSERT_TRUE(book.gotoBookmark(source));
    for (const auto& d : book.fieldDefs()) EXPECT_EQ(book.text(d.name), before[d.name]) << d.name;
}

TEST(SelfDocCopy, TheNumberFollowsTheCopiedOneWithinFiveDigits) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 1}, {1, 2}, {41, 42}, {99998, 99999}, {99999, 1}, {999999, 1}, {-3, 1},
    };
    for (const auto& [copied, next] : cases) EXPECT_EQ(SelfCopyNumber(copied), next) << copied;

    // In the book: the copy of the largest number the editor takes starts again at 1 (which
    // fits the editor's field), and a number already in the book is taken all the same.
    testing::DocWorkspace w;
    xbase::DbfTable& book = w.dm.DSDok;
    for (const std::int64_t npp : {std::int64_t{1}, std::int64_t{99999}})
        testing::DocWorkspace::appendRow(book, [npp](data::Dataset& b) { fillSource(b, npp); });
    data::OpenForScope open(book);
    book.last();
    AppendSelfCopy(book, workDay());
    EXPECT_EQ(book.integer("NPP"), 1);
    EXPECT_LE(book.text("NPP").size(), 6u);
}

// A row whose number field holds bytes that are no number, and a row without one: the copy is
// made with number 1, as from number 0.
TEST(SelfDocCopy, AnUnreadableNumberCountsAsZero) {
    testing::DocWorkspace w;
    xbase::DbfTable& book = w.dm.DSDok;
    testing::DocWorkspace::appendRow(book, [](data::Dataset& b) { fillSource(b, 123); });
    testing::DocWorkspace::appendRow(book, [](data::Dataset& b) {
        b.setText("POL1", "Без номера");
        b.setNull("NPP");
    });
    {
        // NPP is the first field of the record: six characters after the deletion flag.
        std::fstream f(book.path(), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char h[12];
        f.read(reinterpret_cast<char*>(h), sizeof h);
        const int headerLength = h[8] | (h[9] << 8);
        f.seekp(headerLength + 1);
        f.write("1x?#!z", 6);
    }
    data::OpenForScope open(book);
    book.setIndexName("");
    book.first();
    bool unreadable = false;
    try {
        static_cast<void>(book.integer("NPP"));
    } catch (const Error&) {
        unreadable = true;
    }
    SCOPED_TRACE(unreadable ? "the number cannot be read" : "the number reads as something");
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        book.first();
        if (row == 2) book.next();
        const std::string payee = book.text("POL1");
        AppendSelfCopy(book, workDay());
        EXPECT_EQ(book.integer("NPP"), 1);
        EXPECT_EQ(book.text("POL1"), payee);
    }
}

TEST(SelfDocOrder, ItemsAndTheirFields) {
    const std::vector<std::string> items = {"Номер документа", "Дата документа", "Сумма документа",
                                            "Платильщик", "Получатель"};
    EXPECT_EQ(SelfOrderItems(), items);
    const char* fields[] = {"NPP", "DATFOR", "SUMDOK", "PLAT1", "POL1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SelfOrderField(i), fields[i]);
        EXPECT_EQ(SelfOrderItemOfField(fields[i]), i);
    }
    EXPECT_EQ(SelfOrderItemOfField("pol1"), 4);
    EXPECT_EQ(SelfOrderItemOfField("INFO1"), -1);
    EXPECT_EQ(SelfOrderField(5), "");
}

// The print form reads the fields of a document to the bank: the book's row offers them, those
// the book has not being empty, and it follows the book's current row.
TEST(SelfDocPrintRow, ShowsTheBookRowWithTheFieldsOfADocumentToTheBank) {
    testing::DocWorkspace w;
    xbase::DbfTable& book = w.dm.DSDok;
    for (const char* name : {"Первый", "Второй"})
        testing::DocWorkspace::appendRow(book,
                                         [name](data::Dataset& b) { b.setText("POL1", name); });
    data::OpenForScope open(book);
    book.first();
    SelfDocPrintRow row(book);
    ASSERT_TRUE(row.isOpen());
    EXPECT_EQ(row.text("POL1"), "Первый");
    for (const char* f : {"DATOT", "DATUS", "KODDOK", "SOOB1", "NPPFOR"}) {
        ASSERT_GE(row.fieldIndex(f), 0) << f;
        EXPECT_TRUE(row.isNull(f)) << f;
    }
    EXPECT_LT(row.fieldIndex("NOSUCH"), 0);
    book.next();
    EXPECT_EQ(row.text("POL1"), "Второй");
    EXPECT_THROW(row.edit(), Error);
}

}  // namespace
}  // namespace lv::rubdocs
