#include "rubdocs/payment_document.h"

#include <gtest/gtest.h>

#include "core/table_schemas.h"
#include "rubdocs/doc_number.h"
#include "rubdocs/rubdocs_test_util.h"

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
    EXPECT_TRUE(IsMarked("1"));
    EXPECT_FALSE(IsMarked(" "));
    EXPECT_FALSE(IsMarked(""));
}

TEST(DocStatus, RefusalLineFromTheRefusalCodes) {
    testing::DocWorkspace w;
    xbase::DbfTable::create(w.dm.DOtkaz.path(), core::fieldSpecs(core::TableId::Otkaz));
    auto add = [&](const char* code, std::vector<const char*> reasons) {
        testing::DocWorkspace::appendRow(w.dm.DOtkaz, [&](data::Dataset& t) {
            t.setText("KODOTK", code);
            for (std::size_t i = 0; i < reasons.size(); ++i) {
                t.setText("REASON" + std::to_string(i + 1), reasons[i]);
            }
        });
    };
    add("A01", {"Неверный", "счет", "", "не показывается"});
    add("b02", {"Неверно указан БИК банка получателя средств", "и его счет"});
    EXPECT_EQ(RefusalLine("A01", w.dm.DOtkaz), " Отказ (A01): Неверный счет");
    EXPECT_EQ(RefusalLine("a01", w.dm.DOtkaz), " Отказ (a01): Неверный счет");
    EXPECT_EQ(RefusalLine("777", w.dm.DOtkaz), " Отказ (777): Неизвестный тип отказа");
    // Longer than 56 characters: 53 and "...".
    EXPECT_EQ(RefusalLine("B02", w.dm.DOtkaz),
              " Отказ (B02): Неверно указан БИК банка получателя сре...");
    EXPECT_FALSE(w.dm.DOtkaz.isOpen());
}

TEST(DocNumbers, DocumentAndDaySequenceNumbers) {
    EXPECT_EQ(NextDocumentNumber(41), 42);
    EXPECT_EQ(NextDocumentNumber(999998), 999999);
    EXPECT_EQ(NextDocumentNumber(999999), 1);
    EXPECT_EQ(NextDaySequenceNumber(0), 1);
    EXPECT_EQ(NextDaySequenceNumber(119), 120);
    EXPECT_EQ(NextDaySequenceNumber(120), 1);

    testing::DocWorkspace w;
    EXPECT_EQ(ProposeDocumentNumber(w.dm.DSprMain), 42);
}

class DaySequence : public ::testing::Test {
  protected:
    void SetUp() override { setLast(119); }

    void setLast(int n) {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        w.dm.DSprMain.edit();
        w.dm.DSprMain.setInteger("NDOK", n);
        w.dm.DSprMain.post();
    }
    int last() {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        return static_cast<int>(w.dm.DSprMain.integer("NDOK"));
    }
    // A new document row, being inserted.
    static void startDocument(data::Dataset& row) {
        row.append();
        row.setInteger("NPP", 7);
    }

    testing::DocWorkspace w;
    data::OpenForScope dokOpen{w.dm.DDok};
    testing::FailingPostDataset doc{w.dm.DDok};
};

TEST_F(DaySequence, TheNumberIsTakenWithTheRow) {
    startDocument(doc);
    EXPECT_EQ(PostWithDaySequenceNumber(doc, w.dm.DSprMain), 120);
    EXPECT_EQ(w.dm.DDok.integer("NPPFOR"), 120);
    // After 120 the day starts again at 1; a row being edited takes one too.
    EXPECT_EQ(PostWithDaySequenceNumber(doc, w.dm.DSprMain), 1);
    EXPECT_EQ(w.dm.DDok.integer("NPPFOR"), 1);
    EXPECT_EQ(last(), 1);
    EXPECT_FALSE(w.dm.DSprMain.isOpen());
    EXPECT_EQ(w.dm.DDok.recordCount(), 1);
}

TEST_F(DaySequence, AFailedWriteGivesTheNumberBack) {
    using Failure = testing::FailingPostDataset::Failure;
    // A new row that is not written, then an edit that is not written.
    startDocument(doc);
    doc.failNextPost(Failure::BeforeWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, w.dm.DSprMain), Error);
    EXPECT_EQ(last(), 119);
    EXPECT_EQ(w.dm.DDok.recordCount(), 0);
    startDocument(doc);
    ASSERT_EQ(PostWithDaySequenceNumber(doc, w.dm.DSprMain), 120);
    doc.failNextPost(Failure::BeforeWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, w.dm.DSprMain), Error);
    EXPECT_EQ(last(), 120);
    w.dm.DDok.refresh();
    EXPECT_EQ(w.dm.DDok.integer("NPPFOR"), 120);
    EXPECT_FALSE(doc.isEditing());

    // Written, then an error: the row carries the number, which stays taken, so that the next
    // document cannot get it again.
    doc.failNextPost(Failure::AfterWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, w.dm.DSprMain), Error);
    EXPECT_EQ(last(), 1);
    startDocument(doc);
    doc.failNextPost(Failure::AfterWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, w.dm.DSprMain), Error);
    EXPECT_EQ(last(), 2);
    EXPECT_EQ(PostWithDaySequenceNumber(doc, w.dm.DSprMain), 3);
}

TEST_F(DaySequence, ANumberTakenMeanwhileIsNotGivenBack) {
    // Another program takes the next number (1 after our 120) while our row fails: theirs stays.
    startDocument(doc);
    doc.failNextPost(testing::FailingPostDataset::Failure::BeforeWrite, [&] {
        xbase::DbfTable other(w.dm.DSprMain.path());
        other.open();
        other.first();
        other.edit();
        other.setInteger("NDOK", 1);
        other.post();
    });
    EXPECT_THROW(PostWithDaySequenceNumber(doc, w.dm.DSprMain), Error);
    EXPECT_EQ(last(), 1);
}

TEST(DocNumbers, RefusedNumbers) {
    for (long long n : {1000LL, 2000LL, 20000LL, 999000LL}) EXPECT_TRUE(IsRefusedDocNumber(n)) << n;
    for (long long n : {0LL, 999LL, 1001LL, 10100LL}) EXPECT_FALSE(IsRefusedDocNumber(n)) << n;
    EXPECT_TRUE(IsRefusedDocNumberText(" 20000 "));
    EXPECT_TRUE(IsRefusedDocNumberText("01000"));
    EXPECT_FALSE(IsRefusedDocNumberText("000"));
    EXPECT_FALSE(IsRefusedDocNumberText("0000"));  // zero, refused as zero elsewhere
    EXPECT_FALSE(IsRefusedDocNumberText("1000a"));
    const RefusedNumberParts p = SplitRefusedNumber(20000);
    EXPECT_EQ(p.thousands, "20");
    EXPECT_EQ(p.lastThree, "000");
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
    EXPECT_EQ(checkedFields().size(), 17u);
    EXPECT_EQ(CopyCheckBits(false), 2u);
    EXPECT_EQ(CopyCheckBits(true), 3u);
}

// A document row of DOK to try the row rules on.
struct DokRow : ::testing::Test {
    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
    void SetUp() override {
        dok.open();
        dok.append();
        dok.post();
    }
    void TearDown() override { dok.close(); }
};

TEST_F(DokRow, PayerRequisitesFollowTheClient) {
    data::OpenForScope open(w.dm.DSprMain);
    w.dm.DSprMain.first();
    EXPECT_TRUE(PayerDiffersFromClient(dok, w.dm.DSprMain));
    dok.edit();
    CopyPayerFromClient(dok, w.dm.DSprMain);
    dok.post();
    EXPECT_FALSE(PayerDiffersFromClient(dok, w.dm.DSprMain));
    // The name is cut at 35 characters, in characters not bytes.
    EXPECT_EQ(dok.text("PLAT1"), "Общество с ограниченной ответственн");
    EXPECT_EQ(dok.text("PLAT2"), "остью \"Ромашка и партнёры\" (Тверь)");
    EXPECT_EQ(JoinName(dok, "PLAT1", "PLAT2"), testing::kClientName);
    EXPECT_EQ(dok.text("NSCHPL"), testing::kClientAccount);
    dok.edit();
    dok.setText("GORPL", "Москва");
    dok.post();
    EXPECT_TRUE(PayerDiffersFromClient(dok, w.dm.DSprMain));
}

TEST_F(DokRow, TextsAreCutIntoPiecesAndJoinedBack) {
    // A blank exactly at the cut survives the trip through the fixed-width fields.
    const std::string purpose = std::string(62, 'a') + " " + std::string(63, 'b') + "ccc";
    const auto pieces = SplitPurpose(purpose);
    EXPECT_EQ(pieces[0], std::string(62, 'a'));
    EXPECT_EQ(pieces[1], std::string(63, 'b'));
    EXPECT_EQ(pieces[2], "ccc");
    dok.edit();
    dok.setText("INFO1", pieces[0]);
    dok.setText("INFO2", pieces[1]);
    dok.setText("INFO3", pieces[2]);
    dok.post();
    EXPECT_EQ(JoinPurpose(dok), purpose);
    EXPECT_EQ(SplitPurpose("коротко")[1], "");

    const auto bank = SplitBankName(std::string(35, 'x') + "филиал №2");
    EXPECT_EQ(bank[0], std::string(35, 'x'));
    EXPECT_EQ(bank[1], "филиал №2");
}

TEST_F(DokRow, ControllerSignature) {
    struct Case {
        const char* kluch2;
        int id;
        bool signedByController;
        bool viewOnlyWithTwoKeys;
        const char* column;
    };
    const Case cases[] = {
        {"", 0, false, false, "Не подписан"},      {"0", 0, false, false, "Не подписан"},
        {"A1B2", 17, true, true, "Подписан № 17"}, {"A1B2", -3, true, false, "Подписан № -3"},
        {"", 17, false, false, "Не подписан"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kluch2 + std::to_string(c.id));
        dok.edit();
        dok.setText("KLUCH2", c.kluch2);
        dok.setInteger("IDKLUCH2", c.id);
        dok.post();
        EXPECT_EQ(IsSignedByController(dok), c.signedByController);
        EXPECT_EQ(OpensOnlyForViewing(1, dok), c.viewOnlyWithTwoKeys);
        EXPECT_FALSE(OpensOnlyForViewing(0, dok));
        EXPECT_EQ(ControllerSignatureText(dok), c.column);
    }
    // A save asks for the controller's signature again.
    dok.edit();
    ClearControllerSignature(dok);
    dok.post();
    EXPECT_EQ(dok.text("KLUCH2"), "0");
    EXPECT_EQ(dok.integer("IDKLUCH2"), 0);
    EXPECT_FALSE(IsSignedByController(dok));
}

TEST_F(DokRow, BudgetFieldsAreZeroedOrEmptied) {
    dok.edit();
    dok.setText("POLE101", "01");
    dok.setText("POLE104", "18210102010011000110");
    dok.setText("POLE107", "МС.01.2007");
    NormalizeBudgetFields(dok);
    dok.post();
    EXPECT_EQ(dok.text("POLE104"), "18210102010011000110");
    for (const char* f : {"POLE105", "POLE106", "POLE108", "POLE109", "POLE110"}) {
        EXPECT_EQ(dok.text(f), "0") << f;
    }
    EXPECT_EQ(dok.text("POLE107"), "МС.01.2007");

    dok.edit();
    dok.setText("POLE101", "  ");
    NormalizeBudgetFields(dok);
    dok.post();
    for (const char* f : {"POLE104", "POLE105", "POLE107", "POLE110"}) {
        EXPECT_TRUE(dok.isNull(f)) << f;
    }
}

}  // namespace
}  // namespace lv::rubdocs
