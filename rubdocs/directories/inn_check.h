#pragma once
// The control digits of an INN (taxpayer number): 10 digits for an organisation, 12 for a person.

#include <string>
#include <string_view>

namespace lv::rubdocs {

// True when the INN (blanks around it ignored) is valid; otherwise false and errorText holds the
// message: "Недопустимая длина ИНН" for a length other than 10 or 12, or the message of
// CheckInnLegal / CheckInnPersonal.
bool CheckInn(std::string_view inn, std::string& errorText);

// Throw lv::Error for an invalid 10-digit INN: "Неверная длина ИНН ЮЛ", "Ошибка при обработке
// ИНН ЮЛ" (a character that is not a digit), "Неверное значение ИНН ЮЛ" (wrong control digit).
void CheckInnLegal(std::string_view inn);
// The same for a 12-digit INN, with "ИП" in place of "ЮЛ".
void CheckInnPersonal(std::string_view inn);

}  // namespace lv::rubdocs
