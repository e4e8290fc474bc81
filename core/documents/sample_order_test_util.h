#pragma once
// The two parties of the sample payment order that the print tests fill in, and what the payment
// order form prints for them: one sample, so that every printed order is checked against it.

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

// The form's fields that print them.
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
