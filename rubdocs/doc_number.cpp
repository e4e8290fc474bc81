#include "rubdocs/doc_number.h"

#include <cstdio>

#include "platform/base/text.h"
#include "rubdocs/doc_text.h"

namespace lv::rubdocs {

bool IsRefusedDocNumber(long long number) {
    return number >= 1000 && number % 1000 == 0;
}

bool IsRefusedDocNumberText(std::string_view text) {
    const auto value = digitsValue(trimmed(text));
    return value && IsRefusedDocNumber(*value);
}

RefusedNumberFragments SplitRefusedNumber(long long number) {
    char last[8];
    std::snprintf(last, sizeof last, "%.3lld", number % 1000);
    return {std::to_string(number / 1000), last};
}

std::string CorrectionCaption(long long number) {
    return "Исправить на " + std::to_string(number + 1);
}

}  // namespace lv::rubdocs
