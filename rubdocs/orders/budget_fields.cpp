/*
 * Answers the budget-field checks of a tax payment with plain booleans. Directory codes go through
 * findInDirectory, which turns any Error into a failed check. Dates and periods are cut at fixed
 * 1-based character positions and judged by partInRange. CheckTaxPeriod hands any text without a
 * known period prefix to CheckTaxDocDate.
 */
#include "rubdocs/orders/budget_fields.h"

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

namespace {

// The scope opens a closed dataset only for the lookup and leaves an open one open; an error on
// opening or searching, such as a removed file, answers false.
bool findInDirectory(data::Dataset& ds, std::string_view code) {
    try {
        data::OpenForScope open(ds);
        return FindCodeFromFirst(ds, "KOD", code);
    } catch (const Error&) {
        return false;
    }
}

bool emptyOrZero(std::string_view code) {
    const std::string t = trimmed(code);
    return t.empty() || t == "0";
}

// Characters from..from+count-1 (1-based) without blanks, as a number in [lo, hi], and exactly
// `width` characters long.
bool partInRange(const std::string& text, std::size_t from, std::size_t width, long long lo,
                 long long hi) {
    // Removing blanks before counting makes a padded part fail: "МС.1 .2007" slices "1 " at 4..5,
    // which becomes "1", one character against a width of 2.
    const std::string fragment = withoutBlanks(charSlice(text, from, width));
    if (charCount(fragment) != width) return false;
    const auto v = digitsValue(fragment);
    return v && *v >= lo && *v <= hi;
}

// Positions 3 and 6 are the two dots of "dd.mm.yyyy".
bool dotsAt3And6(const std::string& text) {
    return charSlice(text, 3, 1) == "." && charSlice(text, 6, 1) == ".";
}

bool blankOrZeroDate(std::string_view text) {
    return trimmed(text) == "0" || isBlankDateText(text);
}

}  // namespace

bool CheckPayerStatus(data::Dataset& sprStat, std::string_view code) {
    return findInDirectory(sprStat, code);
}

// "0" must match exactly after trimming, so "00" is neither it nor 11 digits.
bool CheckOkato(std::string_view code) {
    const std::string t = trimmed(code);
    return t == "0" || (t.size() == 11 && allDigits(t));
}

bool CheckPaymentBasis(data::Dataset& sprOsnov, std::string_view code) {
    return emptyOrZero(code) || findInDirectory(sprOsnov, code);
}

bool CheckTaxPaymentType(data::Dataset& sprTip, std::string_view code) {
    return emptyOrZero(code) || findInDirectory(sprTip, code);
}

bool CheckTaxDocDate(std::string_view date) {
    if (blankOrZeroDate(date)) return true;
    const std::string text(date);
    if (!dotsAt3And6(text)) return false;
    // Each part is checked for width and range first, so "1.02.2007" fails on its day and
    // "01.02.07" on its year width.
    if (!partInRange(text, 1, 2, 1, 31) || !partInRange(text, 4, 2, 1, 12) ||
        !partInRange(text, 7, 4, 1900, 9999)) {
        return false;
    }
    const std::string whole = trimmed(text);
    // The final parse rejects days the ranges let through, such as 31.02 or 29.02 of a non-leap
    // year.
    return whole.size() == 10 && Date::parseDots(whole).has_value();
}

bool CheckTaxPeriod(std::string_view period, std::string_view payerStatus) {
    const std::string status = trimmed(payerStatus);
    if (status == "06" || status == "16" || status == "17") {
        // An empty period fails here, unlike for other statuses, while "1070 2000" passes as
        // 10702000.
        return allDigits(withoutBlanks(period));
    }
    if (blankOrZeroDate(period)) return true;
    const std::string text(period);
    if (!dotsAt3And6(text)) return false;
    const std::string prefix = charSlice(text, 1, 2);
    const std::string middle = charSlice(text, 4, 2);
    bool middleOk = false;
    if (prefix == "ГД") {
        middleOk = middle == "00";
    } else if (prefix == "ПЛ") {
        middleOk = middle == "01" || middle == "02";
    } else if (prefix == "КВ") {
        middleOk = middle == "01" || middle == "02" || middle == "03" || middle == "04";
    } else if (prefix == "МС") {
        middleOk = partInRange(text, 4, 2, 1, 12);
    } else {
        // No period prefix: "15.03.2007" has prefix "15" and is judged as a whole date.
        return CheckTaxDocDate(period);
    }
    return middleOk && partInRange(text, 7, 4, 1900, 9999);
}

bool IsNdsForTaxPayments(const std::filesystem::path& mainIni) {
    try {
        // Only the value 1 turns it on; 2, a missing key or file, or an Error reading it all
        // answer false.
        return IniFile(mainIni).readInteger("Config", "NDSNalog", 0) == 1;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace lv::rubdocs
