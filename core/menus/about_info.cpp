/*
 * Builds the texts of the about box and reads logs for the viewer. ReadAboutTexts combines the
 * program file's version, the bank directory's last change number, and a greeting whose age is
 * WholeYearsSince applied to BankFoundedDay and today. Logs are read either whole through
 * LoadLogForShowing or from the end through LogPages; both decode CP1251 and pass the text through
 * FixLogLines. Missing or unreadable files surface as lv::Error whose message ends with the file's
 * path.
 */
#include "core/menus/about_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/startup/new_day.h"
#include "core/text/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/file_version_info.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::core {

namespace fs = std::filesystem;

std::string AboutVersionLine(std::string_view fileVersion) {
    return "(Клиентская часть)    Версия " + trimmed(fileVersion, Blanks::Whitespace);
}

std::string AboutBankDirectoryLine(int lastUpdateNumber) {
    return std::string(kBankDirectoryCaption) + ' ' + std::to_string(lastUpdateNumber);
}

Date BankFoundedDay(const fs::path& mainIni) {
    // Parsed up front, so that every failure below returns the same day.
    const Date fallback = *Date::parseDots(kBankFoundedDefault);
    IniFile ini;
    // A missing or unreadable file gives the default instead of passing the error on.
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return fallback;
    }
    // Blanks and tabs around the value are dropped, so " 3.4.1989 " parses as 03.04.1989. An empty
    // value, a missing key or section, or an impossible day such as 31.02 fails parseDots and
    // falls to the default.
    const std::string text = trimmed(ini.readString("Config", kBankFoundedKey), Blanks::SpaceTab);
    return Date::parseDots(text).value_or(fallback);
}

int WholeYearsSince(Date founded, Date today) {
    if (founded.isNull() || today.isNull() || today < founded) return 0;
    int years = today.year() - founded.year();
    // This year's anniversary, on the month's last day where the month is shorter.
    const int day = std::min(founded.day(), Date::daysInMonth(today.year(), founded.month()));
    const Date anniversary = *Date::fromYmd(today.year(), founded.month(), day);
    if (today < anniversary) --years;
    return years;
}

std::string AboutGreeting(int age) {
    const std::string blanks(30, ' ');
    return "САНТРЕКСУ " + std::to_string(age) + " ЛЕТ!" + blanks +
           "ПОЗДРАВЛЯЕМ НАШИХ АКЦИОНЕРОВ, КЛИЕНТОВ И ПАРТНЕРОВ!" + blanks +
           "НАДЕЕМСЯ НА УКРЕПЛЕНИЕ СОТРУДНИЧЕСТВА!";
}

std::vector<std::string> AboutDescriptionLines() {
    return {
        "Система автоматизированного защищенного ",
        "электронного документооборота между ",
        "\"Сантрексом\" и клиентом",
        "для Linux",
        "(Клиентская часть.) ",
        "",
        // The credits: who makes and supports the program at the bank (a deployment text).
        "Разработка:",
        "Управление информационных технологий",
        "Сантрекс (ОАО)",
        "",
        "Сопровождение клиентов:",
        "Служба поддержки системы \"Клиент-Банк\"",
        "",
    };
}

AboutTexts ReadAboutTexts(const fs::path& programFile, data::Dataset& bank, const fs::path& mainIni,
                          Date today) {
    AboutTexts texts;
    TgsFileVersionInfo info;
    // Stays as the no-version value when setFilename or FileVersion throws, so a missing program
    // file still yields a version line.
    std::string version = kNoVersionValue;
    try {
        info.setFilename(programFile.string());
        version = info.FileVersion();
    } catch (const Error&) {
        // Shown as a file without a block.
    }
    texts.versionLine = AboutVersionLine(version);
    texts.bankDirectoryLine = AboutBankDirectoryLine(GetLastBankUpdateNumber(bank));
    texts.greeting = AboutGreeting(WholeYearsSince(BankFoundedDay(mainIni), today));
    texts.description = AboutDescriptionLines();
    return texts;
}

fs::path ModemLogFile(const DirectoryLayout& layout) {
    const fs::path folder = MailLogFolder(layout);
    // An empty mail log folder means no mail program folder is set, and the data root's log folder
    // is used instead.
    return resolvePath(folder.empty() ? layout.logDir : folder, kModemLogName);
}

fs::path FtpLogFile(const DirectoryLayout& layout) {
    return resolvePath(layout.logDir, kFtpLogName);
}

// Example "one\r\n\r\ntwo\r\n": "one" is copied, the CR LF is skipped, the empty line becomes ' ',
// then "two". After the last break pos equals the size, so the loop ends without an extra line,
// giving "one\n \ntwo".
std::string FixLogLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (!first) out += '\n';
        first = false;
        if (end == pos) {
            out += ' ';
        } else {
            out.append(text.substr(pos, end - pos));
        }
        pos = end;
        if (pos < text.size()) {
            // CR followed by LF is one break; a lone CR or LF is one break each, so "\n\r" gives
            // two empty lines.
            const bool crlf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
        }
    }
    return out;
}

std::string LoadLogForShowing(const fs::path& file) {
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined read as missing instead of
    // throwing filesystem_error.
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        throw Error(kNoLogText + file.string());
    }
    std::string bytes;
    try {
        bytes = readFile(file);
    } catch (const Error&) {
        throw Error(kUnreadableLogText + file.string());
    }
    return FixLogLines(toUtf8(bytes, CodePage::Cp1251));
}

LogPages::LogPages(const fs::path& file, std::size_t pageBytes)
    : file_(file), page_(std::max<std::size_t>(pageBytes, 1)) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) throw Error(kNoLogText + file.string());
    // The descriptor is checked again with fstat, so the file actually opened must be regular even
    // if the path changed after the check above. O_NONBLOCK keeps open from waiting when that path
    // turns out to be a FIFO.
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw Error(kUnreadableLogText + file.string());
    }
    // Starting at the size read now is why bytes appended later are never given.
    start_ = static_cast<std::uint64_t>(st.st_size);
}

LogPages::~LogPages() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LogPages::previous() {
    if (start_ == 0) return {};
    // Example: page 1 MiB and file 2.5 MiB. The first call reads from 1.5 MiB to the end, the
    // second from 0.5 MiB, and the third from 0.
    const std::uint64_t begin = start_ > page_ ? start_ - page_ : 0;
    std::string bytes(static_cast<std::size_t>(start_ - begin), '\0');
    const ssize_t got = readAllAt(fd_, bytes.data(), bytes.size(), begin);
    if (got < 0) throw Error(kUnreadableLogText + file_.string());
    // The read may return fewer bytes than asked; only those are kept.
    bytes.resize(static_cast<std::size_t>(got));
    std::size_t from = 0;
    if (begin > 0) {
        // The line the part starts inside belongs to the part before it; a line longer than a
        // part is shown in pieces.
        const std::size_t end = bytes.find_first_of("\r\n");
        // The fragment is skipped only when something follows its break. With no break at all, or
        // with the break as the last byte, from stays 0 and the whole part is shown.
        if (end != std::string::npos && end + 1 < bytes.size()) {
            from = end + (bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        }
    }
    // start_ lands on the first whole line, so the skipped fragment is read again as the end of
    // the next, earlier part.
    start_ = begin + from;
    return FixLogLines(toUtf8(std::string_view(bytes).substr(from), CodePage::Cp1251));
}

fs::path ModemLogFileForShowing(const DirectoryLayout& layout) {
    std::error_code ec;
    // An empty mail folder setting is not checked and falls through to the log folder.
    if (!layout.binkDir.empty() && !fs::is_directory(layout.binkDir, ec)) {
        throw Error(kNoMailFolderText + layout.binkDir.string());
    }
    return ModemLogFile(layout);
}

}  // namespace lv::core
