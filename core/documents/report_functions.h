#pragma once
// The program's report functions, registered by name with a report's function table, so that
// templates print amounts in words and bank requisites: RUBTOSTR, NUMBERTOSTR, KODPLTOSTR,
// BANKNAME, BANKADRES, BANKKORSCHET, CURRENCYINWORD, CURPROPIS, JOINPIECES, and the exchange
// rates and amounts of the currency documents: KURSCONVERTPROPIS, KURSRUBPROPIS, UMOFLOAT. Every
// argument is evaluated by the report before the function sees it. Amounts are read as exact
// kopecks and rates as exact ten-thousandths (rounded half away from zero), never as doubles.
//
// Where a function formats a number with decimals, the separator is the report's own (the
// argument of registerReportFunctions), never the process's locale; some functions then replace
// it by "-" as the printed forms want (see each).
//
// The bank functions read the bank directory through BankLookup, so that they are tested
// without tables; DatasetBankLookup is the lookup over the BANK table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/money.h"
#include "platform/data/dataset.h"
#include "platform/report/model/expression.h"

namespace lv::core {

// The fields of a bank directory row the report functions print (untrimmed, as stored).
struct BankEntry {
    std::string name1;          // BANKPL
    std::string name2;          // BANKPL1
    std::string city;           // GORPL
    std::string region;         // REGIONPL
    std::string correspondent;  // KSRPL
};

class BankLookup {
  public:
    virtual ~BankLookup() = default;
    // The first bank of that identification code; nullopt when there is none.
    virtual std::optional<BankEntry> findBank(std::string_view bic) = 0;
};

// Searches BANK from its first row by MFOPL; the table is opened for the search when it is
// closed, and a table the report is printing returns to its row.
class DatasetBankLookup final : public BankLookup {
  public:
    explicit DatasetBankLookup(data::Dataset& bank) : bank_(bank) {}
    std::optional<BankEntry> findBank(std::string_view bic) override;

  private:
    data::Dataset& bank_;
};

// A directory without banks, for reports printed where no bank table is at hand.
class NoBanks final : public BankLookup {
  public:
    std::optional<BankEntry> findBank(std::string_view) override { return std::nullopt; }
};

// What BANKNAME prints for a code the directory does not hold.
inline constexpr const char* kBankNotInDirectory = "В справочнике банков отсутствует";

// Adds the functions to the table; the lookup must outlive the table's use. 'decimalSeparator'
// is the report's separator for the numbers the functions format.
void registerReportFunctions(report::FunctionTable& table, BankLookup& banks,
                             char decimalSeparator = '.');

// The functions one by one (also for code that prints without a template).
std::string ReportNumberToStr(double value);  // "Двадцать один "
std::string KodPltToStr(const data::Value& code);  // "почтой", "телеграфом", "электронно", ""
// A non-zero amount formatted "0.00" with the separator, the currency's frame by its numeric or
// letter code (124/CAD, 810/RUB, 826/GBR, 840/USD, 978/EUR) around the words of CURRENCYINWORD;
// any other currency the words alone; then every "." becomes "-". Empty for a zero amount.
std::string CurPropis(Money amount, std::string_view currencyCode, char decimalSeparator = '.');
// Rates are ten-thousandths: 92.5 is 925000.
// Empty for a zero rate, else "1 EUR равен " + the rate "0.0000" with the separator + " USD".
std::string KursConvertPropis(std::int64_t rate, char decimalSeparator = '.');
// Empty for a zero rate, else the rate "0.00" with the separator + " руб (" + the words of the
// rate + " рублей за 1 <currency>)" for CAD, GBR, USD, EUR (numeric or letter code); any other
// currency the words alone. No "." is replaced.
std::string KursRubPropis(std::int64_t rate, std::string_view currencyCode,
                          char decimalSeparator = '.');
// The amount "0.00" with "-" in place of the separator, whatever it is: 1234.50 "1234-50".
std::string UmoFloat(Money amount);
// 'units' / 10^scale with exactly 'scale' decimals after the separator ("-12.05").
std::string FormatFixed(std::int64_t units, int scale, char decimalSeparator);
std::string BankName(BankLookup& banks, std::string_view bic);
std::string BankAdres(BankLookup& banks, std::string_view bic);
std::string BankKorSchet(BankLookup& banks, std::string_view bic);

}  // namespace lv::core
