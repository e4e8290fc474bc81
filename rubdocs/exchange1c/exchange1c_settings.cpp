/*
 * Reads and writes the two exchange file names in the settings INI under the data root, and turns
 * a typed opening balance into kopecks and back into the text the export writes. Reading treats a
 * file that will not load as empty names. Writing loads the file, replaces both keys and saves,
 * and turns any failure into the one kSettingsUnwritable message. ParseOpeningBalance checks and
 * rounds the text, and OpeningBalanceForExport passes its result through ShortestAmount.
 */
#include "rubdocs/exchange1c/exchange1c_settings.h"

#include <cstdint>

#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::rubdocs::ex1c {

namespace fs = std::filesystem;

namespace {

constexpr const char* kImportKey = "ImportFileName";
constexpr const char* kExportKey = "ExportFileName";
// Kopecks fit an int64 with room to spare below this many whole-ruble digits.
constexpr std::size_t kMaxRubleDigits = 15;

// Reading and writing both resolve the file here, so they touch the same file; the tests find it
// as bases/import.ini.
fs::path settingsPathOf(const fs::path& dataRoot) {
    return resolvePath(dataRoot, kSettingsFile);
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

ExchangeFileNames ReadExchangeFileNames(const fs::path& dataRoot) {
    IniFile ini;
    try {
        ini.load(settingsPathOf(dataRoot));
    } catch (const Error&) {
        return {};  // an unreadable file is as good as none: the names start empty
    }
    return {trimmed(ini.readString(kSettingsSection, kImportKey)),
            trimmed(ini.readString(kSettingsSection, kExportKey))};
}

void WriteExchangeFileNames(const fs::path& dataRoot, const ExchangeFileNames& names) {
    const fs::path path = settingsPathOf(dataRoot);
    try {
        IniFile ini;
        // The file is loaded before the two keys are set, so the save keeps its other sections and
        // keys.
        ini.load(path);
        ini.writeString(kSettingsSection, kImportKey, trimmed(names.importName));
        ini.writeString(kSettingsSection, kExportKey, trimmed(names.exportName));
        ini.save(path);
    } catch (const Error&) {
        throw Error(kSettingsUnwritable);
    } catch (const std::system_error&) {
        throw Error(kSettingsUnwritable);
    }
}

std::string WithoutQuotes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name)
        if (c != '"') out += c;
    return out;
}

bool OpeningBalanceChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || c == U'.' || c == U',';
}

std::optional<Money> ParseOpeningBalance(std::string_view text) {
    const std::string_view s = trim(text);
    std::string_view whole = s;
    std::string_view fraction;
    // Only the first "." or "," splits the text; a second separator of either kind, as in "1,2.3",
    // refuses it.
    if (const auto sep = s.find_first_of(".,"); sep != std::string_view::npos) {
        whole = s.substr(0, sep);
        fraction = s.substr(sep + 1);
        if (fraction.find_first_of(".,") != std::string_view::npos) return std::nullopt;
    }
    // A lone "." is refused, but "7." and ".5" pass, since only one side may be empty.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // At most 15 digits keeps every result, 99999999999999999 kopecks at most, and its rounding
    // step far inside int64.
    if (whole.size() > kMaxRubleDigits) return std::nullopt;
    // The digit check also refuses signs, inner blanks and "1e3".
    for (const std::string_view part : {whole, fraction})
        for (const char c : part)
            if (!isAsciiDigit(c)) return std::nullopt;
    std::int64_t kopecks = 0;
    for (const char c : whole) kopecks = kopecks * 10 + (c - '0');
    // The fraction is padded or cut to two digits: "1500.5" gives 1500, 15005, 150050. Only the
    // third decimal is then looked at, so "2.125" becomes 213 and "0.0049999" stays 0.
    for (std::size_t i = 0; i < 2; ++i)
        kopecks = kopecks * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    // Half away from zero on the exact digits: the third decimal decides.
    if (fraction.size() > 2 && fraction[2] >= '5') ++kopecks;
    return Money::fromKopecks(kopecks);
}

std::string ShortestAmount(Money amount) {
    std::string s = amount.format();  // always two decimals
    while (s.back() == '0') s.pop_back();
    // A bare dot means both decimals were zero: "1500.00" becomes "1500." and then "1500", and
    // zero becomes "0".
    if (s.back() == '.') s.pop_back();
    return s;
}

std::optional<std::string> OpeningBalanceForExport(std::string_view text) {
    // Blank text is handled before parsing, which would refuse it, and it gives "0.00" rather than
    // the "0" of ShortestAmount.
    if (trim(text).empty()) return std::string("0.00");
    const auto balance = ParseOpeningBalance(text);
    if (!balance) return std::nullopt;
    return ShortestAmount(*balance);
}

}  // namespace lv::rubdocs::ex1c
