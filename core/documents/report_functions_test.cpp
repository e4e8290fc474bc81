#include "core/documents/report_functions.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <tuple>

#include "core/documents/report_files.h"
#include "core/storage/table_schemas.h"
#include "core/text/amount_words.h"
#include "platform/base/tempfile.h"
#include "platform/report/model/report_template.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

using data::Value;

class MapBanks : public BankLookup {
  public:
    std::map<std::string, BankEntry, std::less<>> banks;
    int lookups = 0;
    std::optional<BankEntry> findBank(std::string_view bic) override {
        ++lookups;
        const auto it = banks.find(bic);
        if (it == banks.end()) return std::nullopt;
        return it->second;
    }
};

MapBanks sampleBanks() {
    MapBanks b;
    b.banks["044525225"] = {"ПАО СБЕРБАНК  ", "  г. МОСКВА   ", " МОСКВА ", "",
                            "30101810400000000225"};
    b.banks["044525999"] = {"  АО \"БАНК\" ", "ФИЛИАЛ", "", "МОСКОВСКАЯ ОБЛ.", ""};
    b.banks["040702615"] = {"БАНК", "", "СТАВРОПОЛЬ", "СТАВРОПОЛЬСКИЙ КРАЙ",
                            "30101810907020000615"};
    return b;
}

std::string call(report::FunctionTable& t, const char* name, std::vector<Value> args) {
    return t.find(name)->fn(args).asText();
}

TEST(ReportFunctions, TableOfCases) {
    MapBanks banks = sampleBanks();
    report::FunctionTable t;
    registerReportFunctions(t, banks);
    const struct {
        const char* name;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        {"RUBTOSTR", {Value::decimal(150050, 2)}, RubToStr(1500.50)},
        {"RUBTOSTR", {Value::integer(0)}, "Ноль рублей 00 копеек"},
        {"NUMBERTOSTR", {Value::integer(21)}, "Двадцать один "},
        {"NUMBERTOSTR", {Value::text("1001.7")}, "Одна тысяча один "},
        {"NUMBERTOSTR", {Value::integer(0)}, ""},
        {"KODPLTOSTR", {Value::text("001")}, "почтой"},
        {"KODPLTOSTR", {Value::text("2")}, "телеграфом"},
        {"KODPLTOSTR", {Value::integer(3)}, "электронно"},
        {"KODPLTOSTR", {Value::floating(3.9)}, "электронно"},
        {"KODPLTOSTR", {Value::text("004")}, ""},
        {"KODPLTOSTR", {Value::text("эл")}, ""},
        {"KODPLTOSTR", {Value::text("3x")}, ""},
        {"KODPLTOSTR", {Value::text("")}, ""},
        {"KODPLTOSTR", {Value()}, ""},
        {"BANKNAME", {Value::text("044525225")}, "ПАО СБЕРБАНК  г. МОСКВА"},
        {"BANKNAME", {Value::text("044525999")}, "АО \"БАНК\"ФИЛИАЛ"},
        {"BANKNAME", {Value::text("040702615")}, "БАНК"},
        {"BANKNAME", {Value::text("000000000")}, "В справочнике банков отсутствует"},
        {"BANKADRES", {Value::text("044525225")}, "МОСКВА"},
        {"BANKADRES", {Value::text("044525999")}, "МОСКОВСКАЯ ОБЛ."},
        {"BANKADRES", {Value::text("040702615")}, "СТАВРОПОЛЬ, СТАВРОПОЛЬСКИЙ КРАЙ"},
        {"BANKADRES", {Value::text("000000000")}, ""},
        {"BANKKORSCHET", {Value::text("044525225")}, "30101810400000000225"},
        {"BANKKORSCHET", {Value::text("000000000")}, ""},
        {"CURRENCYINWORD", {Value::decimal(123450, 2)}, CurrencyInWord(1234.50)},
        {"CURPROPIS", {Value::integer(0), Value::text("840")}, ""},
        {"CURPROPIS",
         {Value::integer(100), Value::text("840")},
         "100-00 USD (" + CurrencyInWord(100.0) + " долларов США)"},
        {"CURPROPIS",
         {Value::decimal(250, 2), Value::text("usd")},
         "2-50 USD (" + CurrencyInWord(2.5) + " долларов США)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("124")},
         "5-00 CAD (" + CurrencyInWord(5.0) + " канадских долларов)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("CAD")},
         "5-00 CAD (" + CurrencyInWord(5.0) + " канадских долларов)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("810")},
         "5-00 руб (" + CurrencyInWord(5.0) + " руб)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("RUB")},
         "5-00 руб (" + CurrencyInWord(5.0) + " руб)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("826")},
         "5-00 GBR (" + CurrencyInWord(5.0) + " английских фунтов стерлингов)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("GBR")},
         "5-00 GBR (" + CurrencyInWord(5.0) + " английских фунтов стерлингов)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("978")},
         "5-00 EUR (" + CurrencyInWord(5.0) + " евро)"},
        {"CURPROPIS",
         {Value::integer(5), Value::text("EUR")},
         "5-00 EUR (" + CurrencyInWord(5.0) + " евро)"},
        {"CURPROPIS", {Value::integer(5), Value::text("392")}, CurrencyInWord(5.0)},
        // A blank at the cut survives, as the field kept it (leading) or dropped it (trailing).
        {"JOINPIECES", {Value::integer(5), Value::text("ООО"), Value::text("Лютик")}, "ООО  Лютик"},
        {"JOINPIECES", {Value::integer(4), Value::text("ООО"), Value::text("Лютик")}, "ООО Лютик"},
        {"JOINPIECES", {Value::integer(3), Value::text("ООО"), Value::text(" Лютик")}, "ООО Лютик"},
        {"JOINPIECES", {Value::integer(3), Value::text("Лют"), Value::text("ик ")}, "Лютик"},
        {"JOINPIECES",
         {Value::integer(3), Value::text("Оп "), Value::text(""), Value::text("ата")},
         "Оп    ата"},
        {"JOINPIECES", {Value::integer(63), Value::text(" Оплата "), Value::text("")}, " Оплата"},
        {"JOINPIECES", {Value::integer(63), Value(), Value()}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(t, c.name, c.args), c.expected) << c.name << " " << c.args[0].asText();
    // Names are found whatever their case, as templates write them.
    EXPECT_NE(t.find("RubToStr"), nullptr);
}

// The currency documents' functions format with the report's separator, whatever the process's
// locale, and work in exact kopecks and ten-thousandths.
TEST(ReportFunctions, CurrencyFunctionsUnderBothSeparators) {
    const std::string words1234 = CurrencyInWord(Money::fromKopecks(123450));
    const std::string words92 = CurrencyInWord(Money::fromKopecks(9250));
    const struct {
        const char* name;
        std::vector<Value> args;
        std::string dot;    // with "." as the separator
        std::string comma;  // with ","
    } cases[] = {
        {"CURPROPIS",
         {Value::floating(1234.5), Value::integer(840)},
         "1234-50 USD (" + words1234 + " долларов США)",
         "1234,50 USD (" + words1234 + " долларов США)"},
        {"CURPROPIS",
         {Value::decimal(123450, 2), Value::text("eur")},
         "1234-50 EUR (" + words1234 + " евро)",
         "1234,50 EUR (" + words1234 + " евро)"},
        {"CURPROPIS", {Value::decimal(123450, 2), Value::text("392")}, words1234, words1234},
        {"CURPROPIS", {Value::integer(0), Value::integer(840)}, "", ""},
        {"KURSCONVERTPROPIS",
         {Value::floating(1.0825), Value::integer(0)},
         "1 EUR равен 1.0825 USD",
         "1 EUR равен 1,0825 USD"},
        {"KURSCONVERTPROPIS",
         {Value::decimal(12, 1), Value()},
         "1 EUR равен 1.2000 USD",
         "1 EUR равен 1,2000 USD"},
        {"KURSCONVERTPROPIS", {Value::integer(0), Value::integer(1)}, "", ""},
        {"KURSRUBPROPIS",
         {Value::floating(92.5), Value::integer(840)},
         "92.50 руб (" + words92 + " рублей за 1 доллар США)",
         "92,50 руб (" + words92 + " рублей за 1 доллар США)"},
        // Ten-thousandths round half away from zero to kopecks: 92.4950 is 92.50.
        {"KURSRUBPROPIS",
         {Value::decimal(924950, 4), Value::text("EUR")},
         "92.50 руб (" + words92 + " рублей за 1 евро)",
         "92,50 руб (" + words92 + " рублей за 1 евро)"},
        {"KURSRUBPROPIS",
         {Value::decimal(9250, 2), Value::text("826")},
         "92.50 руб (" + words92 + " рублей за 1 английский фунт стерлингов)",
         "92,50 руб (" + words92 + " рублей за 1 английский фунт стерлингов)"},
        {"KURSRUBPROPIS",
         {Value::decimal(9250, 2), Value::text("CAD")},
         "92.50 руб (" + words92 + " рублей за 1 канадский доллар)",
         "92,50 руб (" + words92 + " рублей за 1 канадский доллар)"},
        {"KURSRUBPROPIS", {Value::decimal(9250, 2), Value::text("RUB")}, words92, words92},
        {"KURSRUBPROPIS", {Value::integer(0), Value::text("USD")}, "", ""},
        {"UMOFLOAT", {Value::floating(1234.5)}, "1234-50", "1234-50"},
        {"UMOFLOAT", {Value::text("0.1")}, "0-10", "0-10"},
        {"UMOFLOAT", {Value::decimal(-550, 2)}, "-5-50", "-5-50"},
        // Beyond what a double holds to the kopeck.
        {"UMOFLOAT",
         {Value::decimal(1234567890123456789, 2)},
         "12345678901234567-89",
         "12345678901234567-89"},
        {"KODPLTOSTR", {Value::integer(3)}, "электронно", "электронно"},
        {"KODPLTOSTR", {Value::text("1.5")}, "", ""},
    };
    MapBanks banks;
    for (const char sep : {'.', ','}) {
        report::FunctionTable t;
        registerReportFunctions(t, banks, sep);
        for (const auto& c : cases)
            EXPECT_EQ(call(t, c.name, c.args), sep == '.' ? c.dot : c.comma)
                << c.name << " " << c.args[0].asText() << " with '" << sep << "'";
    }
    // The words themselves never hold a "." that the replacement would touch.
    EXPECT_EQ(words1234.find('.'), std::string::npos);
}

// The lookup over the bank table: found from the first row, and a table being printed stays on
// its row.
TEST(ReportFunctions, DatasetLookupSearchesTheBankTableAndComesBack) {
    TempDir dir;
    const auto path = (dir / "BANK.DBF").string();
    xbase::DbfTable::create(path, fieldDefinitions(TableId::Bank));
    xbase::DbfTable bank(path, "DBank");
    bank.open();
    for (const auto& [bic, name, city] : {std::tuple{"044525225", "ПАО СБЕРБАНК", "МОСКВА"},
                                          std::tuple{"040702615", "БАНК", "СТАВРОПОЛЬ"}}) {
        bank.append();
        bank.setText("MFOPL", bic);
        bank.setText("BANKPL", name);
        bank.setText("GORPL", city);
        bank.post();
    }
    bank.last();
    DatasetBankLookup lookup(bank);
    EXPECT_EQ(BankName(lookup, "044525225"), "ПАО СБЕРБАНК");
    EXPECT_EQ(BankAdres(lookup, "040702615"), "СТАВРОПОЛЬ");
    EXPECT_EQ(BankName(lookup, "111111111"), kBankNotInDirectory);
    EXPECT_EQ(bank.text("MFOPL"), "040702615");
    bank.close();
    // A closed table is opened for the search and closed again.
    EXPECT_EQ(BankKorSchet(lookup, "044525225"), "");
    EXPECT_FALSE(bank.isOpen());
}

TEST(ReportFiles, TheBanksPrintFormIsOnlyAPlainFileInDoc) {
    TempDir root;
    const auto doc = root / "Doc";
    std::filesystem::create_directories(doc / "sub");
    std::filesystem::create_directories(root / "program");
    for (const auto* f : {"Doc/PLAT01.frf", "Doc/sub/x.frf", "secret.frf"})
        std::ofstream(root.path() / f) << "x";
    std::filesystem::create_symlink(root / "secret.frf", doc / "link.frf");
    const struct {
        const char* plategka;
        bool accepted;
    } cases[] = {
        {"PLAT01.frf", true}, {"plat01.FRF", true},   {" PLAT01.frf ", true},
        {"", false},          {"missing.frf", false}, {"../secret.frf", false},
        {"sub/x.frf", false}, {"sub\\x.frf", false},  {"/etc/passwd", false},
        {"..", false},        {"link.frf", false},    {"sub", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bankPrintForm(doc, c.plategka).has_value(), c.accepted) << c.plategka;
    EXPECT_EQ(paymentOrderReportPath(doc, "PLAT01.frf", root / "program"), doc / "PLAT01.frf");
    EXPECT_EQ(paymentOrderReportPath(doc, "../secret.frf", root / "program"),
              root / "program" / "Платежное поручение.frf");
}

// Every shipped template reads, and names only functions the program registers.
TEST(ReportFiles, ShippedTemplatesLoadAndCallOnlyKnownFunctions) {
    MapBanks banks;
    report::FunctionTable t;
    registerReportFunctions(t, banks);
    const std::filesystem::path dir =
        std::filesystem::path(lv::test::sourceDir()) / "resources/reports";
    for (const char* name :
         {kPaymentOrderReport, kDocumentListReport, kArchiveListReport, kPaymentsRegisterReport,
          kPartnersReport, kBanksReport, kTextDocumentReport}) {
        SCOPED_TRACE(name);
        const auto tmpl = report::ReportTemplate::load(reportPath(dir, name));
        EXPECT_NO_THROW(tmpl.check(t));
    }
}

}  // namespace
}  // namespace lv::core
