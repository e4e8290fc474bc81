/*
 * Resolves report file paths: a named file in a folder, found whatever its letter case, and the
 * print form of a payment order. That form is the file named by plategka in the document folder
 * when it passes the checks, and the standard report in the program folder otherwise.
 */
#include "core/documents/report_files.h"

#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::core {

std::filesystem::path reportPath(const std::filesystem::path& folder, std::string_view name) {
    if (auto found = findExisting(folder, name)) return *found;
    return folder / std::string(name);
}

std::optional<std::filesystem::path> bankPrintForm(const std::filesystem::path& docDir,
                                                   std::string_view plategka) {
    const std::string_view name = trim(plategka, Blanks::Whitespace);
    const auto base = baseNameOnly(name);
    // The trimmed name must be a bare file name with no directory part.
    if (!base || *base != name) return std::nullopt;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    const auto found = findExisting(docDir, name);
    if (!found) return std::nullopt;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link fails is_regular_file and is
    // refused, as is a directory.
    const auto st = std::filesystem::symlink_status(*found, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return std::nullopt;
    return found;
}

std::filesystem::path paymentOrderReportPath(const std::filesystem::path& docDir,
                                             std::string_view plategka,
                                             const std::filesystem::path& programDir) {
    if (auto form = bankPrintForm(docDir, plategka)) return *form;
    return reportPath(programDir, kPaymentOrderReport);
}

}  // namespace lv::core
