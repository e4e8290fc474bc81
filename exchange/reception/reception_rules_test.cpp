/*
 * Table-driven tests of the reception rules: each case pairs an input with its expected result,
 * and the loops print the input when a case fails. Dates, counters, stored names, kinds, answer
 * routing and the reading of Info1 are all checked without any folder, table or key.
 */
#include "exchange/reception/reception_rules.h"

#include <gtest/gtest.h>

namespace lv::exchange {
namespace {

// Dereferences the optional, so only dates that exist may be passed.
Date rulesYmd(int y, int m, int d) {
    return *Date::fromYmd(y, m, d);
}

TEST(ReceptionRules, DocumentDateFromTheNameAndTheFileDate) {
    // 'today' differs from every expected date in the table, so a fallback to it cannot be
    // mistaken for a computed date.
    const Date today = rulesYmd(2026, 12, 13);
    struct Case {
        const char* name;
        Date fileDate;
        Date expected;
    } cases[] = {
        {"0042050a.k06", rulesYmd(2026, 3, 10), rulesYmd(2026, 3, 5)},  // the same month
        {"0042120a.k06", rulesYmd(2026, 3, 10),
         rulesYmd(2026, 2, 12)},  // later than the file: a month back
        {"0042310a.k06", rulesYmd(2026, 4, 15), rulesYmd(2026, 3, 31)},  // 31 April does not exist
        {"0042310a.k06", rulesYmd(2026, 3, 2), today},                   // nor does 31 February
        {"0042200a.k06", rulesYmd(2026, 1, 5), rulesYmd(2025, 12, 20)},  // January goes back a year
        {"0042100a.k06", rulesYmd(2026, 3, 10), rulesYmd(2026, 3, 10)},  // the file's own day
        {"0042x10a.k06", rulesYmd(2026, 3, 10), today},                  // not a number
    };
    for (const Case& c : cases) {
        // The message names the case and its file date, since several cases share one name.
        EXPECT_EQ(textDocumentDate(c.name, c.fileDate, today), c.expected)
            << c.name << ' ' << c.fileDate.toDots();
    }
}

TEST(ReceptionRules, CountersWrapAndNamesCarryDayAndMonth) {
    EXPECT_EQ(nextTextDocCounter(-1), 0);  // the default gives the first document 000
    EXPECT_EQ(nextTextDocCounter(41), 42);
    EXPECT_EQ(nextTextDocCounter(999), 0);
    EXPECT_EQ(nextTextDocCounter(5000), 0);
    // Starting from 996 shows that 999 is still issued before the counter returns to 0.
    int c = 996;
    for (int i = 0; i < 4; ++i) c = nextTextDocCounter(c);
    EXPECT_EQ(c, 0);  // 997, 998, 999, 000
    int d = 999;
    // The wrapped 0 is padded to three digits in the name: V, 000, day 05, month 03.
    d = nextTextDocCounter(d);
    EXPECT_EQ(textDocName(TextDocFamily::Statement, d, rulesYmd(2026, 3, 5), false),
              "V0000503.txt");
    EXPECT_EQ(textDocName(TextDocFamily::Receipt, 7, rulesYmd(2026, 12, 31), true), "K0073112.rtf");
    EXPECT_EQ(textDocName(TextDocFamily::Letter, 123, rulesYmd(2026, 1, 1), false), "P1230101.txt");
}

TEST(ReceptionRules, OwnFilesAndTheirKinds) {
    EXPECT_TRUE(isOwnReceivedFile("00421234.k03", "0042"));
    // Upper-case K is accepted, and the kind characters are not checked here. "0p" passes and is
    // only later read as PrintForm.
    EXPECT_TRUE(isOwnReceivedFile("00421234.K0p", "0042"));
    EXPECT_FALSE(isOwnReceivedFile("00431234.k03", "0042"));  // another mailbox
    // Eleven characters, one short of the code plus eight.
    EXPECT_FALSE(isOwnReceivedFile("0042123.k03", "0042"));
    EXPECT_FALSE(isOwnReceivedFile("00421234.m03", "0042"));
    // An empty mailbox code accepts nothing.
    EXPECT_FALSE(isOwnReceivedFile("00421234.k03", ""));

    struct Case {
        const char* name;
        ReceivedKind kind;
    } cases[] = {
        {"00421234.k01", ReceivedKind::BankDocuments},
        {"00421234.k03", ReceivedKind::Confirmation},
        {"00421234.k04", ReceivedKind::Refusal},
        {"00421234.k83", ReceivedKind::FreeDocs},
        {"00421234.k93", ReceivedKind::CurrencyDocs},
        {"00421234.k0p", ReceivedKind::PrintForm},
        {"00421234.k05", ReceivedKind::StatementZip},
        {"00421234.k06", ReceivedKind::StatementText},
        {"00421234.k07", ReceivedKind::LetterText},
        {"00421234.k08", ReceivedKind::LetterZip},
        {"00421234.k16", ReceivedKind::ReceiptText},
        {"00421234.k17", ReceivedKind::ReceiptText},
        {"00421234.k18", ReceivedKind::ReceiptZip},
        {"00421234.k55", ReceivedKind::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(receivedKind(c.name), c.kind) << c.name;
    EXPECT_EQ(kindCaption(ReceivedKind::Unknown, "00421234.k55"),
              "Неизвестный формат файла 00421234.k55");
    EXPECT_EQ(kindStatus(ReceivedKind::Unknown), "");
}

TEST(ReceptionRules, AnswersAreRoutedToTheRegisterThatSentTheDocument) {
    using T = AnswerTarget;
    AnswerRouting routing;
    // Tags stored with a trailing blank or in lower case still match, since both sides are trimmed
    // and upper-cased.
    routing.freeDocTags = {"PAYROSTER ", "reestrtobank"};
    routing.curFileTags = {"EDKV77"};
    struct Case {
        const char* type;
        std::optional<AnswerTarget> target;
    } cases[] = {
        {"EDK01", T::Dok},
        {"edk01", T::Dok},
        {" EdKv13 ", T::CurDoc},
        {"inkasstobank", T::FreeDocsToBank},
        // Tags of the free-form documents' rows and plug-ins, in any letter case.
        {"PAYROSTER", T::FreeDocsToBank},
        {"ReestrToBank", T::FreeDocsToBank},
        // The currency-control codes, and a code a CURFILES row carries.
        {"EDKV01", T::CurFiles},
        {"edkv12", T::CurFiles},
        {"EDKV14", T::CurFiles},
        {"EDKV15", T::CurFiles},
        {"EDKV31", T::CurFiles},
        {"EDKV34", T::CurFiles},
        {"EDKV77", T::CurFiles},
        // Nothing this client sends.
        {"EDKV16", std::nullopt},
        {"EDKV35", std::nullopt},
        {"EDKV00", std::nullopt},
        {"TILLBOOK", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(answerTarget(c.type, routing), c.target) << c.type;
    // Without the registers' tags a plug-in's answer has no register.
    EXPECT_EQ(answerTarget("PAYROSTER"), std::nullopt);
}

TEST(ReceptionRules, ModeOneConfirmationNamesThePacketInInfo1) {
    auto p = confirmedPacketOfInfo("0713.12.2026 принят");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->packetNo, 7);
    EXPECT_EQ(p->sendingDate, rulesYmd(2026, 12, 13));
    // A blank before a single digit: the two-character number is trimmed to "3".
    p = confirmedPacketOfInfo(" 313.12.2026 ");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->packetNo, 3);
    EXPECT_FALSE(confirmedPacketOfInfo("xx13.12.2026"));
    // 31 February does not exist, so the date does not read and no packet is named.
    EXPECT_FALSE(confirmedPacketOfInfo("0731.02.2026"));
    EXPECT_FALSE(confirmedPacketOfInfo(""));
}

}  // namespace
}  // namespace lv::exchange
