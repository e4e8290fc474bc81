// The rules of the directories: the partner's checks and name, the partner search, the bank
// states, the budget classification code's form and the code directories' edit checks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/bank_choice.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

// The BIC that every entry of these tests is keyed for; the PartnerEntry cases expect a changed
// BIC to break an account keyed with this one.
constexpr const char* kRulesBic = "044525225";

// An account given its key by the test utility for kRulesBic; the PartnerEntry cases expect it to
// pass the control-digit check with that BIC and not with "04452522X".
std::string keyed(const std::string& account) {
    return testing::withAccountKey(kRulesBic, account);
}

// A party's bank changed in an editor: what came with a partner of the directory is forgotten,
// what was typed by hand is kept. Each step is one event of the editor; `forget` is what leaving
// the BIC field answers.
TEST(DirectoryParty, ChangeOfBankForgetsOnlyWhatCameFromTheDirectory) {
    // Open stands for opening a document, Enter and Leave for entering and leaving the BIC field,
    // Lookup and NotFound for the outcome of the account lookup, and Picked for a partner picked
    // from the directory.
    enum class Op { Open, Enter, Leave, Lookup, NotFound, Picked };
    struct Step {
        Op op;
        // Steps that carry no BIC (Lookup, NotFound) keep the empty default.
        const char* bic = "";
        bool forget = false;  // Leave only
    };
    // Three distinct BICs, so that a case can change the bank twice or change it back.
    constexpr const char* a = "044525225";
    constexpr const char* b = "044525593";
    constexpr const char* c = "040349602";
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each case runs its steps on a fresh party, and only the Leave steps are checked. A Leave
    // step without `true` expects the party to be kept.
    const Case cases[] = {
        {"opened on a document: the first change forgets",
         {{Op::Open, a}, {Op::Enter, a}, {Op::Leave, b, true}}},
        {"left unchanged, blanks around it",
         {{Op::Open, a}, {Op::Enter, a}, {Op::Leave, " 044525225 "}}},
        {"left before ever entered after opening", {{Op::Open, a}, {Op::Leave, a}}},
        {"second change with no lookup between: forgets again",
         {{Op::Open, a},
          {Op::Enter, a},
          {Op::Leave, b, true},
          {Op::Enter, b},
          {Op::Leave, c, true}}},
        {"changed back: forgets again",
         {{Op::Open, a},
          {Op::Enter, a},
          {Op::Leave, b, true},
          {Op::Enter, b},
          {Op::Leave, a, true}}},
        {"typed by hand: kept through every change",
         {{Op::Open, a},
          {Op::NotFound},
          {Op::Enter, a},
          {Op::Leave, b},
          {Op::Enter, b},
          {Op::Leave, a}}},
        {"forgotten, then a new payee typed by hand: its bank change keeps it",
         {{Op::Open, a},
          {Op::Enter, a},
          {Op::Leave, b, true},
          {Op::NotFound},
          {Op::Enter, b},
          {Op::Leave, c}}},
        {"typed by hand, then the account found a partner",
         {{Op::Open, a}, {Op::NotFound}, {Op::Lookup}, {Op::Enter, a}, {Op::Leave, b, true}}},
        {"a partner picked: its BIC is the one to compare with",
         {{Op::Open, a}, {Op::NotFound}, {Op::Picked, b}, {Op::Leave, b}, {Op::Leave, c, true}}},
        {"an empty BIC opened, one typed: a change from nothing forgets",
         {{Op::Open, ""}, {Op::Leave, a, true}}},
    };
    for (const Case& cs : cases) {
        DirectoryParty party;
        // Each case starts with fromDirectory false. Only Lookup and Picked set it true, so in the
        // first case the forgetting at Leave b comes from the Open and Enter steps alone.
        party.fromDirectory = false;
        // Steps are counted from 1 so that a failure names the step that gave the wrong answer.
        int n = 0;
        for (const Step& st : cs.steps) {
            ++n;
            switch (st.op) {
                case Op::Open:
                    party.opened(st.bic);
                    break;
                case Op::Enter:
                    party.bicEntered(st.bic);
                    break;
                case Op::Leave:
                    // The answer is checked against `forget` on every Leave. With `forget` left at
                    // its default of false, the step expects the hand-typed data to be kept.
                    EXPECT_EQ(party.bicLeft(st.bic), st.forget) << cs.what << ", step " << n;
                    break;
                case Op::Lookup:
                case Op::NotFound:
                    // Lookup marks the party as found in the directory, and NotFound clears it
                    // again, as happens when the payee is typed by hand.
                    party.fromDirectory = st.op == Op::Lookup;
                    break;
                case Op::Picked:
                    // A pick both marks the party and records the picked BIC as the one entered.
                    // The next Leave b then compares equal and keeps, and Leave c forgets.
                    party.fromDirectory = true;
                    party.bicEntered(st.bic);
                    break;
            }
        }
    }
}

// The editors' "remember the purpose" button on an in-memory purpose directory: what is stored,
// what is not, and a table that refuses the row.
TEST(RememberPurpose, StoresTheTextOnceOrSaysWhyNot) {
    // Builds an empty in-memory register from a datapacket with a single string field named
    // `field`, 252 wide. Any name other than TEXTLINE gives a table without the field
    // RememberPurpose writes.
    auto directory = [](data::Register& r, const char* field) {
        r.loadFromBytes(std::string("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" "
                                    "standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
                                    "<FIELDS><FIELD attrname=\"") +
                        field +
                        "\" fieldtype=\"string\" WIDTH=\"252\"/></FIELDS><PARAMS/></METADATA>"
                        "<ROWDATA></ROWDATA></DATAPACKET>");
    };
    // The long case is 210 letters of two UTF-8 bytes each (420 bytes), and it is expected to be
    // stored whole.
    const std::string longest = testing::repeated(210, "Я");
    struct Case {
        std::string typed;
        const char* stored;  // null: nothing stored
    };
    // Trailing blanks are dropped and leading blanks kept. A text that is blank or empty stores
    // nothing and returns false, with no message shown.
    const Case cases[] = {
        {"Оплата по счету № 5   ", "Оплата по счету № 5"},
        {"  с отступом", "  с отступом"},
        {"   ", nullptr},
        {"", nullptr},
        {longest, longest.c_str()},
    };
    for (const Case& c : cases) {
        // A fresh register for each case, so that recordCount counts only what this case stored.
        data::Register purposes{{}, "DSprNazPlt"};
        directory(purposes, "TEXTLINE");
        ScriptedPrompt prompt;
        EXPECT_EQ(RememberPurpose(purposes, c.typed, prompt), c.stored != nullptr) << c.typed;
        // None of these cases shows a message, including the refused blank ones.
        EXPECT_TRUE(prompt.messages().empty());
        data::OpenForScope open(purposes);
        ASSERT_EQ(purposes.recordCount(), c.stored ? 1 : 0) << c.typed;
        if (c.stored) {
            purposes.first();
            // Compared with its trailing blanks trimmed, so the check does not depend on how the
            // field pads what it reads back.
            EXPECT_EQ(trimmedRight(purposes.text("TEXTLINE")), c.stored);
        }
    }

    // A table that cannot take the row: no half-written row, the reason shown, false.
    data::Register broken{{}, "DSprNazPlt"};
    // This register has no TEXTLINE field, so writing the row must fail.
    directory(broken, "OTHER");
    ScriptedPrompt prompt;
    EXPECT_FALSE(RememberPurpose(broken, "Оплата", prompt));
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    // rfind at position 0 tests that the text begins with kPurposeNotStoredText; the reason
    // appended after it is not fixed.
    EXPECT_EQ(prompt.messages()[0].text.rfind(kPurposeNotStoredText, 0), 0u);
    data::OpenForScope open(broken);
    // The failed row is not left behind in the table.
    EXPECT_EQ(broken.recordCount(), 0);
}

TEST(PartnerEntry, ChecksInOrder) {
    const std::string good = keyed("40702810000000012345");
    std::string badKey = good;
    // Digit 8 is flipped between '1' and '2', so badKey always differs from good in exactly that
    // digit and fails the key check.
    badKey[8] = good[8] == '1' ? '2' : '1';
    struct Case {
        PartnerEntry entry;
        PartnerControl focus;
        const char* message;
    };
    // A 10-digit and a 12-digit INN both pass, 11 digits fails on length, and a changed last digit
    // fails the INN check. An account starting with 8, a letter or nothing fails chapter 1, a
    // wrong key or a BIC with a letter fails the control digit, and a blank name focuses Name with
    // no message.
    const Case cases[] = {
        {{"ООО Альфа", "7830002293", "", good, kRulesBic, ""}, PartnerControl::None, ""},
        {{"ИП Бета", "500100732259", "", good, kRulesBic, ""}, PartnerControl::None, ""},
        {{"ООО Альфа", "78300022931", "", good, kRulesBic, ""},
         PartnerControl::Inn,
         "Недопустимая длина ИНН"},
        {{"ООО Альфа", "7830002294", "", good, kRulesBic, ""},
         PartnerControl::Inn,
         "Неверное значение ИНН ЮЛ"},
        {{"ООО Альфа", "7830002293", "", keyed("80702810000000012345"), kRulesBic, ""},
         PartnerControl::Account,
         "Счет должен соответствовать главе 1 Плана счетов!"},
        // A letter where a digit belongs fails its check with a message rather than an error.
        {{"ООО Альфа", "7830002293", "", "Z0702810000000012345", kRulesBic, ""},
         PartnerControl::Account,
         "Счет должен соответствовать главе 1 Плана счетов!"},
        {{"ООО Альфа", "7830002293", "", "", kRulesBic, ""},
         PartnerControl::Account,
         "Счет должен соответствовать главе 1 Плана счетов!"},
        {{"ООО Альфа", "7830002293", "", badKey, kRulesBic, ""},
         PartnerControl::Account,
         "Недопустимый контрольный разряд!"},
        {{"ООО Альфа", "7830002293", "", good, "04452522X", ""},
         PartnerControl::Account,
         "Недопустимый контрольный разряд!"},
        {{" ", "7830002293", "", good, kRulesBic, ""}, PartnerControl::Name, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.inn + " " + c.entry.account + " " + c.entry.name);
        const PartnerVerdict v = CheckPartnerEntry(c.entry);
        // `passed` holds exactly when no control gets the focus.
        EXPECT_EQ(v.passed, c.focus == PartnerControl::None);
        EXPECT_EQ(v.focus, c.focus);
        EXPECT_EQ(v.message, c.message);
    }
}

TEST(PartnerDirectory, NameCutToTheFieldAndPartnersFoundByAccountAndBic) {
    testing::DocWorkspace w;
    data::OpenForScope open(w.dm.dSprKlid);
    // A name of 160 characters: 100 capital letters followed by 60 small ones.
    const std::string name = testing::repeated(100, "Я") + testing::repeated(60, "я");
    // Cut to 159 characters, the count the field takes.
    EXPECT_EQ(charCount(PartnerNameToStore(w.dm.dSprKlid, name)), 159u);
    w.dm.dSprKlid.append();
    WritePartner(w.dm.dSprKlid, {name, "7830002293", "", "40702810000000012345", kRulesBic, "45"});
    // What is stored is the first 159 characters of the name.
    EXPECT_EQ(w.dm.dSprKlid.text("NAMEPL"), charSlice(name, 1, 159));
    w.dm.dSprKlid.append();
    // A second partner with another account and with no INN and no BIC.
    WritePartner(w.dm.dSprKlid, {"Второй", "", "", "40702810000000099999", "", ""});

    EXPECT_TRUE(
        FindPartner(w.dm.dSprKlid, {"40702810000000012345", kRulesBic, name, "7830002293"}));
    // The search leaves the dataset standing on the row it found.
    EXPECT_EQ(w.dm.dSprKlid.recNo(), 1);
    // A name that differs still finds the partner by account and BIC.
    w.dm.dSprKlid.last();
    EXPECT_TRUE(FindPartner(w.dm.dSprKlid, {"40702810000000012345", kRulesBic, "другое", ""}));
    EXPECT_EQ(w.dm.dSprKlid.recNo(), 1);
    // The same account with another BIC finds nothing.
    EXPECT_FALSE(FindPartner(w.dm.dSprKlid, {"40702810000000012345", "044525000", "", ""}));
    // The account alone only when asked and no BIC is given.
    EXPECT_FALSE(FindPartner(w.dm.dSprKlid, {"40702810000000012345", "", "", ""}));
    EXPECT_TRUE(FindPartner(w.dm.dSprKlid, {"40702810000000012345", "", "", ""}, true));
    EXPECT_FALSE(FindPartner(w.dm.dSprKlid, {"40702810000000012345", "x", "", ""}, true));
}

// The nine kinds of bank state, a blank and an unknown one among them.
TEST(BankChoice, EveryStateOfTheDirectory) {
    struct Case {
        const char* real;
        bool accepted;
        PromptIcon icon;
        const char* caption;
        const char* text;
    };
    // Six states refuse with an error and two accept after a warning. An empty, unknown or
    // lower-case state accepts silently.
    const Case cases[] = {
        {"БЛОК", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России для выбранного банка расчеты блокированы!"},
        {"ВАДМ", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России для выбранного банка назначена временная администрация!"},
        {"ЗСЧТ", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России для выбранного банка закрыт счет!"},
        {"ИЗМР", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России для выбранного банка прекращены расчетные операции!"},
        {"ЛИКВ", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России для выбранного банка назначена ликвидационная комиссия!"},
        {"ОТЗВ", false, PromptIcon::Error, "Ошибка",
         "По данным Банка России у выбранного банка отозвана лицензия!"},
        {"ИНФО", true, PromptIcon::Warning, "Внимание",
         "По данным Банка России у выбранного банка предстоит прекращение расчетов!"},
        {"ИСКЛ", true, PromptIcon::Warning, "Внимание",
         "По данным Банка России у выбранного банка начат процесс ликвидации!"},
        {"", true, PromptIcon::None, "", ""},
        {"ЖЖЖЖ", true, PromptIcon::None, "", ""},
        {"отзв", true, PromptIcon::None, "", ""},  // compared exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        ScriptedPrompt prompt;
        EXPECT_EQ(ConfirmBankChoice(c.real, prompt), c.accepted);
        // An empty expected text means that no message may be shown at all.
        if (*c.text == '\0') {
            EXPECT_TRUE(prompt.messages().empty());
            continue;
        }
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages()[0].icon, c.icon);
        EXPECT_EQ(prompt.messages()[0].caption, c.caption);
        EXPECT_EQ(prompt.messages()[0].text, c.text);
        // Every message offers only the OK button.
        EXPECT_EQ(prompt.messages()[0].buttons, PromptButtons(PromptButton::Ok));
    }
}

TEST(BudgetCode, ShownInGroupsAndStoredWithoutBlanks) {
    // The 20 digits are shown in groups of 3, 10, 4 and 3 separated by blanks, 23 characters in
    // all.
    EXPECT_EQ(FormatBudgetCode("18210102010011000110"), "182 1010201001 1000 110");
    EXPECT_EQ(NormalizeBudgetCode("182 1010201001 1000 110"), "18210102010011000110");
    // An empty code becomes 23 blanks, the width of the grouped form.
    EXPECT_EQ(FormatBudgetCode(""), "    " + std::string(10, ' ') + "      " + "   ");
    // A partial code fills the groups from the left: "1821" gives "182 1" padded with blanks to 23
    // characters.
    EXPECT_EQ(FormatBudgetCode("1821"), "182 1         " + std::string(9, ' '));
    // A warning is given only for a code that is neither complete nor wholly blank. The third code
    // has 19 digits.
    EXPECT_FALSE(BudgetCodeLengthWarns("182 1010201001 1000 110"));
    EXPECT_FALSE(BudgetCodeLengthWarns("    " + std::string(19, ' ')));
    EXPECT_TRUE(BudgetCodeLengthWarns("182 1010201001 1000 11 "));
}

TEST(CodeDirectories, EditChecksAndWhatIsStored) {
    const CodeDirectoryKind& kbk = codeDirectory(CodeDirectoryId::BudgetCodes);
    const CodeDirectoryKind& stat = codeDirectory(CodeDirectoryId::PayerStatuses);
    const CodeDirectoryKind& nazn = codeDirectory(CodeDirectoryId::Purposes);
    // An all-blank budget code is refused on the code field even when a text is given.
    EXPECT_EQ(CheckCodeEntry(kbk, "    " + std::string(19, ' '), "x"), CodeEntryFocus::Code);
    // A 19-digit code passes the entry check (it only warns on leaving), so the empty text is what
    // gets refused.
    EXPECT_EQ(CheckCodeEntry(kbk, "182 1010201001 1000 11 ", ""), CodeEntryFocus::Text);
    EXPECT_EQ(CheckCodeEntry(kbk, "182 1010201001 1000 11 ", "НДФЛ"), CodeEntryFocus::None);
    // The code is stored as its digits with the blanks taken out: 19 of them here.
    EXPECT_EQ(CodeToStore(kbk, "182 1010201001 1000 11 "), "1821010201001100011");
    // Payer statuses need a code.
    EXPECT_EQ(CheckCodeEntry(stat, "", "x"), CodeEntryFocus::Code);
    // The purpose directory has no code, so only its text is checked, and a text of blanks is
    // refused.
    EXPECT_EQ(CheckCodeEntry(nazn, "", "Оплата"), CodeEntryFocus::None);
    EXPECT_EQ(CheckCodeEntry(nazn, "", "  "), CodeEntryFocus::Text);
    EXPECT_TRUE(codeDirectory(CodeDirectoryId::PaymentBases).editStartsNewOnEmpty);
    EXPECT_STREQ(codeDirectory(CodeDirectoryId::PaymentTypes).caption,
                 "Справочник типов налоговых платежей");
}

}  // namespace
}  // namespace lv::rubdocs
