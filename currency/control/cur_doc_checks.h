#pragma once
// What the currency-control dialogs check when the user saves, and what they compute as the
// user types: pure functions over the packet's current row, so that a dialog only binds
// widgets and shows the verdict.
//
// A dialog's checks are one table, run in order; the first that fails names its message and
// the field that gets the focus. The tests of the table:
//   - NotAboveZero: the value as a whole number (a real value rounded, halves to even; an empty
//     field is 0) is 0 or less;
//   - NotAboveZeroReal: the real value is 0 or less (empty: 0);
//   - Empty: the field is null or holds the empty text (as the packet writes no attribute for
//     either);
//   - NotLength: the trimmed text has not exactly `length` characters;
//   - SaleOrderSum: SumAll - SumInside differs from SumOst at four decimals.
//
// Amounts and rates are computed in fixed point with four decimals (CurFixed): a product or a
// quotient is the exact result rounded to four places, halves to even. The r8 fields of the
// packets are doubles; a double enters fixed point through its shortest decimal form, so that
// 1.25 is 1.2500 and 0.1 is 0.1000, never a binary neighbour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::currency {

// A value with four decimal places, in units of 0.0001.
struct CurFixed {
    std::int64_t units = 0;

    static CurFixed fromDouble(double d);
    // The field's value (null: 0).
    static CurFixed of(const data::Dataset& ds, std::string_view field);
    double toDouble() const { return static_cast<double>(units) / 10000.0; }
    // Rounded to a whole number, halves to even.
    std::int64_t rounded() const;
    friend bool operator==(CurFixed, CurFixed) = default;
};
CurFixed operator-(CurFixed a, CurFixed b);
CurFixed curMultiply(CurFixed a, CurFixed b);
// b must not be 0.
CurFixed curDivide(CurFixed a, CurFixed b);

enum class CurCheckKind { NotAboveZero, NotAboveZeroReal, Empty, NotLength, SaleOrderSum };

struct CurCheck {
    CurCheckKind kind;
    const char* field;
    const char* message;
    int length = 0;  // NotLength
};

struct CurCheckFailure {
    std::string message;
    std::string field;  // the field whose edit gets the focus
};

// The checks of a dialog (TfrmCurDemand, ...) on the page the caller showed ("" for dialogs
// without pages); empty for dialogs that always save.
const std::vector<CurCheck>& curDocChecks(std::string_view dialog, std::string_view page);
// The first failing check of the table, nullopt when all pass.
std::optional<CurCheckFailure> RunCurChecks(const data::Dataset& packet,
                                            const std::vector<CurCheck>& checks);

// The purchase application, on leaving the rate: SumSell = SumBuy x Kurs.
void CalcCurPurchaseCover(data::Dataset& packet);
// The conversion application, on leaving the rate or the amount sold: for EUR sold SumBuy =
// SumSell x Kurs, for USD sold SumBuy = SumSell / Kurs; nothing when the rate is 0 or another
// currency is sold. `currencySold` is what the dialog shows for CurrencySell.
void CalcCurConversion(data::Dataset& packet, std::string_view currencySold);
// The order of sale: leaving SumAll copies it into SumInside; leaving SumInside sets SumOst.
void CalcCurSaleOrderAll(data::Dataset& packet);
void CalcCurSaleOrderInside(data::Dataset& packet);

// The five currencies the dialogs and reports know. The pound sterling is "GBR" here, in the
// packets and the printed texts alike: that is the letter code the bank reads.
struct CurCurrency {
    int code;
    const char* letter;
    const char* name;
};
const std::vector<CurCurrency>& curCurrencies();
const CurCurrency* curCurrencyByCode(int code);
// The currency letters of the applications' lists, in their order.
inline constexpr const char* kCurApplicationCurrencies[] = {"USD", "EUR", "CAD", "GBR"};

// A deal passport's Period: a whole number shorter than four characters (trimmed) gets leading
// zeros up to four digits; any other text stays as typed.
std::string PadCurPeriod(std::string_view text);

// An account that a certificate's grid or edit takes: 20 characters, trimmed.
inline constexpr const char* kCurAccountLengthText = "Недопустимая длина счета!";
bool CurAccountLengthOk(std::string_view account);

inline constexpr const char* kCurErrorCaption = "Ошибка";

// ---- amounts as wide as the documents' amount column

// The amount fields of the currency-control packets and their detail rows (sums sold, bought,
// paid, owed, of contracts and tranches); rates, percentages and shares are no amounts.
bool IsCurAmountField(std::string_view field);
// A typed amount (a cell's or an edit's text) wider than the documents' amount column holds,
// 999 999 999 999.99 either way; the dialogs judge signs and zeros in their own checks.
bool CurAmountTextTooWide(std::string_view text);
// An amount field of the current row holding an amount that wide (a null field holds none).
bool CurAmountTooWide(const data::Dataset& ds, std::string_view field);
// The first amount field of the current row holding such an amount; nullopt when none.
std::optional<std::string> CurTooWideAmount(const data::Dataset& ds);
// Every row of a detail dataset (in browse state) judged so; the dataset stays where it was.
std::optional<std::string> CurTooWideAmountInRows(data::Dataset& ds);

}  // namespace lv::currency
