#include "rubdocs/directories/account_key.h"

#include "platform/base/error.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

char CalcAccountKey(std::string_view bic, std::string_view account) {
    if (bic.size() != 9 || !allDigits(bic)) {
        throw Error("Неверный БИК банка: \"" + std::string(bic) + "\"");
    }
    if (account.size() != 20 || !allDigits(account)) {
        throw Error("Неверный номер счета: \"" + std::string(account) + "\"");
    }
    std::string key;
    if (bic.substr(6, 2) != "00") {
        key = std::string(bic.substr(6, 3));
    } else {
        key = '0' + std::string(bic.substr(4, 2));
    }
    key += account;
    key[11] = '0';
    static constexpr std::string_view kWeights = "71371371371371371371371";
    int sum = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        sum += ((key[i] - '0') * (kWeights[i] - '0')) % 10;
    }
    return static_cast<char>('0' + (sum % 10) * 3 % 10);
}

std::string MakeTransitAccount(std::string_view bic, std::string_view account) {
    std::string result(account);
    if (result.size() != 20) {
        throw Error("Неверный номер счета: \"" + std::string(account) + "\"");
    }
    result[13] = '2';
    result[8] = CalcAccountKey(bic, result);
    return result;
}

bool AccountKeyMatches(std::string_view bic, std::string_view account) {
    try {
        return CalcAccountKey(bic, account) == account[8];
    } catch (const Error&) {
        return false;
    }
}

}  // namespace lv::rubdocs
