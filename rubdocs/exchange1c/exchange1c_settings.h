#pragma once
// The rules of the 1C exchange window that need no window: the two file names it keeps in
// Bases/Import.ini, the opening balance typed into it, and the file name as typed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/money.h"

namespace lv::rubdocs::ex1c {

inline constexpr const char* kSettingsFile = "Bases/Import.ini";  // under the data root
inline constexpr const char* kSettingsSection = "Exchange1C";
inline constexpr const char* kSettingsUnwritable = "Нет доступа к конфигурационному файлу.";
inline constexpr const char* kBadOpeningBalance =
    "Недопустимый входящий остаток по расчетному счету!";

struct ExchangeFileNames {
    std::string importName;
    std::string exportName;
};

// The names last used, trimmed. A missing file or key gives an empty name: the drive root the
// names used to default to means nothing here, and an empty export name already has its own
// place (Export.txt in Exchange1C beside the program).
ExchangeFileNames ReadExchangeFileNames(const std::filesystem::path& dataRoot);
// Writes both names trimmed, keeping the rest of the file. Throws lv::Error with
// kSettingsUnwritable when the file cannot be written.
void WriteExchangeFileNames(const std::filesystem::path& dataRoot, const ExchangeFileNames& names);

// The name with every double quote removed (a name pasted from a file manager comes quoted).
std::string WithoutQuotes(std::string_view name);

// Whether a typed character may go into the balance field: digits and a decimal separator,
// "." or "," whatever the locale says (Backspace and Delete are keys, not characters). Signs are
// refused: the opening balance is never negative.
bool OpeningBalanceChar(char32_t c);
// The balance as typed: digits with at most one "." or ",", blanks around allowed; any number of
// decimals, rounded half away from zero to kopecks on the exact digits. nullopt for anything
// else, an empty text included.
std::optional<Money> ParseOpeningBalance(std::string_view text);
// The amount in its shortest form with "." as the decimal point: 1500, 1500.5, 1500.05.
std::string ShortestAmount(Money amount);
// The balance as the exchange file's account section takes it: the shortest form, "0.00" for an
// empty text; nullopt when the text is not a balance.
std::optional<std::string> OpeningBalanceForExport(std::string_view text);

}  // namespace lv::rubdocs::ex1c
