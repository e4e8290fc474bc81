#pragma once
// The check of a list of salary crediting to employees' accounts: a DBF table that the client's
// accounting program writes and the bank loads as it is. The Payroster plug-in runs it on a file
// before it is attached, and the salary-card lists run the same check in the program, so that a
// list gets one verdict wherever it is checked.
//
// Layouts, told apart by field names (letter case ignored):
//   on-demand accounts: the fields f, i and o all present; names f, i, o; numbers schet, summa
//   card accounts:      any other table;  names kassa, litera, fam, im, ot; numbers schet, summa
// A name field must have the stored type letter C, schet and summa N (a float field, F, is
// refused: it holds no exact decimals).
//
// Numbers are read from the field's text as fixed point with four decimals, halves rounded to
// even, so that no binary fraction enters a test, the count or the total. An account number is a
// whole number from 1 to 9 999 999; an amount is not negative and has at most two decimals. A
// record whose names are blank and whose account is 0 is an empty line of the list and is
// skipped, but only when its amount is 0 too: an amount nobody receives would otherwise vanish
// from a summary that the client confirms as the list's total.
//
// The first bad record ends the check with its one line; missing or mistyped fields are all
// listed, and the records are then not read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lv::plugins {

enum class SalaryListLayout { OnDemand, Card };

struct SalaryListCheck {
    // Why the table could not be read (the table engine's text); when set, nothing else holds.
    std::string failure;
    SalaryListLayout layout = SalaryListLayout::Card;
    // The lines of what is wrong, each ended by CR LF; empty when the list is valid.
    std::string errors;
    // Records with an amount above 0, and their sum in ten-thousandths of a ruble.
    std::int64_t count = 0;
    std::int64_t total = 0;

    bool valid() const { return failure.empty() && errors.empty(); }
};

// Checks the table at `path`. `maxErrorChars` > 0 cuts the error text to that many characters
// after every line added (the plug-in's message has room for 255); 0 keeps every line. A path
// that is not a regular file is refused without being opened. Never throws for anything in the
// file; only running out of memory leaves as std::bad_alloc.
SalaryListCheck checkSalaryList(const std::string& path, std::size_t maxErrorChars);

// The summary of a valid list, wrapped for a message: its layout's heading, the count and the
// total with two decimals and a point whatever the locale.
std::string salaryListSummary(const SalaryListCheck& check);

// The refusal as the program's own open dialogs show it, where the text has no length limit:
// "Неверный формат файла:\r\n" + the lines, wrapped at 22 columns with the break text "\r\n  " and
// the summary's break characters. A table that could not be read gives the line "Ошибка при
// открытии:\r\n" + why. Call checkSalaryList with maxErrorChars 0 for these.
std::string salaryListRefusal(const SalaryListCheck& check);
// The same for lines from another check of a list (an INI list's).
std::string salaryListRefusal(std::string_view lines);

// The number of a DBF numeric field's text in ten-thousandths, halves to even; 0 for a blank
// field; nullopt for text that is no number or a number too large for 64 bits.
std::optional<std::int64_t> fixedPoint4(std::string_view text);

// The error lines, as the check writes them.
inline constexpr std::string_view kWrongSchet = "- неверные значения поля \"schet\"\r\n";
inline constexpr std::string_view kWrongSumma = "- неверные значения поля \"summa\"\r\n";
inline constexpr std::string_view kBlankFi = "- незаполнены значения полей \"f\" или \"i\"\r\n";
inline constexpr std::string_view kBlankFamIm =
    "- незаполнены значения полей \"fam\" или \"im\"\r\n";
inline constexpr std::string_view kAmountWithoutRecipient =
    "- ненулевая сумма в записи без получателя и счета\r\n";

}  // namespace lv::plugins
