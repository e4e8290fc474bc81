/*
 * Tests the self-document editor's pure helpers (account shorthand, control-key verdicts, number
 * text, VAT line, budget fields, save checks), then the save path SaveSelfDoc through the DSDok
 * and dSprKlid datasets of a DocWorkspace. fullSelfDoc builds one document that passes every
 * check, and each test copies it and changes only what it tests. The row tests share the
 * SelfDocRow fixture, which opens both tables before each test and fails it if the prompt recorded
 * any problem. Each row test appends to DSDok before saving, so the save works on a row already
 * being inserted.
 */
#include "rubdocs/selfdocs/self_doc_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/documents/dataset_test_util.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

// Same value as the test workspace's client BIC; every fixture payer account gets its key for this
// BIC.
constexpr const char* kSelfBookPayerBic = "049805746";
constexpr const char* kSelfBookPayeeBic = "044525225";

// The account's key is computed for the BIC rather than written out: withAccountKey zeroes index 8
// and puts CalcAccountKey's result there, so a "good" account matches its BIC by construction.
std::string selfBookKeyedAccount(const char* bic, const std::string& account) {
    return testing::withAccountKey(bic, account);
}

// A point splits the typed text at its last point, drops blanks and other points, and pads zeros
// between head and tail up to 20. For example, "12345678.9" keeps head 12345678 (8 characters) and
// tail 9, so 20 - 8 - 1 = 11 zeros go between them. "." alone gives 20 zeros.
TEST(SelfDocAccount, ShorthandFillsZerosUpToTwentyCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"12345678.9", "12345678000000000009"},
        {"40702.810.5", "40702810000000000005"},
        {" 407 02 . 1 ", "40702000000000000001"},
        {"40702810400000012345", "40702810400000012345"},
        {"4070281040", "4070281040"},  // no point: left as typed (and refused for its length)
        {".", "00000000000000000000"},
    };
    for (const auto& [typed, account] : cases) {
        EXPECT_EQ(ExpandSelfDocAccount(typed), account) << typed;
        // Only typed text with a point must come out at 20 characters; text without one is
        // returned as typed, whatever its length.
        if (std::string_view(typed).find('.') != std::string_view::npos) {
            EXPECT_EQ(charCount(ExpandSelfDocAccount(typed)), 20u) << typed;
        }
    }
}

TEST(SelfDocAccount, KeyIsCheckedOnlyAgainstABic) {
    const std::string good = selfBookKeyedAccount(kSelfBookPayeeBic, "40702810400000012345");
    std::string bad = good;
    // Changes only the key digit at index 8, stepping it by one and wrapping 9 to 0, so bad can
    // never equal good.
    bad[8] = bad[8] == '9' ? '0' : static_cast<char>(bad[8] + 1);
    const struct {
        const char* bic;
        std::string account;
        AccountKeyVerdict verdict;
    } cases[] = {
        {"", bad, AccountKeyVerdict::NoBic},
        {"   ", bad, AccountKeyVerdict::NoBic},
        {kSelfBookPayeeBic, good, AccountKeyVerdict::Matches},
        {kSelfBookPayeeBic, bad, AccountKeyVerdict::Wrong},
        {"04452", good, AccountKeyVerdict::Wrong},  // no BIC at all: never a match
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSelfDocAccountKey(c.bic, c.account), c.verdict) << c.bic << " " << c.account;
}

TEST(SelfDocNumber, ARowNumberedBeyondTheFieldShowsNoNumber) {
    // A row numbered beyond the field (another program, an older copy) shows no number, so it
    // cannot be saved under a number cut to five digits.
    const std::pair<std::int64_t, const char*> shown[] = {
        {0, ""}, {7, "7"}, {99999, "99999"}, {100000, ""}, {-3, ""}};
    for (const auto& [npp, text] : shown) EXPECT_EQ(SelfDocNumberText(npp), text) << npp;
}

TEST(SelfDocVat, LineFromTheAmountAndTheRate) {
    const struct {
        bool checked;
        int rate;
        const char* amount;
        const char* line;
    } cases[] = {
        {true, 18, "118", "НДС 18.00 р."},          {true, 20, "100", "НДС 16.67 р."},
        {true, 10, "0.11", "НДС 0.01 р."},          {false, 18, "118", "НДС не предусмотрен."},
        {true, 0, "118", "НДС не предусмотрен."},   {true, 18, "0", "НДС не предусмотрен."},
        {true, 18, "-118", "НДС не предусмотрен."}, {true, 18, "", "НДС не предусмотрен."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelfDocVatLine(c.checked, c.rate, Money::parse(c.amount)), c.line)
            << c.amount << " at " << c.rate;
    }
}

// With a payer status set, each blank budget field becomes "0". The empty date mask "  .  .    "
// and "00.00.0000" also count as blank, and the document number is trimmed to "12".
TEST(SelfDocBudget, ZerosForBlanksOnlyWhenFieldOneHundredOneIsSet) {
    BudgetFields typed;
    typed.payerStatus = "01";
    typed.classification = "";
    typed.okato = "45000000000";
    typed.period = "  .  .    ";
    typed.docDate = "00.00.0000";
    const BudgetFields b = SelfDocBudget(typed);
    EXPECT_EQ(b, (BudgetFields{"01", "0", "45000000000", "0", "0", "0", "0", "0"}));

    typed.period = "МС.03.2024";
    typed.docDate = "15.03.2024";
    typed.docNumber = " 12 ";
    EXPECT_EQ(SelfDocBudget(typed),
              (BudgetFields{"01", "0", "45000000000", "0", "МС.03.2024", "12", "15.03.2024", "0"}));

    // A status of only blanks empties every budget field, including the ones typed with values.
    typed.payerStatus = "  ";
    EXPECT_EQ(SelfDocBudget(typed), BudgetFields{});
}

// A document that passes every check.
SelfDocTyped fullSelfDoc() {
    // Starts from the new-document defaults for that date; later tests rely on those defaults for
    // payment kind, priority and the term.
    SelfDocTyped d = SelfDocForNew(*Date::parseDots("14.03.2024"));
    d.number = "17";
    d.amount = "118.00";
    // Each account carries the key made for its own party's BIC, so the key checks pass for both
    // parties.
    d.payer = {"7707083893",
               "ООО \"Ромашка\"",
               selfBookKeyedAccount(kSelfBookPayerBic, "40702810700000000025"),
               "Тверской банк",
               kSelfBookPayerBic,
               "30101810800000000746",
               "Тверь",
               "Тверская обл.",
               "690101001"};
    // The payee's region is left empty; the save checks do not require it.
    d.payee = {"7736050003",
               "АО \"Лютик\"",
               selfBookKeyedAccount(kSelfBookPayeeBic, "40702810400000012345"),
               "ПАО Сбербанк",
               kSelfBookPayeeBic,
               "30101810400000000225",
               "Москва",
               "",
               "773601001"};
    d.purpose = "Оплата по счету 5";
    // The same text SelfDocVatLine gives for 118 at 18%.
    d.vatLine = "НДС 18.00 р.";
    return d;
}

TEST(SelfDocSaveChecks, FirstUnfilledFieldInTheirOrder) {
    using F = SelfDocField;
    // Every field cleared, then filled back one at a time in the checks' order: each step moves
    // the failure to the next field.
    const SelfDocTyped full = fullSelfDoc();
    SelfDocTyped d = full;
    // The term is checked only while it is shown; see the "hidden term" case below.
    d.termShown = true;
    using Copy = std::function<void(SelfDocTyped&, const SelfDocTyped&)>;
    // The order of the steps must be the order in which FirstFailingSaveCheck visits the fields.
    // Reordering them makes the loop below expect the wrong field.
    const std::pair<F, Copy> steps[] = {
        {F::Number, [](SelfDocTyped& x, const SelfDocTyped& f) { x.number = f.number; }},
        {F::Date, [](SelfDocTyped& x, const SelfDocTyped& f) { x.date = f.date; }},
        {F::Amount, [](SelfDocTyped& x, const SelfDocTyped& f) { x.amount = f.amount; }},
        {F::PayerBic, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payer.bic = f.payer.bic; }},
        {F::PayerAccount,
         [](SelfDocTyped& x, const SelfDocTyped& f) { x.payer.account = f.payer.account; }},
        {F::PayerInn, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payer.inn = f.payer.inn; }},
        {F::PayerName, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payer.name = f.payer.name; }},
        {F::PayeeBic, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payee.bic = f.payee.bic; }},
        {F::PayeeAccount,
         [](SelfDocTyped& x, const SelfDocTyped& f) { x.payee.account = f.payee.account; }},
        {F::PayeeInn, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payee.inn = f.payee.inn; }},
        {F::PayeeName, [](SelfDocTyped& x, const SelfDocTyped& f) { x.payee.name = f.payee.name; }},
        {F::Term, [](SelfDocTyped& x, const SelfDocTyped& f) { x.term = f.term; }},
        {F::Purpose, [](SelfDocTyped& x, const SelfDocTyped& f) { x.purpose = f.purpose; }},
    };
    SelfDocTyped blank;
    // Blanks are spaces and empty date masks, not empty strings, so "unfilled" must cover both.
    // Party fields copied from blank stay empty.
    blank.number = blank.amount = blank.purpose = "  ";
    blank.date = blank.term = "  .  .    ";
    for (const auto& [field, copy] : steps) copy(d, blank);
    // Each step expects its field to fail first, then fills it from the full document, which moves
    // the first failure to the next step's field. After the last step the document is full again.
    for (const auto& [field, copy] : steps) {
        EXPECT_EQ(FirstFailingSaveCheck(d), field) << SelfDocControlName(field);
        copy(d, full);
    }
    d = full;
    d.termShown = true;
    EXPECT_EQ(FirstFailingSaveCheck(d), std::nullopt);

    // What "filled" means for the fields that must also read.
    const struct {
        const char* what;
        std::function<void(SelfDocTyped&)> change;
        std::optional<F> failure;
    } cases[] = {
        {"date that is no date", [](SelfDocTyped& x) { x.date = "31.02.2024"; }, F::Date},
        {"zero amount", [](SelfDocTyped& x) { x.amount = "0.00"; }, F::Amount},
        {"negative amount", [](SelfDocTyped& x) { x.amount = "-5"; }, F::Amount},
        {"amount that is no number", [](SelfDocTyped& x) { x.amount = "12р"; }, F::Amount},
        {"shown term that is no date", [](SelfDocTyped& x) { x.term = "  .  .    "; }, F::Term},
        {"hidden term that is no date",
         [](SelfDocTyped& x) {
             x.termShown = false;
             x.term = "  .  .    ";
         },
         std::nullopt},
        {"payer INN of letters (not the save's business)",
         [](SelfDocTyped& x) { x.payer.inn = "abc"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SelfDocTyped x = full;
        x.termShown = true;
        c.change(x);
        EXPECT_EQ(FirstFailingSaveCheck(x), c.failure) << c.what;
    }
}

class SelfDocRow : public ::testing::Test {
  protected:
    // Both tables stay open for the whole test and close in TearDown; each test opens nothing
    // itself.
    void SetUp() override {
        core::createMissingTables(w.ws.layout, 10);
        w.dm.AssignTablePaths(w.ws.layout);
        w.dm.DSDok.open();
        w.dm.dSprKlid.open();
    }
    void TearDown() override {
        w.dm.DSDok.close();
        w.dm.dSprKlid.close();
        // A test passes only if the prompt recorded no problems during it.
        EXPECT_TRUE(w.prompt.problems().empty()) << w.prompt.problems();
    }
    // Binds the fixture's own datasets and prompt; the partner and write-error tests call
    // SaveSelfDoc directly to pass wrapped datasets instead.
    SelfDocSaveOutcome save(const SelfDocTyped& d, SelfDocParties parties = {}) {
        return SaveSelfDoc(SelfDocTables::of(w.dm), d, parties, w.prompt);
    }

    testing::DocWorkspace w;
};

// Each long text splits at a blank: PLAT1, BANKPL and INFO1–INFO3 hold the head, and the blank at
// the cut is kept in neither part. name160 has 34 A, one blank, 123 B and " C", which is 160
// characters. The 70-character VAT line goes into INFO4 cut to 63.
TEST_F(SelfDocRow, LongestTextsAreCutAtTheirFieldsAndReadBackWhole) {
    // Each long text has a blank just at every cut, so a cut that drops or doubles it shows.
    const std::string name160 = std::string(34, 'A') + " " + std::string(123, 'B') + " C";
    const std::string bank70 = testing::repeated(34, "Б") + " " + testing::repeated(35, "Ж");
    const std::string purpose =
        std::string(62, 'x') + " " + std::string(62, 'y') + " " + std::string(63, 'z') + "   ";
    SelfDocTyped d = fullSelfDoc();
    d.payer.name = name160;
    d.payee.name = name160;
    d.payer.bankName = bank70;
    d.payee.bankName = bank70;
    d.purpose = purpose;
    d.vatLine = std::string(70, 'v');
    d.paymentKind = 4;
    d.priority = 6;
    // Unchecked, the payer's typed KPP is not written: KPPPL stays empty while the payee's KPP is
    // kept.
    d.payerKppChecked = false;  // the payer's KPP typed but not taken
    d.term = "20.03.2024";
    d.budget.payerStatus = "01";
    d.budget.classification = "18210102010011000110";

    data::Dataset& s = w.dm.DSDok;
    s.append();
    ASSERT_EQ(save(d).result, SelfDocSaveResult::Saved);
    ASSERT_EQ(s.recordCount(), 1);
    s.first();
    EXPECT_EQ(s.integer("NPP"), 17);
    EXPECT_EQ(s.money("SUMDOK"), *Money::parse("118"));
    EXPECT_EQ(s.text("PLAT1"), std::string(34, 'A'));
    EXPECT_EQ(s.text("PLAT2"), std::string(123, 'B') + " C");
    EXPECT_EQ(s.text("POL1"), std::string(34, 'A'));
    EXPECT_EQ(s.text("BANKPL"), testing::repeated(34, "Б"));
    EXPECT_EQ(s.text("BANKPOL1"), testing::repeated(35, "Ж"));
    EXPECT_EQ(s.text("INFO1"), std::string(62, 'x'));
    EXPECT_EQ(s.text("INFO2"), std::string(62, 'y'));
    EXPECT_EQ(s.text("INFO3"), std::string(63, 'z'));
    EXPECT_EQ(s.text("INFO4"), std::string(63, 'v'));
    // The payment kind is written zero-padded to three digits, the priority as a single digit.
    EXPECT_EQ(s.text("KODPL"), "004");
    EXPECT_EQ(s.text("OCHPL"), "6");
    EXPECT_EQ(s.date("DATFOR").toDots(), "14.03.2024");
    EXPECT_EQ(s.date("SROKPL").toDots(), "20.03.2024");
    EXPECT_EQ(s.text("KPPPL"), "");
    EXPECT_EQ(s.text("KPPPOL"), "773601001");
    // With a status set, a typed classification is kept and the untyped budget fields from POLE105
    // to POLE110 are written as "0".
    EXPECT_EQ(s.text("POLE104"), "18210102010011000110");
    for (const char* f : {"POLE105", "POLE106", "POLE107", "POLE108", "POLE109", "POLE110"})
        EXPECT_EQ(s.text(f), "0") << f;

    // Read back as the list fills the editor: whole again, blanks at the cuts kept.
    const SelfDocTyped back = SelfDocFromRow(s);
    EXPECT_EQ(back.payer.name, name160);
    EXPECT_EQ(back.payee.bankName, bank70);
    EXPECT_EQ(back.purpose, trimmedRight(purpose));
    EXPECT_EQ(back.number, "17");
    // The amount reads back with two decimals, not as the "118" parsed for the comparison.
    EXPECT_EQ(back.amount, "118.00");
    EXPECT_EQ(back.paymentKind, 4);
    EXPECT_EQ(back.priority, 6);
    EXPECT_FALSE(back.payerKppChecked);
    EXPECT_EQ(back.payee.kpp, "773601001");
}

// Row values the editor cannot show fall back to defaults. NPP 100000 shows no number, as in
// SelfDocNumberText. Priority "9" becomes 5, a readable kind "3" is kept, an empty amount and date
// read as empty text, and a filled KPPPL marks the payer's KPP as checked.
TEST_F(SelfDocRow, OddRowFieldsFillTheEditorWithDefaults) {
    data::Dataset& s = w.dm.DSDok;
    s.append();
    s.setInteger("NPP", 100000);
    s.setText("KODPL", "3");
    s.setText("OCHPL", "9");
    s.setText("KPPPL", "690101001");
    s.post();
    const SelfDocTyped d = SelfDocFromRow(s);
    EXPECT_EQ(d.number, "");
    EXPECT_EQ(d.paymentKind, 3);
    EXPECT_EQ(d.priority, 5);
    EXPECT_EQ(d.amount, "");
    EXPECT_EQ(d.date, "");
    EXPECT_TRUE(d.payerKppChecked);

    s.edit();
    // An unreadable kind falls back to 4 and an empty priority to 5.
    s.setText("KODPL", "00x");
    s.setText("OCHPL", "");
    s.post();
    EXPECT_EQ(SelfDocFromRow(s).paymentKind, 4);
    EXPECT_EQ(SelfDocFromRow(s).priority, 5);
}

// The term stays hidden as the new-document defaults leave it, so its empty mask is not refused.
// The saved term takes the document date 14.03.2024, and kind 3 and priority 5 come from those
// defaults.
TEST_F(SelfDocRow, HiddenTermTakesTheDateAndBlankStatusEmptiesTheBudget) {
    SelfDocTyped d = fullSelfDoc();
    d.term = "  .  .    ";
    d.budget.classification = "18210102010011000110";  // left over with no status
    w.dm.DSDok.append();
    ASSERT_EQ(save(d).result, SelfDocSaveResult::Saved);
    EXPECT_EQ(w.dm.DSDok.date("SROKPL").toDots(), "14.03.2024");
    EXPECT_EQ(w.dm.DSDok.text("KODPL"), "003");
    EXPECT_EQ(w.dm.DSDok.text("OCHPL"), "5");
    // With no payer status, even the leftover classification is written empty, together with the
    // other budget fields.
    for (const char* f : {"POLE101", "POLE104", "POLE105", "POLE107", "POLE110"})
        EXPECT_EQ(w.dm.DSDok.text(f), "") << f;
}

// A refusal by the save checks only beeps once and gives the failing field as focus. The row stays
// in its insert, and after the cancel neither table holds a row: partners that would have been
// added are not.
TEST_F(SelfDocRow, RefusedSaveBeepsWithoutAMessageAndWritesNothing) {
    SelfDocTyped d = fullSelfDoc();
    d.amount = "0";
    w.dm.DSDok.append();
    const SelfDocSaveOutcome out = save(d, {false, false});
    EXPECT_EQ(out.result, SelfDocSaveResult::Refused);
    EXPECT_EQ(out.focus, SelfDocField::Amount);
    EXPECT_EQ(w.prompt.beeps(), 1);
    EXPECT_TRUE(w.prompt.messages().empty());
    EXPECT_TRUE(w.dm.DSDok.isEditing());
    w.dm.DSDok.cancel();
    EXPECT_EQ(w.dm.DSDok.recordCount(), 0);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 0);
}

// The two flags say whether the payer and the payee are already known; each unknown party is
// added, the payee before the payer.
TEST_F(SelfDocRow, UnknownPartiesJoinTheDirectoryPayeeFirst) {
    const SelfDocTyped d = fullSelfDoc();
    const struct {
        SelfDocParties parties;
        std::vector<std::string> added;  // names, in the directory's order
    } cases[] = {
        {{true, true}, {}},
        {{true, false}, {"АО \"Лютик\""}},
        {{false, true}, {"ООО \"Ромашка\""}},
        {{false, false}, {"АО \"Лютик\"", "ООО \"Ромашка\""}},
    };
    data::Dataset& k = w.dm.dSprKlid;
    const auto names = [&k] {
        std::vector<std::string> r;
        // Names are trimmed on the right so they compare with what was typed.
        for (k.first(); !k.eof(); k.next()) r.push_back(trimmedRight(k.text("NAMEPL")));
        return r;
    };
    // The cases add to the same directory, so each one compares only the rows past those that were
    // there before its save.
    for (const auto& c : cases) {
        const std::vector<std::string> before = names();
        w.dm.DSDok.append();
        const SelfDocSaveOutcome out = save(d, c.parties);
        ASSERT_EQ(out.result, SelfDocSaveResult::Saved);
        EXPECT_EQ(out.partnersAdded, static_cast<int>(c.added.size()));
        const std::vector<std::string> after = names();
        ASSERT_EQ(after.size(), before.size() + c.added.size());
        EXPECT_EQ(
            std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()),
            c.added);
    }
    // The last row is the last case's payer; prior() steps back to its payee.
    k.last();
    k.prior();  // the payee of the last case, added before its payer
    EXPECT_EQ(k.text("INNPL"), "7736050003");
    EXPECT_EQ(k.text("MFOPL"), kSelfBookPayeeBic);
    EXPECT_EQ(k.text("NSCHPL"), d.payee.account);
    // The directory row leaves KPPPL empty even though the payee's KPP was typed.
    EXPECT_EQ(k.text("KPPPL"), "");
}

TEST_F(SelfDocRow, APartnerFailingTheDirectoryChecksIsNotAddedButTheDocumentIsKept) {
    SelfDocTyped d = fullSelfDoc();
    // The payee fails on its INN and the payer on its account key. Each gives its own message with
    // a reason, and the document is still written.
    d.payee.inn = "7736050004";  // a wrong check digit
    std::string wrongKey = d.payer.account;
    wrongKey[8] = wrongKey[8] == '9' ? '0' : static_cast<char>(wrongKey[8] + 1);
    d.payer.account = wrongKey;
    w.dm.DSDok.append();
    const SelfDocSaveOutcome out = save(d, {false, false});
    EXPECT_EQ(out.result, SelfDocSaveResult::Saved);
    EXPECT_EQ(out.partnersAdded, 0);
    EXPECT_EQ(w.dm.DSDok.recordCount(), 1);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 0);
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    for (const PromptMessage& m : w.prompt.messages()) {
        EXPECT_EQ(m.caption, "Ошибка записи в SprKlid.Dbf");
        EXPECT_EQ(m.text.rfind("Не могу занести нового партнера в справочник", 0), 0u) << m.text;
        EXPECT_GT(m.text.size(), std::string("Не могу занести нового партнера в справочник").size())
            << "the reason is said";
    }
}

// The widest amount the column holds is saved whole; one past it is refused at the save with a
// message, nothing written and the row left in its edit for the editor to go on.
TEST_F(SelfDocRow, AnAmountPastTheColumnIsRefusedWithAMessage) {
    SelfDocTyped d = fullSelfDoc();
    w.dm.DSDok.append();
    // Both amounts are tried on the same appended row; each refusal leaves it in its insert and
    // shows one message, which makes two messages.
    for (const char* past : {"1000000000000.00", "9999999999999.99"}) {
        d.amount = past;
        const SelfDocSaveOutcome out = save(d, {true, true});
        EXPECT_EQ(out.result, SelfDocSaveResult::Refused) << past;
        EXPECT_EQ(out.focus, SelfDocField::Amount) << past;
        EXPECT_TRUE(w.dm.DSDok.isEditing());
        EXPECT_EQ(w.dm.DSDok.recordCount(), 0);
    }
    ASSERT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Сумма не может быть больше 999 999 999 999.99 !");
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ввод суммы документа");
    // The largest amount the column holds, 99,999,999,999,999 kopecks, is written whole.
    d.amount = "999999999999.99";
    EXPECT_EQ(save(d, {true, true}).result, SelfDocSaveResult::Saved);
    w.dm.DSDok.first();
    EXPECT_EQ(w.dm.DSDok.value("SUMDOK").asMoney(), Money::fromKopecks(99'999'999'999'999));
}

TEST_F(SelfDocRow, APartnerTableErrorKeepsTheDocumentAndSaysSo) {
    // The wrapper fails only the next post, before anything is written. With the flags {true,
    // false} only the payee is added, so exactly one failure and one message arise, and the
    // message carries no reason.
    core::testing::FailingPostDataset klid(w.dm.dSprKlid);
    klid.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    w.dm.DSDok.append();
    const SelfDocSaveOutcome out =
        SaveSelfDoc({w.dm.DSDok, klid}, fullSelfDoc(), {true, false}, w.prompt);
    EXPECT_EQ(out.result, SelfDocSaveResult::Saved);
    EXPECT_EQ(w.dm.DSDok.recordCount(), 1);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 0);
    // The failed partner row is not left pending in its edit.
    EXPECT_FALSE(w.dm.dSprKlid.isEditing());
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ошибка записи в SprKlid.Dbf");
    EXPECT_EQ(w.prompt.messages()[0].text, "Не могу занести нового партнера в справочник");
}

// A write error is said with its reason and leaves the row in its edit: saving again, once the
// table takes it, writes the document once.
TEST_F(SelfDocRow, AWriteErrorIsShownAndTheRowStaysInItsEdit) {
    // The document table's own post fails once: the result is WriteFailed, the row stays in its
    // insert, and no partner is added even though both parties are unknown.
    core::testing::FailingPostDataset self(w.dm.DSDok);
    self.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    self.append();
    const SelfDocSaveOutcome out =
        SaveSelfDoc({self, w.dm.dSprKlid}, fullSelfDoc(), {false, false}, w.prompt);
    EXPECT_EQ(out.result, SelfDocSaveResult::WriteFailed);
    EXPECT_TRUE(w.dm.DSDok.isEditing());
    EXPECT_EQ(w.dm.DSDok.recordCount(), 0);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 0) << "no partner for a document not written";
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text,
              "Ошибка при записи данных SelfDok.dbf\nЗапись не удалась");
    // The wrapper no longer fails, so the same row is written once. The parties are marked known
    // here, so this save adds no partners.
    EXPECT_EQ(SaveSelfDoc({self, w.dm.dSprKlid}, fullSelfDoc(), {true, true}, w.prompt).result,
              SelfDocSaveResult::Saved);
    EXPECT_EQ(w.dm.DSDok.recordCount(), 1);
}

}  // namespace
}  // namespace lv::rubdocs
