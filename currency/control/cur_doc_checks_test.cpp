/*
 * Tests the currency-control document rules through their public entry points: the field checks of
 * each dialog, the fixed-point calculator, the currency, period and account helpers, and the
 * amount-width guard. Each check case builds a one-row packet from its dialog's template and fills
 * it with values that pass its page. It then spoils some fields, runs the dialog's ordered check
 * list, and expects either no failure or the first failure's message and focus field. The
 * calculator tests pin rounding to the fourth decimal, half to even, and show how purchase cover,
 * conversion and the sale-order remainder are written back into the packet.
 */
#include "currency/control/cur_doc_checks.h"

#include <gtest/gtest.h>

#include "core/storage/templates.h"
#include "currency/testing/cur_test_util.h"
#include "platform/data/register.h"

namespace lv::currency {
namespace {

// A one-row packet of the program's own template, in insert state.
struct CurChecksPacket {
    // The register starts with no fields; the template bytes loaded in the constructor give it its
    // field definitions, and append adds the single row that every set call writes to.
    data::Register packet{{}, "dPacket"};
    explicit CurChecksPacket(std::string_view templ) {
        packet.loadFromBytes(std::string(*core::findTemplate(templ)));
        packet.append();
    }
    // An empty text clears the field to null, so an empty value in a spoil list means the field is
    // left blank. Date fields take "YYYYMMDD": "20240305" becomes curYmd(2024, 3, 5). Any other
    // field takes the text as typed.
    void set(std::string_view field, const std::string& text) {
        if (text.empty())
            packet.setNull(field);
        else if (packet.fieldDefs()[packet.requireField(field)].type == data::FieldType::Date)
            packet.setDate(
                field, testing::curYmd(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                                       std::stoi(text.substr(6, 2))));
        else
            packet.setText(field, text);
    }
};

// Runs the dialog page's checks in their fixed order and returns the first failure, or nullopt
// when every check passes.
std::optional<CurCheckFailure> curCheck(CurChecksPacket& p, std::string_view dialog,
                                        std::string_view page) {
    return RunCurChecks(p.packet, curDocChecks(dialog, page));
}

// A packet that passes every check of its page; each case then spoils one field (or several,
// to show which check comes first) and expects the first failure.
struct CheckCase {
    const char* dialog;
    const char* page;
    // Field and value pairs applied in order after the valid fill, through CurChecksPacket::set,
    // so an empty value nulls the field.
    std::vector<std::pair<const char*, std::string>> spoil;
    const char* message;  // nullptr: passes
    // The field the failure must point at; ignored when message is null.
    const char* focus;
};

// EDNo and EDDate are filled for every template; the rest depend on the template. The EDKV04
// amounts agree with each other (100 / 1.25 = 80), and the EDKV12 parts add up (30 + 70 = 100), so
// the sum check passes. EDKV07 gets only the two common fields.
void curFillValid(CurChecksPacket& p, std::string_view templ) {
    p.set("EDNo", "5");
    p.set("EDDate", "20240305");
    if (templ == "EDKV01") {
        p.set("Reason", "Исполнение контракта");
        p.set("BankName", "Банк");
    } else if (templ == "EDKV04") {
        p.set("Srok", "20240310");
        p.set("SumSell", "100");
        p.set("SumBuy", "80");
        p.set("Kurs", "1.25");
        p.set("AccBuy", "40702840100000000001");
        p.set("AccSell", "40702978100000000001");
        p.set("BikBankBuy", "044525225");
        p.set("CorAccBankBuy", "30101810400000000225");
    } else if (templ == "EDKV12") {
        p.set("SumAll", "100");
        p.set("SumInside", "30");
        p.set("SumOst", "70");
    } else if (templ == "EDKV09") {
        p.set("DateFrom", "20240305");
    }
}

// Any dialog not listed, TfrmCurRasp included, falls through to EDKV12.
const char* curTemplateOf(std::string_view dialog) {
    if (dialog == "TfrmCurDemand") return "EDKV01";
    if (dialog == "TfrmCurZajav") return "EDKV04";
    if (dialog == "TfrmCurOper") return "EDKV07";
    if (dialog == "TfrmCurInterOper") return "EDKV09";
    return "EDKV12";
}

TEST(CurDocChecks, FirstFailureInOrderWithItsField) {
    // Cases that spoil two fields show the order of checks: with EDNo "-3" and EDDate empty, only
    // the EDNo failure is reported. Clearing Reason on tsCurControl passes, because that page does
    // not check it. For purchase, Kurs 0.5 rounds to 0 and fails, while 0.6 and 1.5 round to 1 and
    // 2 and pass. For TfrmCurRasp, SumAll "100.00005" rounds half to even to 100.0000 and still
    // balances, but SumOst 69.99 does not and is blamed on SumAll.
    const std::vector<CheckCase> cases = {
        {"TfrmCurDemand", "tsCurControl", {}, nullptr, nullptr},
        {"TfrmCurDemand", "tsCurControl", {{"Reason", ""}}, nullptr, nullptr},
        {"TfrmCurDemand", "tsCurControl", {{"EDNo", ""}}, "Недопустимый № документа !", "EDNo"},
        {"TfrmCurDemand",
         "tsCurControl",
         {{"EDNo", "-3"}, {"EDDate", ""}},
         "Недопустимый № документа !",
         "EDNo"},
        {"TfrmCurDemand",
         "tsCurControl",
         {{"EDDate", ""}},
         "Недопустимая дата документа !",
         "EDDate"},
        {"TfrmCurDemand",
         "tsCurClose",
         {{"Reason", ""}, {"BankName", ""}},
         "Недопустимая причина закрытия!",
         "Reason"},
        {"TfrmCurDemand",
         "tsCurPerevod",
         {{"Reason", ""}, {"BankName", ""}},
         "Недопустимое название банка!",
         "BankName"},
        // sale
        {"TfrmCurZajav", "tsCurSell", {}, nullptr, nullptr},
        {"TfrmCurZajav",
         "tsCurSell",
         {{"Srok", ""}, {"SumSell", "0"}},
         "Недопустимый срок действия документа !",
         "Srok"},
        {"TfrmCurZajav",
         "tsCurSell",
         {{"SumSell", "0.4"}},
         "Недопустимая сумма продажи!",
         "SumSell"},
        {"TfrmCurZajav",
         "tsCurSell",
         {{"AccBuy", "4070284010000000001"}},
         "Недопустимый счет для зачисления!",
         "AccBuy"},
        {"TfrmCurZajav",
         "tsCurSell",
         {{"BikBankBuy", "04452522"}},
         "Недопустимый БИК банка для зачисления!",
         "BikBankBuy"},
        {"TfrmCurZajav",
         "tsCurSell",
         {{"CorAccBankBuy", ""}},
         "Недопустимый корсчет банка для зачисления!",
         "CorAccBankBuy"},
        // purchase: the rate is rounded to a whole number, halves to even
        {"TfrmCurZajav", "tsCurBuy", {{"Kurs", "0.4"}}, "Недопустимый курс покупки !", "Kurs"},
        {"TfrmCurZajav", "tsCurBuy", {{"Kurs", "0.5"}}, "Недопустимый курс покупки !", "Kurs"},
        {"TfrmCurZajav", "tsCurBuy", {{"Kurs", "0.6"}}, nullptr, nullptr},
        {"TfrmCurZajav", "tsCurBuy", {{"Kurs", "1.5"}}, nullptr, nullptr},
        {"TfrmCurZajav",
         "tsCurBuy",
         {{"SumBuy", ""}, {"Kurs", "0"}},
         "Недопустимая сумма покупки!",
         "SumBuy"},
        {"TfrmCurZajav",
         "tsCurBuy",
         {{"SumSell", ""}},
         "Недопустимая сумма рублевого покрытия!",
         "SumSell"},
        // conversion: the rate as a real number
        {"TfrmCurZajav", "tsCurConvert", {{"Kurs", "0.4"}}, nullptr, nullptr},
        {"TfrmCurZajav",
         "tsCurConvert",
         {{"Kurs", "0"}, {"AccSell", ""}},
         "Недопустимый курс конвертации!",
         "Kurs"},
        {"TfrmCurZajav",
         "tsCurConvert",
         {{"AccSell", "123"}, {"SumSell", "0"}},
         "Недопустимый счет продажи!",
         "AccSell"},
        {"TfrmCurZajav",
         "tsCurConvert",
         {{"SumBuy", "-1"}},
         "Недопустимая сумма для зачисления!",
         "SumBuy"},
        // certificates and the order of sale
        {"TfrmCurOper", "", {{"EDNo", ""}}, nullptr, nullptr},
        {"TfrmCurOper", "", {{"EDDate", ""}}, "Недопустимая дата документа !", "EDDate"},
        {"TfrmCurInterOper",
         "",
         {{"EDDate", ""}, {"DateFrom", ""}},
         "Недопустимая дата документа !",
         "DateFrom"},
        {"TfrmCurRasp", "", {}, nullptr, nullptr},
        {"TfrmCurRasp", "", {{"SumOst", "69.99"}}, "Ошибка суммы!", "SumAll"},
        {"TfrmCurRasp", "", {{"SumAll", "100.00005"}}, nullptr, nullptr},
        {"TfrmCurRasp", "", {{"EDNo", "0"}, {"SumOst", "1"}}, "Недопустимый № документа !", "EDNo"},
    };
    // Each case gets a fresh packet, so spoils never leak from one case into the next.
    for (const CheckCase& c : cases) {
        const char* templ = curTemplateOf(c.dialog);
        CurChecksPacket p(templ);
        curFillValid(p, templ);
        for (const auto& [field, value] : c.spoil) p.set(field, value);
        const auto failure = curCheck(p, c.dialog, c.page);
        // The trace names the dialog and page in any expectation that fails below.
        SCOPED_TRACE(std::string(c.dialog) + " " + c.page);
        if (c.message == nullptr) {
            // googletest evaluates the streamed message only when the expectation fails, which is
            // exactly when failure holds a value, so the dereference is reached only then.
            EXPECT_FALSE(failure) << failure->message;
        } else {
            // ASSERT_TRUE returns from the whole test, so the remaining cases are skipped rather
            // than reading an empty optional.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message, c.message);
            EXPECT_EQ(failure->field, c.focus);
        }
    }
}

// The passport packets are checked with no fields filled at all, and their check lists must still
// report nothing.
TEST(CurDocChecks, DealPassportsAlwaysSave) {
    for (const char* templ : {"EDKV11", "EDKV14"}) {
        CurChecksPacket p(templ);
        EXPECT_FALSE(curCheck(
            p, templ == std::string("EDKV11") ? "TfrmCurPContract" : "TfrmCurPCredits", ""));
    }
}

// Units are ten-thousandths: 0.1 becomes 1000. In 1.00005 the fraction is 10000.5 units and rounds
// to the even 10000; 1.00015 is 10001.5 units and goes up to 10002. Negatives round by the same
// rule. The division 2/3 gives 6666.67 units, which becomes 6667. rounded() applies half to even
// at whole numbers: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
TEST(CurDocCalc, FixedPointRoundsHalfToEvenAtTheFourthDecimal) {
    const auto fx = [](double d) { return CurFixed::fromDouble(d); };
    EXPECT_EQ(fx(0.1).units, 1000);
    EXPECT_EQ(fx(1.00005).units, 10000);   // half: to even
    EXPECT_EQ(fx(1.00015).units, 10002);   // half: to even
    EXPECT_EQ(fx(1.000051).units, 10001);  // above half
    EXPECT_EQ(fx(-1.00015).units, -10002);
    EXPECT_EQ(curMultiply(fx(0.0001), fx(0.5)).units, 0);  // 0.00005 -> 0.0000
    EXPECT_EQ(curMultiply(fx(0.0003), fx(0.5)).units, 2);  // 0.00015 -> 0.0002
    EXPECT_EQ(curDivide(fx(1), fx(3)).units, 3333);
    EXPECT_EQ(curDivide(fx(2), fx(3)).units, 6667);
    EXPECT_EQ(fx(0.5).rounded(), 0);
    EXPECT_EQ(fx(1.5).rounded(), 2);
    EXPECT_EQ(fx(2.5).rounded(), 2);
    // Large amounts do not overflow in the product.
    EXPECT_EQ(curMultiply(fx(999999999.9999), fx(99.5)).units, 994999999999900);
}

// For the purchase cover, SumSell = SumBuy × Kurs, kept to four decimals.
TEST(CurDocCalc, PurchaseCoverAndConversion) {
    CurChecksPacket p("EDKV04");
    p.set("SumBuy", "1000.01");
    p.set("Kurs", "92.3456");
    CalcCurPurchaseCover(p.packet);
    EXPECT_DOUBLE_EQ(p.packet.number("SumSell"), 92346.5235);  // 92346.523456 -> .5235

    struct Conv {
        const char* currency;
        const char* kurs;
        double sumBuy;  // expected; -1: unchanged
    };
    // Each row starts from SumSell 100 and SumBuy 7. EUR multiplies (100 × 1.25 = 125), USD
    // divides (100 / 1.25 = 80, 100 / 3 = 33.3333), and any other letter or a zero rate leaves
    // SumBuy at 7.
    for (const Conv& c :
         {Conv{"EUR", "1.25", 125}, Conv{"USD", "1.25", 80}, Conv{"GBR", "1.25", -1},
          Conv{"EUR", "0", -1}, Conv{"USD", "3", 33.3333}}) {
        SCOPED_TRACE(std::string(c.currency) + " " + c.kurs);
        CurChecksPacket q("EDKV04");
        q.set("SumSell", "100");
        q.set("SumBuy", "7");
        q.set("Kurs", c.kurs);
        CalcCurConversion(q.packet, c.currency);
        EXPECT_DOUBLE_EQ(q.packet.number("SumBuy"), c.sumBuy < 0 ? 7 : c.sumBuy);
    }
}

// CalcCurSaleOrderAll copies SumAll into SumInside. CalcCurSaleOrderInside then sets SumOst to
// SumAll − SumInside = 69.9. In four-decimal units, 301000 + 699000 = 1000000 exactly, so the sum
// check passes.
TEST(CurDocCalc, SaleOrderRemainder) {
    CurChecksPacket p("EDKV12");
    curFillValid(p, "EDKV12");
    p.set("SumAll", "100");
    CalcCurSaleOrderAll(p.packet);
    EXPECT_DOUBLE_EQ(p.packet.number("SumInside"), 100);
    p.set("SumInside", "30.1");
    CalcCurSaleOrderInside(p.packet);
    EXPECT_DOUBLE_EQ(p.packet.number("SumOst"), 69.9);
    EXPECT_FALSE(curCheck(p, "TfrmCurRasp", "")) << "0.1 is not a binary neighbour here";
}

TEST(CurDocCalc, CurrencyTableAndPeriodAndAccount) {
    // The code 826 must map to the letter "GBR", 840 must carry its Russian name, and an unknown
    // code must give null.
    ASSERT_NE(curCurrencyByCode(826), nullptr);
    EXPECT_STREQ(curCurrencyByCode(826)->letter, "GBR");
    EXPECT_STREQ(curCurrencyByCode(840)->name, "Доллар США");
    EXPECT_EQ(curCurrencyByCode(999), nullptr);

    // PadCurPeriod trims and left-pads all-digit text with zeros to four characters (" 12" becomes
    // "0012"). Text with a non-digit or a sign, and empty text, come back as typed.
    for (const auto& [typed, kept] :
         std::vector<std::pair<std::string, std::string>>{{"7", "0007"},
                                                          {" 12", "0012"},
                                                          {"123", "0123"},
                                                          {"1234", "1234"},
                                                          {"12a", "12a"},
                                                          {"", ""},
                                                          {"-7", "-7"}})
        EXPECT_EQ(PadCurPeriod(typed), kept) << typed;

    // An account must be exactly 20 characters after trimming surrounding spaces; 19 or 21
    // characters fail.
    EXPECT_TRUE(CurAccountLengthOk("40702840100000000001"));
    EXPECT_TRUE(CurAccountLengthOk(" 40702840100000000001 "));
    EXPECT_FALSE(CurAccountLengthOk("4070284010000000001"));
    EXPECT_FALSE(CurAccountLengthOk("407028401000000000012"));
}

// The amounts of the packets, not their rates or shares, are held to the amount column's width;
// a negative amount by its width alone (the dialogs' own checks judge signs).
TEST(CurDocAmounts, AmountFieldsAndTheirWidth) {
    // The name match ignores case ("sumbuy" counts).
    for (const char* f : {"SumSell", "sumbuy", "SumOst", "Summa", "ContrSumma", "SummaR",
                          "SummaCur", "TranshSumma", "SummaDolg", "SummaProc", "SummaObesp"})
        EXPECT_TRUE(IsCurAmountField(f)) << f;
    for (const char* f : {"Kurs", "ZachKurs", "KursDiff", "Percent", "Part", "EDNo", ""})
        EXPECT_FALSE(IsCurAmountField(f)) << f;
    // Up to 999999999999.99 fits; 13 integer digits are too wide. The sign is ignored, surrounding
    // spaces are trimmed, and empty or non-numeric text is never judged too wide.
    const std::pair<const char*, bool> texts[] = {
        {"999999999999.99", false},
        {"-999999999999.99", false},
        {"", false},
        {"сто", false},
        {"0", false},
        {"1000000000000", true},
        {" 1000000000000.00 ", true},
        {"-1000000000000", true},
        {"99999999999999999999", true},
    };
    for (const auto& [text, wide] : texts) EXPECT_EQ(CurAmountTextTooWide(text), wide) << text;
}

}  // namespace
}  // namespace lv::currency
