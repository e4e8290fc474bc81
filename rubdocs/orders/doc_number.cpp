/*
 * Splits a refused number for display and builds the correcting caption.
 */
#include "rubdocs/orders/doc_number.h"

#include <cstdio>

namespace lv::rubdocs {

RefusedNumberFragments SplitRefusedNumber(long long number) {
    char last[8];
    // "%.3lld" pads the remainder to three digits, so 20000 gives "20" and "000".
    std::snprintf(last, sizeof last, "%.3lld", number % 1000);
    return {std::to_string(number / 1000), last};
}

std::string CorrectionCaption(long long number) {
    return "Исправить на " + std::to_string(number + 1);
}

}  // namespace lv::rubdocs
