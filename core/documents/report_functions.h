#pragma once
// The program's report functions, registered by name with a report's function table, so that
// templates print amounts in words and bank requisites: RUBTOSTR, NUMBERTOSTR, KODPLTOSTR,
// BANKNAME, BANKADRES, BANKKORSCHET, CURRENCYINWORD, CURPROPIS, JOINPIECES. Every argument is
// evaluated by the report before the function sees it; amounts are read as numbers.
//
// The bank functions read the bank directory through BankLookup, so that they are tested
// without tables; DatasetBankLookup is the lookup over the BANK table.

#include <optional>
#include <string>
#include <string_view>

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

// Adds the nine functions to the table; the lookup must outlive the table's use.
void registerReportFunctions(report::FunctionTable& table, BankLookup& banks);

// The functions one by one (also for code that prints without a template).
std::string ReportNumberToStr(double value);  // "Двадцать один "
std::string KodPltToStr(const data::Value& code);  // "почтой", "телеграфом", "электронно", ""
std::string CurPropis(double amount, std::string_view currencyCode);
std::string BankName(BankLookup& banks, std::string_view bic);
std::string BankAdres(BankLookup& banks, std::string_view bic);
std::string BankKorSchet(BankLookup& banks, std::string_view bic);

}  // namespace lv::core
