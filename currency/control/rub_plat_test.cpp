/*
 * Exercises the ruble payment order functions of rub_plat.h against a small world that
 * RubPlatWorld builds for each test: an EDKV15 packet in insert state, one row of the
 * organisation's settings, a bank directory with an ordinary, a revoked and a warned bank, and a
 * partner directory holding one partner. A ScriptedPrompt takes every message with its caption and
 * every beep, and the tests read these back through lastMessage, messages() and beeps(). The tests
 * run from the keys and the focus chain, through the three amounts and the payee boxes, to the
 * save's ordered checks and the adding of an unknown payee after the order is stored.
 */
#include "currency/control/rub_plat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/documents/dataset_test_util.h"
#include "core/documents/document_amount.h"
#include "core/storage/templates.h"
#include "core/text/text_helpers.h"
#include "currency/testing/cur_test_util.h"
#include "rubdocs/directories/account_key.h"

namespace lv::currency {
namespace {

using testing::curOneRow;
using testing::curPacketTemplate;

// kRpBic gets an empty REAL in the constructor, so a save through it meets no bank-state message;
// the next two get the states named in their comments.
constexpr const char* kRpBic = "044525225";
constexpr const char* kRpRevokedBic = "044525001";  // ОТЗВ
constexpr const char* kRpWarnedBic = "044525002";   // ИНФО
constexpr const char* kRpClientAccount = "40702840100000000001";
constexpr const char* kRpInn = "7707083893";

// The account with its control key for the BIK put in.
std::string rpKeyed(const std::string& bic, std::string account) {
    // Index 8 is where the key goes; zeroing it first hands CalcAccountKey the same account
    // whatever digit the caller left there, so the result depends on the BIK and the other
    // nineteen characters only.
    account[8] = '0';
    account[8] = rubdocs::CalcAccountKey(bic, account);
    return account;
}

// The bank's name as the directory's two fixed-width parts give it.
std::string rpBankName(std::string_view first) {
    // The form a lookup leaves in BankPol: BANKPL padded to 35 characters, then BANKPL1, which
    // addBank always sets to "филиал"; for "ПАО Банк" (8 characters) that is 27 blanks before
    // "филиал".
    return core::PadRight(first, 35) + "филиал";
}

// Keyed for kRpBic, so a search by account and BIK finds the constructor's partner and its control
// key passes.
const std::string kRpPartnerAccount = rpKeyed(kRpBic, "40702810000000000077");

struct RubPlatWorld {
    // Each test gets fresh registers; the save test's lambdas take this world by reference, so
    // their breaks act on the fixture's own packet.
    data::Register packet{{}, "dEDKV15"};
    data::Register sprMain{{}, "DSprMain"};
    data::Register bank{{}, "DBank"};
    data::Register sprKlid{{}, "dSprKlid"};
    ScriptedPrompt prompt;
    RubPlatState state;

    RubPlatWorld() {
        // The purpose widened: the memo takes 210 characters, the save must still refuse more
        // when a packet brings them.
        std::string packetTemplate(*core::findTemplate("EDKV15"));
        const std::string notes = R"(attrname="Notes" fieldtype="string" WIDTH="210")";
        // std::string::replace throws std::out_of_range when find yields npos, so a template whose
        // Notes attribute reads otherwise stops the fixture at once instead of quietly keeping
        // width 210.
        packetTemplate.replace(packetTemplate.find(notes), notes.size(),
                               R"(attrname="Notes" fieldtype="string" WIDTH="254")");
        packet.loadFromBytes(packetTemplate);
        // append leaves the packet in insert state, which RecalcAmounts and the amount exits
        // require; no test posts it except the recalculation test at its end.
        packet.append();
        // A save compares AccountPl with this NSCHPL; any other payer account fails with the
        // payer-account message on DBEdit3.
        curOneRow(sprMain, {{"NSCHPL", kRpClientAccount}, {"KPP", "770101001"}});
        bank.loadFromBytes(curPacketTemplate(
            {"MFOPL", "BANKPL", "BANKPL1", "GORPL", "REGIONPL", "KSRPL", "REAL"}));
        addBank(kRpBic, "ПАО Банк", "");
        addBank(kRpRevokedBic, "Банк Отозванный", "ОТЗВ");
        addBank(kRpWarnedBic, "Банк Уходящий", "ИНФО");
        sprKlid.loadFromBytes(curPacketTemplate({"NAMEPL", "INNPL", "KPPPL", "NSCHPL", "MFOPL"}));
        // The only partner at the start; the failing-directory test counts on a record count of 1.
        addPartner("ООО Партнер", kRpInn, kRpPartnerAccount, kRpBic);
    }

    // All banks share the branch, city, region and correspondent account, so tests tell them apart
    // only by BIK, BANKPL and REAL.
    void addBank(const char* bic, const char* name, const char* real) {
        bank.append();
        bank.setText("MFOPL", bic);
        bank.setText("BANKPL", name);
        bank.setText("BANKPL1", "филиал");
        bank.setText("GORPL", "Москва");
        bank.setText("REGIONPL", "МО");
        bank.setText("KSRPL", "30101810400000000225");
        bank.setText("REAL", real);
        bank.post();
    }
    void addPartner(const char* name, const char* inn, const std::string& account,
                    const char* bic) {
        sprKlid.append();
        sprKlid.setText("NAMEPL", name);
        sprKlid.setText("INNPL", inn);
        // Every partner gets this KPP, which the picker test expects to find in KppPol.
        sprKlid.setText("KPPPL", "770201001");
        sprKlid.setText("NSCHPL", account);
        sprKlid.setText("MFOPL", bic);
        sprKlid.post();
    }

    // An order every check passes, paid to a payee the directory does not know.
    void fillValid(const std::string& bic = kRpBic) {
        packet.setText("AccountPl", kRpClientAccount);
        // The three amounts agree, 12.50 × 80.0000 = 1000.00, so the save's amount checks pass and
        // RecalcAmounts would change none of them.
        packet.setMoney("PaymentRub", Money::fromKopecks(100000));
        packet.setValue("Kurs", data::Value::decimal(800000, 4));
        packet.setMoney("PaymentValDt", Money::fromKopecks(1250));
        packet.setText("BicPol", bic);
        // Keyed for the BIK passed in, so the control key passes for every bank the bank-state
        // test tries; this account is in no partner entry, so a save reports it as newPartner.
        packet.setText("AccountPol", rpKeyed(bic, "40702810500000000123"));
        packet.setText("InnPol", "7702070139");
        packet.setText("KppPol", "770201002");
        packet.setText("NamePol", "АО Новый");
        // The "№" and the trailing blanks are there for the save to normalise.
        packet.setText("Notes", "Оплата по счету № 5   ");
    }
    void payKnownPartner() {
        // Account, name and INN all equal the constructor's partner, so with BicPol at kRpBic the
        // strictest search level matches.
        packet.setText("AccountPol", kRpPartnerAccount);
        packet.setText("NamePol", "ООО Партнер");
        packet.setText("InnPol", kRpInn);
    }
    RubPlatSaveOutcome save(std::string_view number = "42") {
        return SaveRubPlat(packet, number, {sprMain, bank, sprKlid}, state, prompt);
    }
    std::string lastMessage() const {
        // An empty text when nothing was shown, so cases that expect no message compare with "".
        return prompt.messages().empty() ? std::string() : prompt.messages().back().text;
    }
};

struct RubPlatFixture : ::testing::Test, RubPlatWorld {
    // Every fixture test ends by requiring that the prompt reports no problems.
    void TearDown() override { EXPECT_EQ(prompt.problems(), ""); }
};

// ---------------------------------------------------------------- keys

TEST(RubPlatKeys, AllowDecimalKeyKeepsTheDecimalsWithinTheBox) {
    struct Case {
        const char* text;
        int caret;
        int maxDecimals;
        char key;
        bool allowed;
    };
    const Case cases[] = {
        {"12.3", 4, 2, '5', true},      // the second decimal
        {"12.34", 5, 2, '5', false},    // a third decimal
        {"12.34", 3, 2, '5', false},    // a third decimal typed in the middle of the decimals
        {"12.34", 1, 2, '5', true},     // the whole part grows freely
        {"12.34", 0, 2, '5', true},     // ... also at its start
        {"12", 2, 2, '.', true},        // the first separator at the end
        {"1234", 2, 2, ',', true},      // ... leaving two decimals
        {"1234", 1, 2, '.', false},     // ... leaving three
        {"12.5", 4, 2, '.', false},     // a second separator
        {"12,5", 1, 2, '.', false},     // a second one of the other kind
        {"80.123", 6, 4, '4', true},    // the rate takes four decimals
        {"80.1234", 7, 4, '5', false},  // ... and no fifth
        {" 12.34 ", 5, 2, '5', false},  // blanks around are not digits
        {"12.34", 5, 2, 'x', true},     // other keys are not judged here
    };
    // Traced: "12.34" with caret 3 and '5' would become "12.354", three decimals; "1234" with
    // caret 1 and '.' would become "1.234"; " 12.34 " is judged trimmed, where caret 5 lies after
    // the second decimal.
    for (const Case& c : cases)
        EXPECT_EQ(AllowDecimalKey(c.text, c.caret, c.maxDecimals, c.key), c.allowed)
            << '"' << c.text << "\" caret " << c.caret << " key " << c.key;
}

TEST(RubPlatKeys, AmountBoxesDropSignsAndLettersAndTextBoxesTheirOwnSets) {
    using B = RubPlatAmountBox;
    EXPECT_FALSE(AcceptRubPlatAmountKey(B::Ruble, "10", 2, '-'));
    EXPECT_FALSE(AcceptRubPlatAmountKey(B::Rate, "10", 0, '+'));
    EXPECT_FALSE(AcceptRubPlatAmountKey(B::CurrencyDebit, "10", 2, 'e'));
    EXPECT_TRUE(AcceptRubPlatAmountKey(B::CurrencyDebit, "10.25", 5, '\b'));
    EXPECT_TRUE(AcceptRubPlatAmountKey(B::Rate, "80.12", 5, '3'));
    // The debit box holds two decimals, so the "3" the rate box took above makes a third one here.
    EXPECT_FALSE(AcceptRubPlatAmountKey(B::CurrencyDebit, "80.12", 5, '3'));
    // A ',' counts as a separator just as '.', so after "80.1" it is a second one.
    EXPECT_FALSE(AcceptRubPlatAmountKey(B::CurrencyDebit, "80.1", 4, ','));

    using T = RubPlatTextBox;
    // A comma in the payee account comes back as '.', the separator the account shorthand expands.
    EXPECT_EQ(FilterRubPlatKey(T::PayeeAccount, ','), '.');
    EXPECT_EQ(FilterRubPlatKey(T::PayeeAccount, '.'), '.');
    EXPECT_EQ(FilterRubPlatKey(T::PayeeAccount, '7'), '7');
    EXPECT_EQ(FilterRubPlatKey(T::PayeeAccount, 'a'), std::nullopt);
    EXPECT_EQ(FilterRubPlatKey(T::Inn, '.'), std::nullopt);
    EXPECT_EQ(FilterRubPlatKey(T::Kpp, ' '), std::nullopt);
    EXPECT_EQ(FilterRubPlatKey(T::Kpp, '0'), '0');
}

TEST(RubPlatKeys, EnterWalksTheFocusChain) {
    std::vector<std::string> walked{"edNumber"};
    // The bound of 20 stops the walk should the chain loop; it ends at the first control outside
    // the chain, for which RubPlatNextFocus gives "".
    while (walked.size() < 20) {
        const std::string next = RubPlatNextFocus(walked.back(), true, false);
        if (next.empty()) break;
        walked.push_back(next);
    }
    const std::vector<std::string> chain{
        "edNumber",  "meData", "cbVidPl", "dbeSumma", "DBEdit7", "dbeSchetPol", "dbeInnPol",
        "dbeKppPol", "edPol",  "Ochered", "edNazn",   "edKurs",  "edValDebet",  "btSave"};
    EXPECT_EQ(walked, chain);
    EXPECT_EQ(RubPlatNextFocus("edValDebet", false, false), "btCancel");
    // The KPP boxes are not reached from the main chain, so their own links are checked one by
    // one.
    EXPECT_EQ(RubPlatNextFocus("KPPCBox", true, true), "KPPDBEdit");
    EXPECT_EQ(RubPlatNextFocus("KPPCBox", true, false), "dbeSumma");
    EXPECT_EQ(RubPlatNextFocus("KPPDBEdit", true, true), "dbeSumma");
}

// ---------------------------------------------------------------- amounts

TEST_F(RubPlatFixture, RecalcAmountsFillsTheMissingOneBothWaysInExactFixedPoint) {
    struct Case {
        std::int64_t rub;    // kopecks
        std::int64_t rate;   // 0.0001
        std::int64_t debit;  // cents
        std::int64_t wantRub, wantRate, wantDebit;
    };
    const Case cases[] = {
        {100000, 0, 1250, 100000, 800000, 1250},    // 1000 / 12.5 = 80.0000
        {0, 800000, 1250, 100000, 800000, 1250},    // 12.5 × 80 = 1000.00
        {100000, 800000, 0, 100000, 800000, 1250},  // 1000 / 80 = 12.50
        {10000, 0, 300, 10000, 333333, 300},        // 100 / 3 = 33.3333
        {20000, 0, 300, 20000, 666667, 300},        // 200 / 3 = 66.6667
        {1, 20000, 0, 1, 20000, 1},                 // 0.01 / 2 = 0.005: half away from zero
        {0, 5, 100, 0, 5, 100},                     // 1 × 0.0005 = 0.0005 rounds to 0.00
        {0, 99999999, 100000000000, 999999990000000, 99999999, 100000000000},  // past 64 bits
        {100000, 800000, 1300, 100000, 800000, 1300},  // all three given: left alone
        {0, 0, 1250, 0, 0, 1250},                      // one alone fills nothing
    };
    // PaymentValCt is never set by the test, so its expected value can only come from
    // RecalcAmounts copying PaymentValDt. In the widest case the product of units, 100000000000 ×
    // 99999999, is about 10^19, past the 9.22 × 10^18 an int64 holds, while the result
    // 999,999,990,000,000 kopecks fits.
    for (const Case& c : cases) {
        packet.setMoney("PaymentRub", Money::fromKopecks(c.rub));
        packet.setValue("Kurs", data::Value::decimal(c.rate, 4));
        packet.setMoney("PaymentValDt", Money::fromKopecks(c.debit));
        RecalcAmounts(packet);
        EXPECT_EQ(packet.value("PaymentRub").asDecimal(2).units, c.wantRub) << c.rub;
        EXPECT_EQ(packet.value("Kurs").asDecimal(4).units, c.wantRate) << c.rub;
        EXPECT_EQ(packet.value("PaymentValDt").asDecimal(2).units, c.wantDebit) << c.rub;
        EXPECT_EQ(packet.value("PaymentValCt").asDecimal(2).units, c.wantDebit) << c.rub;
    }

    // Outside insert and edit nothing changes.
    packet.setNull("PaymentRub");
    // After post the packet is neither inserted nor edited; PaymentRub staying null shows
    // RecalcAmounts wrote nothing.
    packet.post();
    RecalcAmounts(packet);
    EXPECT_TRUE(packet.isNull("PaymentRub"));
}

TEST_F(RubPlatFixture, AmountTextsThatAreNoNumberGiveAMessageAndKeepTheFocus) {
    struct Case {
        const char* text;
        bool accepted;
        const char* message;  // the last message shown; "" none
    };
    const Case ruble[] = {
        {"abc", false, kRubPlatBadAmount},
        {"12.345", false, kRubPlatBadAmount},
        {"1.2.3", false, kRubPlatBadAmount},
        {"-5", false, "Сумма не может быть отрицательной !"},
        {"  ", true, ""},
        // The widest amount the column holds, and past it (also past any amount).
        {"999999999999.99", true, nullptr},
        {"1000000000000", false, core::kAmountTooLargeText},
        {"9999999999999.99", false, core::kAmountTooLargeText},
        {"99999999999999999999", false, core::kAmountTooLargeText},
    };
    for (const Case& c : ruble) {
        // A fresh prompt for each case, so lastMessage belongs to this text alone.
        prompt = ScriptedPrompt();
        EXPECT_EQ(RubPlatRubleAmountExit(packet, c.text, prompt), c.accepted) << c.text;
        // nullptr marks a good amount whose message, the amount in words, is not checked here.
        if (c.message != nullptr) {
            EXPECT_EQ(lastMessage(), c.message) << c.text;
        }
        // The currency debit is an amount too; the rate is not.
        if (!c.accepted && c.message != nullptr &&
            std::string_view(c.message) == core::kAmountTooLargeText) {
            prompt = ScriptedPrompt();
            EXPECT_FALSE(
                RubPlatAmountExit(packet, RubPlatAmountBox::CurrencyDebit, c.text, prompt));
            EXPECT_EQ(lastMessage(), c.message) << c.text;
        }
    }
    // An emptied ruble box holds no amount.
    ASSERT_TRUE(RubPlatRubleAmountExit(packet, "", prompt));
    // An empty text passes and stores Money(), the zero amount.
    EXPECT_EQ(packet.money("PaymentRub"), Money());
    prompt = ScriptedPrompt();
    EXPECT_FALSE(RubPlatAmountExit(packet, RubPlatAmountBox::Rate, "8o", prompt));
    EXPECT_EQ(lastMessage(), kRubPlatBadAmount);
    // "1,2," holds a second separator, refused like "1.2.3".
    EXPECT_FALSE(RubPlatAmountExit(packet, RubPlatAmountBox::CurrencyDebit, "1,2,", prompt));

    // A good amount is shown in words, stored and the others follow.
    prompt = ScriptedPrompt();
    ASSERT_TRUE(RubPlatAmountExit(packet, RubPlatAmountBox::Rate, "80,5", prompt));
    ASSERT_TRUE(RubPlatAmountExit(packet, RubPlatAmountBox::CurrencyDebit, "10", prompt));
    // " 0 " is stored as 0 and the recalculation then fills it: 10.00 × 80.5000 = 805.00, that is
    // 80500 kopecks; PaymentValCt takes the debit's 1000.
    ASSERT_TRUE(RubPlatRubleAmountExit(packet, " 0 ", prompt));
    EXPECT_EQ(packet.money("PaymentRub"), Money::fromKopecks(80500));
    EXPECT_EQ(packet.money("PaymentValCt"), Money::fromKopecks(1000));
    // The last message is the ruble exit's amount in words, shown under the amount caption.
    EXPECT_EQ(prompt.messages().back().caption, kRubPlatAmountCaption);
    EXPECT_TRUE(lastMessage().starts_with("Сумма прописью: ")) << lastMessage();
}

// ---------------------------------------------------------------- payee

TEST_F(RubPlatFixture, PayeeAccountShorthandAndTheThreeLevelPartnerSearch) {
    // The dot stands for as many zeros as make 20 characters.
    RubPlatAccountExit r = RubPlatPayeeAccountExit(packet, "4070 2810.9", sprKlid, bank, state);
    // The blank is dropped and the dot becomes 11 zeros: 8 + 11 + 1 = 20 characters.
    EXPECT_EQ(packet.text("AccountPol"), "40702810" + std::string(11, '0') + "9");
    EXPECT_FALSE(r.wrongLength);
    r = RubPlatPayeeAccountExit(packet, "12345.6", sprKlid, bank, state);
    // Here the dot stands for 14 zeros: 5 + 14 + 1 = 20.
    EXPECT_EQ(packet.text("AccountPol"), "12345" + std::string(14, '0') + "6");
    r = RubPlatPayeeAccountExit(packet, "1234 5678", sprKlid, bank, state);
    // With no dot there is nothing to expand: 8 characters, stored without the blank and flagged
    // as a wrong length.
    EXPECT_TRUE(r.wrongLength);
    EXPECT_EQ(packet.text("AccountPol"), "12345678");

    struct Case {
        const char* bic;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {kRpBic, "ООО Партнер", true},         // account, BIK, name and INN
        {kRpBic, "Другое имя", true},          // account and BIK
        {"", "Другое имя", true},              // the account alone, no BIK typed
        {kRpWarnedBic, "ООО Партнер", false},  // another bank: not this partner
    };
    for (const Case& c : cases) {
        // A fresh state leaves accountOnEnter empty, so each account counts as typed anew and a
        // found partner fills the payee.
        state = RubPlatState();
        packet.setText("BicPol", c.bic);
        packet.setText("NamePol", c.name);
        packet.setText("InnPol", kRpInn);
        r = RubPlatPayeeAccountExit(packet, kRpPartnerAccount, sprKlid, bank, state);
        EXPECT_EQ(r.found, c.found) << c.bic << ' ' << c.name;
        EXPECT_EQ(state.payee.fromDirectory, c.found);
        EXPECT_EQ(r.focusToSequence, c.found);
        if (c.found) {
            EXPECT_FALSE(r.wrongKey);
            EXPECT_EQ(packet.text("NamePol"), "ООО Партнер");
            // Even when no BIK was typed, the partner's BIK and its bank come in.
            EXPECT_EQ(packet.text("BicPol"), kRpBic);
            EXPECT_EQ(packet.text("BankPol"), rpBankName("ПАО Банк"));
            EXPECT_EQ(packet.text("CorrAccountPol"), "30101810400000000225");
        }
    }

    // A wrong control key, and twenty zeros that are never judged.
    packet.setText("BicPol", kRpBic);
    std::string wrong = kRpPartnerAccount;
    // Shifting the digit at index 8 by one, 9 wrapping to 0, breaks the key kRpPartnerAccount was
    // built with.
    wrong[8] = wrong[8] == '9' ? '0' : static_cast<char>(wrong[8] + 1);
    EXPECT_TRUE(RubPlatPayeeAccountExit(packet, wrong, sprKlid, bank, state).wrongKey);
    EXPECT_FALSE(
        RubPlatPayeeAccountExit(packet, std::string(20, '0'), sprKlid, bank, state).wrongKey);
}

TEST_F(RubPlatFixture, ChangeOfBankForgetsOnlyAPayeeFromTheDirectory) {
    // The order opened: the payee shown counts as the directory's, so the first change of the
    // BIK to another bank the directory knows empties it and shows the new bank.
    payKnownPartner();
    packet.setText("BicPol", kRpBic);
    // opened takes the payee shown as one from the directory, together with the BIK it stands on.
    state.opened(packet);
    packet.setText("BicPol", kRpWarnedBic);
    // The warned bank is in the directory, so leaving the BIK succeeds; its REAL state plays no
    // part in this exit.
    EXPECT_TRUE(RubPlatPayeeBicExit(packet, bank, state));
    EXPECT_EQ(packet.text("NamePol"), "");
    EXPECT_EQ(packet.text("InnPol"), "");
    EXPECT_EQ(packet.text("AccountPol"), "");
    EXPECT_EQ(packet.text("BankPol"), rpBankName("Банк Уходящий"));

    // A payee typed by hand (its account found no partner): neither a box or picker in between
    // nor a change of the BIK wipes it.
    fillValid();
    // Cleared so the exit counts the account as typed anew; it finds no partner, so the payee
    // counts as typed by hand.
    state.accountOnEnter.clear();
    EXPECT_FALSE(
        RubPlatPayeeAccountExit(packet, packet.text("AccountPol"), sprKlid, bank, state).found);
    state.activated();
    // Records the BIK the edit was entered with, as entering the BIK box does.
    state.payee.bicEntered(kRpBic);
    packet.setText("BicPol", kRpWarnedBic);
    // For a hand-typed payee the change of BIK fills the new bank but leaves name and INN alone.
    EXPECT_TRUE(RubPlatPayeeBicExit(packet, bank, state));
    EXPECT_EQ(packet.text("NamePol"), "АО Новый");
    EXPECT_EQ(packet.text("InnPol"), "7702070139");

    // An unknown BIK only beeps (the window's part).
    packet.setText("BicPol", "999999999");
    // 999999999 is not in the bank directory, so the exit fails and the window's beep follows.
    EXPECT_FALSE(RubPlatPayeeBicExit(packet, bank, state));

    // Coming back to the account refills nothing typed since it was left.
    packet.setText("BicPol", kRpBic);
    state.accountOnEnter.clear();
    // This exit finds the partner and fills the payee from the directory.
    RubPlatPayeeAccountExit(packet, kRpPartnerAccount, sprKlid, bank, state);
    packet.setText("NamePol", "ООО Партнер (Москва)");
    state.activated();
    const RubPlatAccountExit again =
        RubPlatPayeeAccountExit(packet, kRpPartnerAccount, sprKlid, bank, state);
    EXPECT_TRUE(again.found);
    EXPECT_EQ(packet.text("NamePol"), "ООО Партнер (Москва)");
}

TEST_F(RubPlatFixture, PickedPartnerFillsThePayeeOrSaysItsBankIsMissing) {
    // first() stands sprKlid on the constructor's partner, as the picker would leave it.
    sprKlid.first();
    EXPECT_TRUE(RubPlatPartnerPicked(packet, sprKlid, bank, state, prompt));
    EXPECT_EQ(packet.text("AccountPol"), kRpPartnerAccount);
    EXPECT_EQ(packet.text("KppPol"), "770201001");
    EXPECT_EQ(packet.text("GorPol"), "Москва");
    // A picked partner counts as one from the directory, so a later change of its BIK would empty
    // it.
    EXPECT_TRUE(state.payee.fromDirectory);

    // This partner's BIK was never added to the bank directory, so picking it cannot fill a bank.
    addPartner("ИП Без банка", "500100732259", kRpPartnerAccount, "000000001");
    sprKlid.last();
    EXPECT_FALSE(RubPlatPartnerPicked(packet, sprKlid, bank, state, prompt));
    EXPECT_EQ(lastMessage(), "Не найдены реквизиты банка! Проверьте справочник партнеров.");
}

// ---------------------------------------------------------------- save

TEST_F(RubPlatFixture, SaveChecksRunInOrderAndTheFirstFailureNamesItsControl) {
    fillValid();
    // Each row breaks one more thing, from the last check to the first: the save must always
    // name the check broken last, the earliest in its order.
    struct Case {
        const char* what;
        std::function<void(RubPlatWorld&)> breakIt;
        std::string number;
        const char* focus;
        const char* message;  // "" none
        bool beep;
    };
    // 211 characters, one past kRubPlatPurposeMax; the row adds trailing blanks because the limit
    // is judged after they are cut.
    std::string longPurpose(211, 'x');
    const Case cases[] = {
        {"currency debit", [](RubPlatWorld& w) { w.packet.setMoney("PaymentValDt", Money()); },
         "42", "edValDebet", "", true},
        {"rate", [](RubPlatWorld& w) { w.packet.setNull("Kurs"); }, "42", "edKurs", "", true},
        {"purpose too long",
         [&](RubPlatWorld& w) { w.packet.setText("Notes", longPurpose + "   "); }, "42", "edNazn",
         "Недопустимая длина назначения платежа!", true},
        {"purpose empty", [](RubPlatWorld& w) { w.packet.setText("Notes", "   "); }, "42", "edNazn",
         "", true},
        {"chapter 1",
         [](RubPlatWorld& w) {
             // Keyed for kRpBic so that its control key passes and only the chapter check can
             // refuse it.
             w.packet.setText("AccountPol", rpKeyed(kRpBic, "80702810500000000123"));
         },
         "42", "dbeSchetPol", "Счет получателя должен соответствовать главе 1 Плана счетов!", true},
        {"payee name", [](RubPlatWorld& w) { w.packet.setText("NamePol", " "); }, "42", "edPol", "",
         true},
        {"INN control digit", [](RubPlatWorld& w) { w.packet.setText("InnPol", "7707083894"); },
         "42", "dbeInnPol", "Неверное значение ИНН ЮЛ", true},
        {"INN length", [](RubPlatWorld& w) { w.packet.setText("InnPol", "77070838931"); }, "42",
         "dbeInnPol", "ИНН может быть 10 или 12 символов !", false},
        {"INN empty", [](RubPlatWorld& w) { w.packet.setText("InnPol", ""); }, "42", "dbeInnPol",
         "", true},
        {"control key",
         [](RubPlatWorld& w) { w.packet.setText("AccountPol", "40702810500000000123"); }, "42",
         "dbeSchetPol", "", true},
        {"bank state", [](RubPlatWorld& w) { w.packet.setText("BicPol", kRpRevokedBic); }, "42",
         "DBEdit7", "По данным Банка России у выбранного банка отозвана лицензия!", true},
        {"account length",
         [](RubPlatWorld& w) { w.packet.setText("AccountPol", "4070281050000000012"); }, "42",
         "dbeSchetPol", "", true},
        {"account empty", [](RubPlatWorld& w) { w.packet.setText("AccountPol", " "); }, "42",
         "dbeSchetPol", "", true},
        {"payer account",
         [](RubPlatWorld& w) { w.packet.setText("AccountPl", "40702810100000000002"); }, "42",
         "DBEdit3", "Недопустимый счет плательщика! Проверьте настройку реквизитов организации.",
         true},
        {"BIK unknown", [](RubPlatWorld& w) { w.packet.setText("BicPol", "999999999"); }, "42",
         "DBEdit7", "", true},
        {"BIK empty", [](RubPlatWorld& w) { w.packet.setText("BicPol", ""); }, "42", "DBEdit7", "",
         true},
        // Amounts the rate worked out can be wider than any typed one.
        {"currency debit too wide",
         [](RubPlatWorld& w) {
             w.packet.setMoney("PaymentValDt", Money::fromKopecks(100'000'000'000'000));
         },
         "42", "edValDebet", core::kAmountTooLargeText, true},
        {"ruble amount too wide",
         [](RubPlatWorld& w) {
             w.packet.setMoney("PaymentRub", Money::fromKopecks(100'000'000'000'000));
         },
         "42", "dbeSumma", core::kAmountTooLargeText, true},
        {"ruble amount", [](RubPlatWorld& w) { w.packet.setNull("PaymentRub"); }, "42", "dbeSumma",
         "", true},
        {"number ending in 000", [](RubPlatWorld&) {}, "12000", "edNumber", "", true},
        {"number", [](RubPlatWorld&) {}, " ", "edNumber", "", true},
    };
    // The number is given per row rather than kept; since the number check runs first, those rows
    // still fail on it despite all the earlier breaks.
    for (const Case& c : cases) {
        c.breakIt(*this);
        prompt = ScriptedPrompt();
        const RubPlatSaveOutcome out = save(c.number);
        EXPECT_FALSE(out.saved) << c.what;
        EXPECT_EQ(out.focus, c.focus) << c.what;
        EXPECT_EQ(lastMessage(), c.message) << c.what;
        // Each failure beeps once, except the INN of a wrong length.
        EXPECT_EQ(prompt.beeps(), c.beep ? 1 : 0) << c.what;
        EXPECT_EQ(out.paintRed, std::string_view(c.what) == "control key") << c.what;
        EXPECT_FALSE(out.newPartner) << c.what;
        // EDNo stays null: a failed save writes nothing into the packet.
        EXPECT_TRUE(packet.isNull("EDNo")) << c.what << ": nothing written";
    }
}

TEST_F(RubPlatFixture, ASavedOrderIsWrittenWithItsNumberAndANormalisedPurpose) {
    fillValid();
    // 206 characters plus " № 5" make 210, with three blanks 213; it passes only because the
    // length is judged after the blanks are cut.
    packet.setText("Notes", std::string(206, 'x') + " № 5   ");  // 210 once cut
    // The blanks around " 42 " do not stop it from giving EDNo 42.
    const RubPlatSaveOutcome out = save(" 42 ");
    ASSERT_TRUE(out.saved) << out.focus << ' ' << lastMessage();
    EXPECT_EQ(packet.integer("EDNo"), 42);
    EXPECT_EQ(packet.text("VidOp"), "01");
    EXPECT_EQ(packet.text("Notes"), std::string(206, 'x') + " N 5");
    EXPECT_TRUE(prompt.messages().empty());
    EXPECT_EQ(prompt.beeps(), 0);

    // An account of twenty zeros skips the control key.
    packet.setText("AccountPol", std::string(20, '0'));
    EXPECT_TRUE(save().saved);
}

TEST_F(RubPlatFixture, TheBankStateStopsOrWarnsForPartnersAndNewPayeesAlike) {
    struct Case {
        const char* bic;
        bool partner;
        bool saved;
        const char* caption;
    };
    const Case cases[] = {
        {kRpRevokedBic, true, false, "Ошибка"},
        {kRpRevokedBic, false, false, "Ошибка"},
        {kRpWarnedBic, true, true, "Внимание"},
        {kRpWarnedBic, false, true, "Внимание"},
        {kRpBic, false, true, ""},
    };
    for (const Case& c : cases) {
        fillValid(c.bic);
        if (c.partner) {
            // One partner is added in each partner row, so the directory grows over the loop;
            // their accounts end in 555 and fillValid's in 123, so the new-payee rows never match
            // one of them.
            const std::string account = rpKeyed(c.bic, "40702810900000000555");
            addPartner("ООО Партнер", kRpInn, account, c.bic);
            payKnownPartner();
            packet.setText("AccountPol", account);
        }
        prompt = ScriptedPrompt();
        const RubPlatSaveOutcome out = save();
        EXPECT_EQ(out.saved, c.saved) << c.bic << ' ' << c.partner;
        // The state is not reset between rows; fromDirectory comes from the save's own search of
        // the partner directory.
        EXPECT_EQ(state.payee.fromDirectory, c.partner) << c.bic;
        const std::string caption =
            prompt.messages().empty() ? std::string() : prompt.messages().back().caption;
        // The revoked bank stops the save under "Ошибка", the warned bank saves after a message
        // under "Внимание", and the ordinary bank shows nothing.
        EXPECT_EQ(caption, c.caption) << c.bic << ' ' << c.partner;
        if (!c.saved) {
            EXPECT_EQ(out.focus, "DBEdit7");
        }
    }
}

TEST_F(RubPlatFixture, AnUnknownPayeeIsAddedOnceAndOnlyAfterTheOrderIsStored) {
    fillValid();
    // Counts the constructor's partner, so the addition below must make it before + 1.
    const int before = sprKlid.recordCount();
    const RubPlatSaveOutcome first = save();
    ASSERT_TRUE(first.saved);
    ASSERT_TRUE(first.newPartner);
    EXPECT_EQ(sprKlid.recordCount(), before) << "the save itself writes no directory";

    // The addition comes only after the save reported the order as stored.
    AddRubPlatPartner(sprKlid, *first.newPartner, prompt);
    ASSERT_EQ(sprKlid.recordCount(), before + 1);
    sprKlid.last();
    EXPECT_EQ(sprKlid.text("NAMEPL"), "АО Новый");
    EXPECT_EQ(sprKlid.text("INNPL"), "7702070139");
    EXPECT_EQ(sprKlid.text("KPPPL"), "770201002");
    EXPECT_EQ(sprKlid.text("NSCHPL"), packet.text("AccountPol"));
    EXPECT_EQ(sprKlid.text("MFOPL"), kRpBic);

    // The same payee again: found, nothing more to add; and a stale entry adds no twin.
    const RubPlatSaveOutcome second = save();
    ASSERT_TRUE(second.saved);
    EXPECT_FALSE(second.newPartner);
    // The stale entry is checked against the directory again and adds no twin, without any
    // message.
    AddRubPlatPartner(sprKlid, *first.newPartner, prompt);
    EXPECT_EQ(sprKlid.recordCount(), before + 1);
    EXPECT_TRUE(prompt.messages().empty());
}

TEST_F(RubPlatFixture, ADirectoryThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    fillValid();
    const RubPlatSaveOutcome out = save();
    ASSERT_TRUE(out.newPartner);
    // FailingPostDataset wraps sprKlid so that its next post fails before the record is written.
    core::testing::FailingPostDataset failing(sprKlid);
    failing.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    AddRubPlatPartner(failing, *out.newPartner, prompt);
    EXPECT_EQ(lastMessage(), "Не могу занести нового партнера в справочник");
    EXPECT_EQ(prompt.messages().back().caption, "Ошибка записи в SprKlid.Dbf");
    // After the failure sprKlid is left neither editing nor with an extra record: only the
    // constructor's partner remains.
    EXPECT_FALSE(sprKlid.isEditing());
    EXPECT_EQ(sprKlid.recordCount(), 1);
}

}  // namespace
}  // namespace lv::currency
