/*
 * Checks the control digits of an INN. CheckInn trims the text, picks the 10- or 12-digit check by
 * character count and turns the Error they throw into false plus its message. Each check tests the
 * length, then that all characters are digits, then the control digits, each a weighted sum mod 11
 * mod 10.
 */
#include "rubdocs/directories/inn_check.h"

#include <array>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

namespace {

// The control digit of the first weights.size() digits.
template <std::size_t N>
int controlDigit(std::string_view digits, const std::array<int, N>& weights) {
    // Callers have already checked the length and that all are digits. For 7707083893:
    // 7·2+7·4+0·10+7·3+0·5+8·9+3·4+8·6+9·8 = 267; 267 % 11 = 3, and 3 % 10 = 3, the tenth digit. A
    // remainder of 10 becomes 0.
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i) sum += (digits[i] - '0') * weights[i];
    return sum % 11 % 10;
}

}  // namespace

void CheckInnLegal(std::string_view inn) {
    if (charCount(inn) != 10) throw Error("Неверная длина ИНН ЮЛ");
    if (!allDigits(inn)) throw Error("Ошибка при обработке ИНН ЮЛ");
    static constexpr std::array<int, 9> kWeights{2, 4, 10, 3, 5, 9, 4, 6, 8};
    if (controlDigit(inn, kWeights) != inn[9] - '0') throw Error("Неверное значение ИНН ЮЛ");
}

void CheckInnPersonal(std::string_view inn) {
    if (charCount(inn) != 12) throw Error("Неверная длина ИНН ИП");
    if (!allDigits(inn)) throw Error("Ошибка при обработке ИНН ИП");
    // The eleventh digit is the control of the first ten and the twelfth of the first eleven; both
    // must match.
    static constexpr std::array<int, 10> kWeights11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    static constexpr std::array<int, 11> kWeights12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    if (controlDigit(inn, kWeights11) != inn[10] - '0' ||
        controlDigit(inn, kWeights12) != inn[11] - '0') {
        throw Error("Неверное значение ИНН ИП");
    }
}

bool CheckInn(std::string_view inn, std::string& errorText) {
    // Trimmed first, so " 7830002293 " passes; the empty string goes to the default length
    // message. On success errorText is cleared.
    const std::string t = trimmed(inn);
    try {
        switch (charCount(t)) {
            case 10:
                CheckInnLegal(t);
                break;
            case 12:
                CheckInnPersonal(t);
                break;
            default:
                throw Error("Недопустимая длина ИНН");
        }
    } catch (const Error& e) {
        errorText = e.what();
        return false;
    }
    errorText.clear();
    return true;
}

}  // namespace lv::rubdocs
