#pragma once
// Where the program finds its report templates: the ones shipped beside the program, and the
// payment-order print form the bank delivers into Doc/ (named by the setting Plategka).

#include <filesystem>
#include <optional>
#include <string_view>

namespace lv::core {

// The templates shipped beside the program.
inline constexpr const char* kPaymentOrderReport = "Платежное поручение.frf";
inline constexpr const char* kDocumentListReport = "Список документов.frf";
inline constexpr const char* kArchiveListReport = "Список документов из архива.frf";
inline constexpr const char* kPaymentsRegisterReport = "Реестр платежей.frf";
inline constexpr const char* kPartnersReport = "Справочник партнеров.frf";
inline constexpr const char* kBanksReport = "Справочник банков.frf";
inline constexpr const char* kTextDocumentReport = "Текстовый документ.frf";

// The template of that name in the folder (letter case ignored), or the path it would have;
// loading a missing one raises "Не найден отчет <name>".
std::filesystem::path reportPath(const std::filesystem::path& folder, std::string_view name);

// The bank's print form named by Plategka: only a plain file name (no folder portion, not "." or
// "..", no control characters) of a regular file in Doc/ (letter case ignored, not a symbolic
// link), so that a setting received from outside never reaches a file elsewhere. nullopt
// otherwise.
std::optional<std::filesystem::path> bankPrintForm(const std::filesystem::path& docDir,
                                                   std::string_view plategka);

// The payment order's template: the bank's print form when there is one, else
// "Платежное поручение.frf" beside the program.
std::filesystem::path paymentOrderReportPath(const std::filesystem::path& docDir,
                                             std::string_view plategka,
                                             const std::filesystem::path& programDir);

}  // namespace lv::core
