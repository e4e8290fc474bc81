/*
 * Builds and reads the names of the exchange files: packet numbers, packet file bases, the
 * identification file and its content, and the number inside a packet name. It also checks
 * extensions and names without regard to case and looks up listed files on disk. The functions
 * share no state.
 */
#include "exchange/session/session_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

// Refuses a negative last number and one already at kMaxPacketNumber; otherwise the next number,
// e.g. 5 gives 6.
std::optional<int> nextPacketNumber(int lastPacketNumber) {
    if (lastPacketNumber < 0 || lastPacketNumber >= kMaxPacketNumber) return std::nullopt;
    return lastPacketNumber + 1;
}

std::string packetFileBase(std::string_view mailboxCode, Date workDate, int packet) {
    char digits[8];
    // Day and packet are cut to two zero-padded digits each, so code "ABCD" on day 7 with packet 3
    // gives "ABCD0703".
    std::snprintf(digits, sizeof digits, "%.2d%.2d", workDate.day() % 100, packet % 100);
    std::string base(mailboxCode);
    base += digits;
    return base;
}

std::string identificationFileName(std::string_view mailboxCode) {
    std::string name(mailboxCode);
    name += "0000.MSN";
    return name;
}

std::string identificationFileContent(Date programDate) {
    return programDate.toDots() + std::string(6, ' ');
}

// Uses the modification date of the running executable, falling back to today when stat fails or
// the date is invalid.
Date programFileDate() {
    struct stat st {};
    if (::stat("/proc/self/exe", &st) == 0) {
        std::tm tm{};
        if (localtime_r(&st.st_mtim.tv_sec, &tm)) {
            if (auto d = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) return *d;
        }
    }
    return Date::today();
}

std::optional<int> nppforFromFileName(std::string_view fileName) {
    const auto slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const auto dot = fileName.find('.');
    // Takes the characters from position 4 up to the first dot: "ABCD0703.m01" gives "0703", so
    // 703.
    const std::string_view digits =
        fileName.size() < 8 ? std::string_view()
                            : fileName.substr(4, dot == std::string_view::npos ? dot : dot - 4);
    // Four digits as a rule; a number above 9999 was written with all its digits.
    if (digits.size() < 4 || digits.size() > 9) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string upperExtension(std::string_view fileName) {
    const auto cut = fileName.find_last_of("./\\");
    // Empty when the last separator is a slash, so "a.b/c" has no extension; "b.m01" gives ".M01".
    if (cut == std::string_view::npos || fileName[cut] != '.') return {};
    return upperUtf8(fileName.substr(cut));
}

bool sameFileName(std::string_view a, std::string_view b) {
    return upperUtf8(a) == upperUtf8(b);
}

bool listedFileExists(const fs::path& listed) {
    const fs::path folder = listed.has_parent_path() ? listed.parent_path() : fs::path(".");
    const auto found = findExisting(folder, listed.filename().string());
    // The file must also be a regular file; a failing check raises the error with this message.
    return found && CallLibrary("Не удалось проверить файл " + found->string(),
                                [&] { return fs::is_regular_file(*found); });
}

}  // namespace lv::exchange
