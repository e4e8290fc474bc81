/*
 * Checks the prefill of new currency-control documents and the refresh of copied ones on a packet
 * holding every field any kind fills, with sources read from the test workspace's SPRMAIN, CURMAIN
 * and main ini. Each case builds a fresh packet, then either appends a row (insert state) or posts
 * and re-edits it (edit state). It runs PrefillNewCurDoc or RefreshCopiedCurDoc for a kind looked
 * up by number and compares one field's text. The expected values rest on the workspace's
 * requisites and the working date below, so changing either means changing these tables.
 */
#include "currency/control/cur_prefill.h"

#include <gtest/gtest.h>

#include "currency/testing/cur_test_util.h"
#include "platform/base/ini.h"
#include "rubdocs/directories/account_key.h"

namespace lv::currency {
namespace {

using testing::curPacketTemplate;
using testing::CurWorkspace;

// Every expected date in the tables is this date as text, 05.03.2024, so the working date comes
// from CurFillSources.
const Date kCurPrefillWorkDate = testing::curYmd(2024, 3, 5);

// One packet with every field any kind fills, so that each kind's table runs on it.
std::string everyFieldPacket() {
    // Names with a suffix such as :date or :r8 carry that type; the bare names are the text
    // fields, which the copy test overwrites with "old".
    return curPacketTemplate(
        {"MaketType",     "EDNo:i4",       "EDDate:date",   "Srok:date",     "DateFrom:date",
         "DatePost:date", "DateIsp:date",  "DateDeal:date", "ZachDate:date", "SumSell:r8",
         "ZachKurs:r8",   "KursDiff:r8",   "NameIsp",       "Name",          "Address",
         "Inn",           "OKPO",          "AccSell",       "AccBuy",        "CurrencySell",
         "CurrencyBuy",   "NameBankBuy",   "BikBankBuy",    "CorAccBankBuy", "SpecAcc",
         "SpecName",      "SpecBik",       "RubName",       "RubBik",        "RubKs",
         "AccTrans",      "NamePl",        "InnPl",         "AccountPl",     "OkpoPl",
         "CurTip",        "BankPl",        "BicPl",         "KppPl",         "GorPl",
         "RegionPl",      "CorrAccountPl", "VidOp",         "VidPl",         "Master1",
         "Master2"});
}

// One expectation: after the packet is filled for the kind with this number, the field's text must
// equal expected.
struct FieldCase {
    int kind;
    const char* field;
    std::string expected;  // the value as text; "" for an empty field
};

// Builds the sources as a caller would: requisites from the workspace's two tables, bank
// requisites from its main ini, and the test's working date.
CurFillSources sourcesOf(CurWorkspace& w) {
    return {ReadCurRequisites(w.sprMain, w.curMain), CurBankRequisites::read(w.mainIni),
            kCurPrefillWorkDate};
}

// Besides the listed field, every kind must also write MaketType as its maket and both Master
// fields from SPRMAIN.
TEST(CurPrefill, NewDocumentsTakeTheRequisitesOfTheirKind) {
    CurWorkspace w;
    const CurFillSources s = sourcesOf(w);
    // The expected AccTrans is computed by the same helper from a BIC and the client's account, so
    // the case checks which inputs the prefill uses, not the helper's arithmetic.
    const std::string transit = rubdocs::MakeTransitAccount("044525225", "40702840100000000001");
    // An empty expected value shows the kind leaves that field empty: kind 5 fills AccBuy but not
    // AccSell, and kind 9 puts its date into DateFrom instead of EDDate.
    const FieldCase cases[] = {
        {1, "Address", "Москва, ул. Тверская, 1"},
        {2, "Name", "Общество \"Лютик\""},
        {3, "EDDate", "05.03.2024"},
        {4, "Inn", "7701234567"},
        {4, "AccSell", "40702840100000000001"},
        {4, "OKPO", "12345678"},
        {4, "CurrencySell", "USD"},
        {4, "Srok", "05.03.2024"},
        {4, "NameBankBuy", "в Сантрексе"},
        {4, "BikBankBuy", "040000001"},
        {4, "CorAccBankBuy", "30101810400000000001"},
        {5, "AccBuy", "40702840100000000001"},
        {5, "CurrencyBuy", "USD"},
        {5, "AccSell", ""},
        {6, "CurrencySell", "USD"},
        {6, "CurrencyBuy", "EUR"},  // a USD client converts into euro
        {6, "OKPO", ""},
        {7, "EDDate", "05.03.2024"},
        {8, "Name", "Общество \"Лютик\""},
        {9, "EDDate", ""},  // its date is DateFrom
        {9, "DateFrom", "05.03.2024"},
        {11, "Inn", "7701234567"},
        {12, "SpecAcc", "40702840100000000001"},
        {12, "SpecName", "КБ \"Тест\""},
        {12, "RubBik", "044525225"},
        {12, "RubKs", "30101810400000000225"},
        {12, "AccTrans", transit},
        {14, "EDDate", "05.03.2024"},
        {15, "NamePl", "ООО \"Лютик\""},
        {15, "KppPl", "770101001"},
        {15, "CorrAccountPl", "30101810400000000225"},
        {15, "VidOp", "01"},
        {15, "VidPl", "003"},
        {15, "Name", ""},
    };
    for (const auto& c : cases) {
        const CurDocKind& kind = *curKindByNumber(c.kind);
        // A fresh packet per case keeps one kind's writes out of another's check; append gives the
        // insert state PrefillNewCurDoc expects.
        data::Register packet;
        packet.loadFromBytes(everyFieldPacket());
        packet.append();
        PrefillNewCurDoc(packet, kind, s);
        EXPECT_EQ(packet.text(c.field), c.expected) << kind.maket << " " << c.field;
        EXPECT_EQ(packet.text("MaketType"), kind.maket);
        EXPECT_EQ(packet.text("Master1"), "Иванов И.И.");
        EXPECT_EQ(packet.text("Master2"), "Петрова П.П.");
    }
    // The computed transit account must differ from the plain account, so a prefill that copied
    // NSCHPL into AccTrans would fail.
    ASSERT_NE(transit, "40702840100000000001");
    EXPECT_EQ(transit[13], '2');
}

// Kind 15 gets the new-document caption and number box 42, kind 7 gets the account for new
// operation rows, and a copy of kind 15 gets the edit caption with the same number; one packet is
// reused for all three calls.
TEST(CurPrefill, WhatTheDialogIsGiven) {
    CurWorkspace w;
    const CurFillSources s = sourcesOf(w);
    data::Register packet;
    packet.loadFromBytes(everyFieldPacket());
    packet.append();
    const CurDialogDetails order = PrefillNewCurDoc(packet, *curKindByNumber(15), s);
    EXPECT_EQ(order.caption, kCurRubPlatNewCaption);
    EXPECT_EQ(order.numberBox, 42);
    EXPECT_EQ(PrefillNewCurDoc(packet, *curKindByNumber(7), s).accountForNewRows,
              "40702840100000000001");
    const CurDialogDetails copy = RefreshCopiedCurDoc(packet, *curKindByNumber(15), s);
    EXPECT_EQ(copy.caption, kCurRubPlatEditCaption);
    EXPECT_EQ(copy.numberBox, 42);
}

// Settings saved into [CurBank] replace the defaults in a kind 4 prefill; sourcesOf has to run
// after the ini is saved, since the bank requisites are read there.
TEST(CurPrefill, TheBanksOwnRequisitesAreSettings) {
    CurWorkspace w;
    IniFile ini;
    ini.writeString(kCurBankSection, "Name", "в Другом банке");
    ini.writeString(kCurBankSection, "BIC", "044525999");
    ini.writeString(kCurBankSection, "CorrAccount", "30101810000000000999");
    ini.save(w.mainIni);
    data::Register packet;
    packet.loadFromBytes(everyFieldPacket());
    packet.append();
    PrefillNewCurDoc(packet, *curKindByNumber(4), sourcesOf(w));
    EXPECT_EQ(packet.text("NameBankBuy"), "в Другом банке");
    EXPECT_EQ(packet.text("BikBankBuy"), "044525999");
    EXPECT_EQ(packet.text("CorAccBankBuy"), "30101810000000000999");
}

// Kind 6 buys EUR only when CURLAT is USD and USD otherwise; each currency gets its own workspace
// so the edited CURLAT does not carry over.
TEST(CurPrefill, ConversionBuysDollarsUnlessTheClientsCurrencyIsTheDollar) {
    for (const auto& [curlat, buys] : {std::pair{"USD", "EUR"}, {"EUR", "USD"}, {"GBP", "USD"}}) {
        CurWorkspace w;
        w.curMain.edit();
        w.curMain.setText("CURLAT", curlat);
        w.curMain.post();
        data::Register packet;
        packet.loadFromBytes(everyFieldPacket());
        packet.append();
        PrefillNewCurDoc(packet, *curKindByNumber(6), sourcesOf(w));
        EXPECT_EQ(packet.text("CurrencyBuy"), buys) << curlat;
    }
}

// With NSCHPL blank there is no account to build a transit account from, and AccTrans stays empty.
TEST(CurPrefill, RequisitesWithoutAnAccountLeaveTheTransitAccountEmpty) {
    CurWorkspace w;
    w.sprMain.edit();
    w.sprMain.setText("NSCHPL", "");
    w.sprMain.post();
    data::Register packet;
    packet.loadFromBytes(everyFieldPacket());
    packet.append();
    PrefillNewCurDoc(packet, *curKindByNumber(12), sourcesOf(w));
    EXPECT_EQ(packet.text("AccTrans"), "");
}

TEST(CurPrefill, ACopyRefreshesItsKindsFieldsAndKeepsTheRest) {
    CurWorkspace w;
    const CurFillSources s = sourcesOf(w);
    // From the table: kind 4 clears EDNo and the bank's dates and rates and gives EDDate and Srok
    // the working date, yet keeps SumSell, accounts, currencies and Master1. Kind 7 rewrites
    // Master1 and Name. Kinds 1 and 10 keep MaketType "OLD" while 8, 9 and 15 rewrite it. Kind 12
    // keeps EDNo 7 while 4 and 6 clear it.
    const FieldCase cases[] = {
        {1, "Address", "Москва, ул. Тверская, 1"},
        {1, "EDDate", "05.03.2024"},
        {1, "MaketType", "OLD"},
        {4, "EDNo", ""},
        {4, "EDDate", "05.03.2024"},
        {4, "Srok", "05.03.2024"},
        {4, "DatePost", ""},
        {4, "DateIsp", ""},
        {4, "NameIsp", ""},
        {4, "DateDeal", ""},
        {4, "ZachDate", ""},
        {4, "ZachKurs", ""},
        {4, "KursDiff", ""},
        {4, "SumSell", "1500.5"},  // amounts, accounts and currencies stay
        {4, "AccSell", "old"},
        {4, "CurrencySell", "old"},
        {4, "NameBankBuy", "old"},
        {4, "Master1", "old"},
        {6, "EDNo", ""},
        {7, "Master1", "Иванов И.И."},
        {7, "Name", "Общество \"Лютик\""},
        {8, "MaketType", "EDKV08"},
        {9, "MaketType", "EDKV09"},
        {9, "DateFrom", "05.03.2024"},
        {9, "EDDate", "01.01.2020"},
        {10, "MaketType", "OLD"},
        {12, "Inn", "7701234567"},
        {12, "EDNo", "7"},
        {14, "Master2", "Петрова П.П."},
        {15, "MaketType", "EDKV15"},
        {15, "NamePl", "ООО \"Лютик\""},
        {15, "EDDate", "05.03.2024"},
    };
    for (const auto& c : cases) {
        const CurDocKind& kind = *curKindByNumber(c.kind);
        data::Register packet;
        packet.loadFromBytes(everyFieldPacket());
        packet.append();
        // Every text field reads "old", so a rewritten field shows a requisite and a kept one
        // still reads "old".
        for (const data::FieldDef& f : packet.fieldDefs())
            if (f.type == data::FieldType::Text) packet.setText(f.name, "old");
        packet.setText("MaketType", "OLD");
        packet.setInteger("EDNo", 7);
        for (const char* d :
             {"EDDate", "Srok", "DateFrom", "DatePost", "DateIsp", "DateDeal", "ZachDate"})
            packet.setDate(d, testing::curYmd(2020, 1, 1));
        packet.setValue("SumSell", data::Value::floating(1500.5));
        packet.setValue("ZachKurs", data::Value::floating(92.5));
        packet.setValue("KursDiff", data::Value::floating(1.25));
        // Posting and then editing again gives the edit state of a copied packet, unlike the
        // insert state of a new document.
        packet.post();
        packet.edit();
        RefreshCopiedCurDoc(packet, kind, s);
        EXPECT_EQ(packet.text(c.field), c.expected) << kind.maket << " " << c.field;
    }
}

}  // namespace
}  // namespace lv::currency
