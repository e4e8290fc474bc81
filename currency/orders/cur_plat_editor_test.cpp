/*
 * Exercises the editor's rules against a DocWorkspace's tables: the amount's verdicts and words,
 * the currency code for the words, the date, the debited account and the Enter chain. The save is
 * tested through the CurPlatSave fixture. That fixture seeds SPRMAIN with the client's own USD
 * account, its BIC and the counters NPP 41 and NDOK 7, and opens CURDOC. Each test then either
 * appends a new row or stores one and puts it back into edit, as the list does. The save tests
 * check the outcome, the written row, the prompt's messages and, through nppAndNdok, SPRMAIN's two
 * counters.
 */
#include "currency/orders/cur_plat_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/documents/dataset_test_util.h"
#include "core/documents/document_number.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::currency {
namespace {

using rubdocs::testing::DocWorkspace;
using rubdocs::testing::withAccountKey;
// SPRMAIN.NPP and SPRMAIN.NDOK.
using Counter = std::pair<std::int64_t, std::int64_t>;

TEST(CurPlatAmount, LeavingTheAmountJudgesItsTextAndShowsItsWords) {
    // Empty, unreadable ("-") and zero texts are all Zero; only a sign before a nonzero amount
    // gives Negative.
    const std::pair<const char*, CurAmountVerdict> cases[] = {
        {"", CurAmountVerdict::Zero},          {"0", CurAmountVerdict::Zero},
        {"0.00", CurAmountVerdict::Zero},      {"-", CurAmountVerdict::Zero},
        {"-0.01", CurAmountVerdict::Negative}, {"0.01", CurAmountVerdict::Good},
        {"21.50", CurAmountVerdict::Good},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(JudgeCurPlatAmount(text).verdict, want) << '"' << text << '"';
    // Blanks around the text are ignored, and 21.5 reads as 2150 kopecks.
    EXPECT_EQ(JudgeCurPlatAmount(" 21.5 ").amount, Money::fromKopecks(2150));
    EXPECT_EQ(CurPlatAmountWords(Money::fromKopecks(2150), "USD "), "Двадцать один  50/100 USD");
    // With no whole units the words begin with a blank before the kopecks.
    EXPECT_EQ(CurPlatAmountWords(Money::fromKopecks(5), "EUR"), " 05/100 EUR");
}

// The amount in words ends with the client's currency; the document's own code stands in when
// CURMAIN gives none, and CURMAIN's cursor and state are left as they were.
TEST(CurPlatWordsCurrency, TheClientsCurrencyElseTheDocumentsWithCurMainLeftAlone) {
    DocWorkspace w;
    data::Dataset& main = w.dm.dCurMain;
    data::Dataset& doc = w.dm.dCurDoc;
    doc.open();
    doc.append();
    // The document's own code, the fallback for every case below.
    doc.setText("CURLAT", "USD");
    // Opens CURMAIN only for the lambda's scope, so the table is closed again between the checks.
    const auto setMain = [&](const char* lat) {
        data::OpenForScope open(main);
        main.first();
        main.edit();
        main.setText("CURLAT", lat);
        main.post();
    };

    setMain("EUR");
    ASSERT_FALSE(main.isOpen());
    EXPECT_EQ(CurPlatWordsCurrency(main, doc), "EUR");
    EXPECT_FALSE(main.isOpen()) << "a table opened for the call is closed again";
    // A blank code counts as none, so the document's USD stands in.
    setMain("   ");
    EXPECT_EQ(CurPlatWordsCurrency(main, doc), "USD") << "no code of the client's";

    // A second row (a table written by another program), the cursor on it: the first is read
    // and the cursor stays.
    setMain("EUR");
    // A second row is appended and the cursor put on it. The first row must still be read, and the
    // cursor must end on record 2.
    main.open();
    main.append();
    main.setText("CURLAT", "GBP");
    main.post();
    main.last();
    ASSERT_EQ(main.recNo(), 2);
    EXPECT_EQ(CurPlatWordsCurrency(main, doc), "EUR");
    EXPECT_EQ(main.recNo(), 2);
    EXPECT_EQ(main.text("CURLAT"), "GBP");

    // Being edited: the row in hand, still in edit.
    main.first();
    main.edit();
    main.setText("CURLAT", "CHF");
    // In Edit the unposted value in hand is read, and the state stays Edit.
    EXPECT_EQ(CurPlatWordsCurrency(main, doc), "CHF");
    EXPECT_EQ(main.state(), data::DatasetState::Edit);
    main.cancel();

    // No row at all.
    while (!main.isEmpty()) {
        main.first();
        main.deleteRecord();
    }
    EXPECT_EQ(CurPlatWordsCurrency(main, doc), "USD");
    main.close();
    // The document row was never posted; cancel drops it.
    doc.cancel();
}

TEST(CurPlatDate, OnlyAWholeValidDateIsTaken) {
    // 2028 is a leap year and 2027 is not; the blank mask and the empty text give no date.
    EXPECT_TRUE(CurPlatDateGood("29.02.2028"));
    EXPECT_FALSE(CurPlatDateGood("29.02.2027"));
    EXPECT_FALSE(CurPlatDateGood("  .  .    "));
    EXPECT_FALSE(CurPlatDateGood(""));
}

constexpr const char* kCurBic = "044525225";
// The client's own account in US dollars (840).
const std::string kOwnUsd = withAccountKey(kCurBic, "40702840000000000001");

TEST(CurPlatClientAccount, ControlKeyFirstThenTheCurrencyCode) {
    const std::string goodUsd = withAccountKey(kCurBic, "40702840500000012345");
    std::string badKey = goodUsd;
    // Turns the ninth character into a different digit (9 wraps to 0). The account keeps its
    // length and stays all digits but loses its key.
    badKey[8] = badKey[8] == '9' ? '0' : static_cast<char>(badKey[8] + 1);
    const std::string goodEur = withAccountKey(kCurBic, "40702978500000012345");
    struct Case {
        std::string clacc;
        const char* bic;
        std::optional<std::string> message;
    };
    // An empty account, a 19-character account, an empty BIC and a BIC with a letter are all
    // refused for the key. A well-keyed EUR account (978) is refused for its currency.
    const Case cases[] = {
        {goodUsd, kCurBic, std::nullopt},
        {badKey, kCurBic, kCurAccountBadKey},
        {goodEur, kCurBic, kCurAccountOtherCurrency},
        {"", kCurBic, kCurAccountBadKey},
        {"4070284050000001234", kCurBic, kCurAccountBadKey},
        {goodUsd, "", kCurAccountBadKey},
        {goodUsd, "04452522X", kCurAccountBadKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeCurPlatClientAccount(c.clacc, c.bic, kOwnUsd), c.message) << c.clacc;
}

TEST(CurPlatEnterChain, PayerInputsOnlyForACreditInstitution) {
    const std::vector<std::string> other = CurPlatEnterChain(false);
    const std::vector<std::string> bank = CurPlatEnterChain(true);
    // 25 fixed names follow the three leading inputs; a credit institution adds seven payer inputs
    // at indices 3 to 9.
    ASSERT_EQ(other.size(), 28u);
    ASSERT_EQ(bank.size(), 35u);
    EXPECT_EQ(other[3], "dbeNameInt");
    EXPECT_EQ(bank[3], "dbePlat");
    EXPECT_EQ(bank[9], "dbeOKATO");
    EXPECT_EQ(bank[10], "dbeNameInt");
    EXPECT_EQ(other.back(), "GrCharges");
    // None of the payer inputs may appear in the chain of a client that is not a credit
    // institution.
    for (const std::string& payer : CurPlatPayerInputs())
        EXPECT_EQ(std::count(other.begin(), other.end(), payer), 0) << payer;
}

// A currency client's workspace: CURDOC open, SPRMAIN with the day's counter.
class CurPlatSave : public ::testing::Test {
  protected:
    void SetUp() override {
        sprMain([](data::Dataset& s) {
            s.setText("NSCHPL", kOwnUsd);
            s.setText("CODEBIC", kCurBic);
            s.setInteger("NPP", 41);
            s.setInteger("NDOK", 7);
        });
        w.dm.dCurDoc.open();
    }

    template <class Fill>
    void sprMain(Fill&& fill) {
        // Opens SPRMAIN for the helper's scope, lets `fill` change its first row, and posts it.
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        w.dm.DSprMain.edit();
        fill(w.dm.DSprMain);
        w.dm.DSprMain.post();
    }
    Counter nppAndNdok() {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        return {w.dm.DSprMain.integer("NPP"), w.dm.DSprMain.integer("NDOK")};
    }

    // A stored row in `state`, put into edit as the list does before the editor opens.
    void storedRow(const char* state, int nppfor = 0) {
        data::Dataset& d = w.dm.dCurDoc;
        // The row is posted and then edited, so SaveCurPlat sees Edit rather than Insert. Its
        // signature fields are filled so that their clearing can be seen.
        d.append();
        d.setInteger("NPP", 5);
        d.setText("NAMEPOL", "Beneficiary Ltd");
        d.setText("SOOB1", state);
        d.setText("NSCHPL", kOwnUsd);
        d.setText("KLUCH2", "signature");
        d.setInteger("IDKLUCH2", 5);
        if (nppfor != 0) d.setInteger("NPPFOR", nppfor);
        d.post();
        d.edit();
    }

    CurPlatSaveOutcome save(const CurPlatTyped& typed) {
        return SaveCurPlat(w.dm.dCurDoc, w.dm.DSprMain, typed, w.prompt);
    }

    // A typed set that passes every check: number 42, a valid date, 1500.25, charges item 2, not a
    // credit institution.
    static CurPlatTyped good() { return {"42", "05.03.2026", "1500.25", 2, false}; }

    DocWorkspace w;
};

TEST_F(CurPlatSave, SentOrProcessedDocumentsAreNotSaved) {
    // For "2" and "3" the change to NAMEPOL is dropped, the stored row is unchanged and no message
    // appears.
    for (const char* state : {"2", "3"}) {
        SCOPED_TRACE(state);
        storedRow(state);
        w.dm.dCurDoc.setText("NAMEPOL", "Changed");
        const CurPlatSaveOutcome r = save(good());
        EXPECT_EQ(r.result, CurPlatSaveResult::Cancelled);
        EXPECT_FALSE(w.dm.dCurDoc.isEditing());
        EXPECT_EQ(w.dm.dCurDoc.text("NAMEPOL"), "Beneficiary Ltd");
        EXPECT_EQ(w.dm.dCurDoc.text("SOOB1"), state);
        EXPECT_EQ(w.dm.dCurDoc.integer("NPP"), 5);
        EXPECT_EQ(nppAndNdok(), Counter(41, 7));
    }
    EXPECT_TRUE(w.prompt.messages().empty());
}

TEST_F(CurPlatSave, ANewDocumentTakesTheDaysNextNumberAndTheCounterFollows) {
    // Each pair is SPRMAIN.NDOK before the save and the NPPFOR expected after it: NDOK plus one,
    // wrapping from 120 back to 1.
    const std::pair<int, int> cases[] = {{0, 1}, {119, 120}, {120, 1}, {7, 8}};
    for (const auto& [ndok, nppfor] : cases) {
        SCOPED_TRACE(ndok);
        sprMain([ndok = ndok](data::Dataset& s) { s.setInteger("NDOK", ndok); });
        w.dm.dCurDoc.append();
        CurPlatTyped typed = good();
        // A different number each round, so a leftover SPRMAIN.NPP cannot satisfy the check.
        typed.number = std::to_string(300 + ndok);
        const CurPlatSaveOutcome r = save(typed);
        ASSERT_EQ(r.result, CurPlatSaveResult::Saved);
        EXPECT_EQ(r.daySequenceNumber, nppfor);
        data::Dataset& d = w.dm.dCurDoc;
        // Rereads the row as it was written.
        d.refresh();
        EXPECT_EQ(d.integer("NPPFOR"), nppfor);
        EXPECT_EQ(d.integer("NPP"), 300 + ndok);
        EXPECT_EQ(d.text("SOOB1"), "1");
        EXPECT_EQ(d.date("DATFOR"), *Date::fromYmd(2026, 3, 5));
        EXPECT_EQ(d.money("SUMDOK"), Money::fromKopecks(150025));
        EXPECT_EQ(d.integer("CHARGES"), 2);
        // Both counters move: NPP to the typed number and NDOK to the day's number taken.
        EXPECT_EQ(nppAndNdok(), Counter(300 + ndok, nppfor));
    }
    EXPECT_TRUE(w.prompt.messages().empty());
}

TEST_F(CurPlatSave, ADocumentWithItsOwnDayNumberKeepsItAndLeavesTheCounter) {
    // Even "5" and "0" become "1" once the row holds NPPFOR 17; no day's number is taken, and
    // SPRMAIN keeps 41 and 7.
    for (const char* state : {"1", "4", "6", "0", "5"}) {
        SCOPED_TRACE(state);
        storedRow(state, 17);
        const CurPlatSaveOutcome r = save(good());
        ASSERT_EQ(r.result, CurPlatSaveResult::Saved);
        EXPECT_EQ(r.daySequenceNumber, 0);
        EXPECT_EQ(w.dm.dCurDoc.integer("NPPFOR"), 17);
        EXPECT_EQ(w.dm.dCurDoc.text("SOOB1"), "1");
        EXPECT_EQ(w.dm.dCurDoc.integer("NPP"), 42);
        EXPECT_EQ(nppAndNdok(), Counter(41, 7));
    }
}

TEST_F(CurPlatSave, ASavedEditClearsTheControllersSignature) {
    storedRow("1", 17);
    ASSERT_EQ(save(good()).result, CurPlatSaveResult::Saved);
    w.dm.dCurDoc.refresh();
    // The preset signature "signature" and its id 5 are both reset.
    EXPECT_EQ(w.dm.dCurDoc.text("KLUCH2"), "0");
    EXPECT_EQ(w.dm.dCurDoc.integer("IDKLUCH2"), 0);
}

// The fields' own exit checks run again at the save: a window closed by Save straight after a
// change never left the field.
TEST_F(CurPlatSave, EveryInputsCheckRunsAgainBeforeAnythingIsWritten) {
    // TYPECL 3 is set, yet the account check follows the typed flag, as the last case and the
    // closing save show.
    sprMain([](data::Dataset& s) { s.setInteger("TYPECL", 3); });
    const std::string eurAccount = withAccountKey(kCurBic, "40702978500000012345");
    struct Case {
        CurPlatTyped typed;
        std::string clacc;
        const char* focus;
        const char* message;  // nullptr: none
        bool dialog;
    };
    const std::string usd = withAccountKey(kCurBic, "40702840500000012345");
    // Each case fails at one input, in the save's order. A null message means the refusal shows
    // none: the date only beeps, and the number 12000 asks for the dialog.
    const Case cases[] = {
        {{"", "05.03.2026", "10", 0, false}, usd, "edNumber", core::kNumberNotWholeText, false},
        {{"0", "05.03.2026", "10", 0, false}, usd, "edNumber", core::kNumberZeroText, false},
        {{"12000", "05.03.2026", "10", 0, false}, usd, "edNumber", nullptr, true},
        {{"12", "31.02.2026", "10", 0, false}, usd, "meData", nullptr, false},
        {{"12", "05.03.2026", "", 0, false}, usd, "dbeSumma", kCurAmountZero, false},
        {{"12", "05.03.2026", "0.00", 0, false}, usd, "dbeSumma", kCurAmountZero, false},
        {{"12", "05.03.2026", "-3", 0, false}, usd, "dbeSumma", kCurAmountNegative, false},
        {{"12", "05.03.2026", "10", 0, true},
         eurAccount,
         "dbeCLACC",
         kCurAccountOtherCurrency,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        // Each round stores a fresh row in state "6". After the refusal the row is still in edit,
        // and cancelling it restores "6" with the counters untouched.
        storedRow("6");
        w.dm.dCurDoc.setText("CLACC", c.clacc);
        w.dm.dCurDoc.setText("CODEBIC", kCurBic);
        // Only the messages added by this round are counted.
        const std::size_t shown = w.prompt.messages().size();
        const CurPlatSaveOutcome r = save(c.typed);
        EXPECT_EQ(r.result, CurPlatSaveResult::Refused);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(r.numberDialog, c.dialog);
        if (c.dialog) {
            EXPECT_EQ(r.number, 12000);
        }
        if (c.message != nullptr) {
            ASSERT_EQ(w.prompt.messages().size(), shown + 1);
            EXPECT_EQ(w.prompt.messages().back().text, c.message);
        } else {
            EXPECT_EQ(w.prompt.messages().size(), shown);
        }
        EXPECT_TRUE(w.dm.dCurDoc.isEditing()) << "the editor stays open on the row";
        w.dm.dCurDoc.cancel();
        EXPECT_EQ(w.dm.dCurDoc.text("SOOB1"), "6");
        EXPECT_EQ(nppAndNdok(), Counter(41, 7));
    }
    // The same account check is skipped for a client that is not a credit institution.
    storedRow("6");
    w.dm.dCurDoc.setText("CLACC", eurAccount);
    EXPECT_EQ(save({"12", "05.03.2026", "10", 0, false}).result, CurPlatSaveResult::Saved);
}

// The widest amount the column holds is saved whole; one past it is refused with a message and
// nothing written.
TEST_F(CurPlatSave, AnAmountPastTheColumnIsRefusedWithAMessage) {
    storedRow("1");
    CurPlatTyped typed = good();
    // One unit past 999 999 999 999.99 is refused with the column's message, and SUMDOK, which
    // storedRow never set, stays null.
    typed.amount = "1000000000000.00";
    const CurPlatSaveOutcome refused = save(typed);
    EXPECT_EQ(refused.result, CurPlatSaveResult::Refused);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Сумма не может быть больше 999 999 999 999.99 !");
    EXPECT_TRUE(w.dm.dCurDoc.value("SUMDOK").isNull());
    typed.amount = "999999999999.99";
    // The widest amount is written whole: 99 999 999 999 999 kopecks.
    EXPECT_EQ(save(typed).result, CurPlatSaveResult::Saved);
    w.dm.dCurDoc.first();
    EXPECT_EQ(w.dm.dCurDoc.value("SUMDOK").asMoney(), Money::fromKopecks(99'999'999'999'999));
}

TEST_F(CurPlatSave, AFailedWriteIsReportedAsAFailureAndTheCounterIsGivenBack) {
    {
        // Wraps CURDOC so that its next post fails before writing; the failure's text, "Запись не
        // удалась", ends the reported message.
        core::testing::FailingPostDataset doc(w.dm.dCurDoc);
        doc.append();
        doc.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
        const CurPlatSaveOutcome r = SaveCurPlat(doc, w.dm.DSprMain, good(), w.prompt);
        EXPECT_EQ(r.result, CurPlatSaveResult::WriteFailed);
        ASSERT_EQ(w.prompt.messages().size(), 1u);
        EXPECT_EQ(w.prompt.messages()[0].text,
                  std::string(kCurDocWriteError) + "\nЗапись не удалась");
        // The appended row never reached the table, and NPP 41 and NDOK 7 were given back.
        EXPECT_EQ(w.dm.dCurDoc.recordCount(), 0);
        EXPECT_EQ(nppAndNdok(), Counter(41, 7)) << "no number taken for a row that was not written";
    }
}

TEST_F(CurPlatSave, ACounterThatCannotTakeTheNumberIsReportedButTheDocumentIsSaved) {
    using Failure = core::testing::FailingPostDataset::Failure;
    core::testing::FailingPostDataset spr(w.dm.DSprMain);
    // The day's number goes through; the document number written after the row fails.
    spr.failNextPost(Failure::None, [&] { spr.failNextPost(Failure::BeforeWrite); });
    w.dm.dCurDoc.append();
    const CurPlatSaveOutcome r = SaveCurPlat(w.dm.dCurDoc, spr, good(), w.prompt);
    EXPECT_EQ(r.result, CurPlatSaveResult::Saved);
    // NDOK 7 yields day's number 8.
    EXPECT_EQ(r.daySequenceNumber, 8);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ошибка записи в SprMain.Dbf");
    EXPECT_EQ(w.prompt.messages()[0].text, "Не могу обновить номер документа");
    EXPECT_EQ(w.dm.dCurDoc.integer("NPPFOR"), 8);
    // NDOK moved to 8 but NPP stayed 41: the document is saved, and only the number counter lags.
    EXPECT_EQ(nppAndNdok(), Counter(41, 8));
}

}  // namespace
}  // namespace lv::currency
