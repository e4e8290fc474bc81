/*
 * Checks the state, number and check-bit helpers against fixed case tables, with one SCOPED_TRACE
 * per state code so that a failure names its code. The refusal and proposed-number tests run in a
 * DocWorkspace, whose data module supplies the OTKAZ and SPRMAIN datasets. The OTKAZ table is
 * created empty and filled inside its test.
 */
#include "rubdocs/orders/payment_document.h"

#include <gtest/gtest.h>

#include "core/storage/table_schemas.h"
#include "rubdocs/orders/doc_number.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

TEST(DocStatus, ListTextColourAndEditorLine) {
    struct Case {
        const char* soob1;
        const char* text;
        StatusColour colour;
        const char* editorLine;
        bool red;
    };
    // Codes 9 and X stand for any unknown value: they are listed as imported and painted blue, but
    // get no editor line, because the editor treats them as formed.
    const Case cases[] = {
        {"0", "Импортирован", StatusColour::Blue, "Импортированный документ", false},
        {"1", "Сформирован", StatusColour::Default, "", false},
        {"2", "Отправлен", StatusColour::Grey, "Отправлено", false},
        {"3", "Проведён", StatusColour::Green, "Проведено", false},
        {"4", "Отказ", StatusColour::Red, "<refusal>", true},
        {"5", "Из архива", StatusColour::Blue, "Из архива", false},
        {"6", "Плохой", StatusColour::Red, "Некорректный документ", true},
        {"7", "Плановая очистка", StatusColour::Default, "", false},
        {"9", "Импортирован", StatusColour::Blue, "", false},
        {"X", "Импортирован", StatusColour::Blue, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soob1);
        EXPECT_EQ(DocStatusText(c.soob1), c.text);
        EXPECT_EQ(DocStatusColour(c.soob1), c.colour);
        const EditorStatusLine line = EditorStatusLineOf(c.soob1, "<refusal>");
        EXPECT_EQ(line.text, c.editorLine);
        EXPECT_EQ(line.red, c.red);
    }
}

TEST(DocStatus, WhatEachStateAllows) {
    struct Case {
        const char* soob1;
        bool save, remove, mark, checkSetsState, payerFollows;
    };
    // The empty state passes every test but CanMark. States 4 and 5 differ from 6 only in that the
    // full check leaves their state alone.
    const Case cases[] = {
        {"", true, true, false, true, true},      {"0", false, true, false, true, true},
        {"1", true, true, true, true, true},      {"2", false, false, false, false, false},
        {"3", false, false, false, false, false}, {"4", true, true, false, false, true},
        {"5", true, true, false, false, true},    {"6", true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soob1);
        EXPECT_EQ(CanSaveInEditor(c.soob1), c.save);
        EXPECT_EQ(CanDelete(c.soob1), c.remove);
        EXPECT_EQ(CanMark(c.soob1), c.mark);
        EXPECT_EQ(FullCheckSetsState(c.soob1), c.checkSetsState);
        EXPECT_EQ(PayerFollowsClient(c.soob1), c.payerFollows);
    }
}

TEST(DocStatus, RefusalLineFromTheRefusalCodes) {
    testing::DocWorkspace w;
    // The table file must exist with the OTKAZ schema before rows can be appended to it.
    xbase::DbfTable::create(w.dm.DOtkaz.path(), core::fieldDefinitions(core::TableId::Otkaz));
    // Writes REASON1 onward only for the reasons given, so the remaining reason fields stay blank.
    auto add = [&](const char* code, std::vector<const char*> reasons) {
        testing::DocWorkspace::appendRow(w.dm.DOtkaz, [&](data::Dataset& t) {
            t.setText("KODOTK", code);
            for (std::size_t i = 0; i < reasons.size(); ++i) {
                t.setText("REASON" + std::to_string(i + 1), reasons[i]);
            }
        });
    };
    // The empty third reason hides the fourth, which must never appear in the line.
    add("A01", {"Неверный", "счет", "", "не показывается"});
    add("b02", {"Неверно указан БИК банка получателя средств", "и его счет"});
    EXPECT_EQ(RefusalLine("A01", w.dm.DOtkaz), " Отказ (A01): Неверный счет");
    // The lookup ignores case, while the line repeats the code exactly as passed.
    EXPECT_EQ(RefusalLine("a01", w.dm.DOtkaz), " Отказ (a01): Неверный счет");
    EXPECT_EQ(RefusalLine("777", w.dm.DOtkaz), " Отказ (777): Неизвестный тип отказа");
    // Longer than 56 characters: 53 and "...".
    EXPECT_EQ(RefusalLine("B02", w.dm.DOtkaz),
              " Отказ (B02): Неверно указан БИК банка получателя сре...");
    // RefusalLine closes again the dataset it had to open.
    EXPECT_FALSE(w.dm.DOtkaz.isOpen());
}

TEST(DocNumbers, DocumentNumbers) {
    EXPECT_EQ(NextDocumentNumber(41), 42);
    // The last number before the wrap is still proposed unchanged.
    EXPECT_EQ(NextDocumentNumber(999998), 999999);
    EXPECT_EQ(NextDocumentNumber(999999), 1);

    testing::DocWorkspace w;
    EXPECT_EQ(ProposeDocumentNumber(w.dm.DSprMain), 42);
}

TEST(DocNumbers, RefusedNumbers) {
    // Multiples of 1000 from 1000 on are refused numbers, while 0 and near misses such as 1001 or
    // 10100 are not.
    for (long long n : {1000LL, 2000LL, 20000LL, 999000LL}) EXPECT_TRUE(IsRefusedDocNumber(n)) << n;
    for (long long n : {0LL, 999LL, 1001LL, 10100LL}) EXPECT_FALSE(IsRefusedDocNumber(n)) << n;
    const RefusedNumberFragments p = SplitRefusedNumber(20000);
    EXPECT_EQ(p.thousands, "20");
    EXPECT_EQ(p.lastThree, "000");
    // The caption offers the number one above the refused one.
    EXPECT_EQ(CorrectionCaption(20000), "Исправить на 20001");
}

TEST(CheckBits, FailedFieldsNameTheFieldAndTheControl) {
    const auto fields = FailedFields(bitValue(CheckBit::PayeeAccount) |
                                     bitValue(CheckBit::TaxPeriod) | (1u << 11) | (1u << 16));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_STREQ(fields[0].field, "NSCHPOL");
    EXPECT_STREQ(fields[0].control, "dbeSchetPol");
    EXPECT_STREQ(fields[1].field, "POLE107");
    EXPECT_STREQ(fields[1].control, "ME107");
    // There are 17 entries for the 17 named bits. CopyCheckBits gives 2 for the amount alone and 3
    // with the number bit added.
    EXPECT_EQ(checkedFields().size(), 17u);
    EXPECT_EQ(CopyCheckBits(false), 2u);
    EXPECT_EQ(CopyCheckBits(true), 3u);
}

}  // namespace
}  // namespace lv::rubdocs
