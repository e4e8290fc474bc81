/*
 * Judges document numbers. JudgeTypedNumber reads trimmed, digits-only text into a long long.
 * JudgeDocumentNumber then checks range, zero and the "000" ending in that order. So a number
 * above the editor's largest is NotWhole even when it ends in "000".
 */
#include "core/documents/document_number.h"

#include "platform/base/text.h"

namespace lv::core {

bool IsRefusedDocNumber(long long number) {
    // The bound of 1000 keeps three-digit numbers and zero out of the refusal.
    return number >= 1000 && number % 1000 == 0;
}

TypedNumber JudgeDocumentNumber(std::optional<long long> number, long long maxNumber) {
    if (!number || *number < 0 || *number > maxNumber) return {NumberVerdict::NotWhole, 0};
    if (*number == 0) return {NumberVerdict::Zero, 0};
    if (IsRefusedDocNumber(*number)) return {NumberVerdict::EndsInZeros, *number};
    return {NumberVerdict::Good, *number};
}

TypedNumber JudgeTypedNumber(std::string_view text, long long maxNumber) {
    const std::string_view s = trim(text, Blanks::Whitespace);
    std::optional<long long> n;
    // Leading zeros count for nothing; more digits than any number holds are no number.
    const std::size_t lead = s.find_first_not_of('0');
    // Any number of leading zeros is allowed ("01000" reads 1000). At most 18 significant digits
    // keeps the loop below the long long limit, since eighteen nines still fit.
    if (!s.empty() && s.find_first_not_of("0123456789") == s.npos &&
        (lead == s.npos || s.size() - lead <= 18)) {
        long long v = 0;
        for (char c : s) v = v * 10 + (c - '0');
        n = v;
    }
    return JudgeDocumentNumber(n, maxNumber);
}

const char* NumberVerdictText(NumberVerdict verdict) {
    switch (verdict) {
        case NumberVerdict::NotWhole:
            return kNumberNotWholeText;
        case NumberVerdict::Zero:
            return kNumberZeroText;
        case NumberVerdict::Good:
        case NumberVerdict::EndsInZeros:
            return nullptr;
    }
    return nullptr;
}

}  // namespace lv::core
