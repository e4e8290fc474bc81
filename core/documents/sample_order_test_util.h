#pragma once
// The sample payment order that the print and copy tests fill in (its two parties and its budget
// fields), and what the payment order form prints for the parties: one sample for every test.

#include <map>
#include <string>
#include <utility>

namespace lv::core::testing {

// The payer's and the payee's fields of a DOK or SELFDOK row.
inline constexpr std::pair<const char*, const char*> kSampleParties[] = {
    {"INNPL", "7707083893"},       {"KPPPL", "773601001"},
    {"PLAT1", "ООО \"Ромашка\""},  {"NSCHPL", "40702810900000000001"},
    {"BANKPL", "ПАО БАНК ВОСТОК"}, {"GORPL", "г. МОСКВА"},
    {"MFOPL", "044525225"},        {"KSRPL", "30101810400000000225"},
    {"INNPOL", "7702070139"},      {"KPPPOL", "770201001"},
    {"POL1", "АО \"Лютик\""},      {"NSCHPOL", "40702810500000000002"},
    {"BANKPOL", "АО БАНК ЗАПАД"},  {"GORPOL", "г. ТВЕРЬ"},
    {"MFOPOL", "042809679"},       {"KSRPOL", "30101810700000000679"},
};

// The budget fields of a tax payment: the payer's status and 104 to 110.
inline constexpr std::pair<const char*, const char*> kSampleBudgetFields[] = {
    {"POLE101", "01"},         {"POLE104", "18210102010011000110"},
    {"POLE105", "45382000"},   {"POLE106", "ТП"},
    {"POLE107", "МС.02.2026"}, {"POLE108", "0"},
    {"POLE109", "0"},          {"POLE110", "1"},
};

// The form's fields that print the parties.
inline const std::map<std::string, std::string>& samplePartiesPrinted() {
    static const std::map<std::string, std::string> printed = {
        {"60", "ИНН 7707083893"},
        {"102", "КПП 773601001"},
        {"8", "ООО \"Ромашка\""},
        {"9", "40702810900000000001"},
        {"10", "ПАО БАНК ВОСТОК г. МОСКВА"},
        {"11", "044525225"},
        {"12", "30101810400000000225"},
        {"13", "АО БАНК ЗАПАД г. ТВЕРЬ"},
        {"14", "042809679"},
        {"15", "30101810700000000679"},
        {"61", "ИНН 7702070139"},
        {"103", "КПП 770201001"},
        {"16", "АО \"Лютик\""},
        {"17", "40702810500000000002"},
    };
    return printed;
}

}  // namespace lv::core::testing
