#pragma once
// What the about box and the log viewer show, apart from their windows: the version line, the
// bank-directory line, the bank's age in the greeting, the description lines, and the logs of
// the modem mail program and of the FTP client read for showing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::core {

inline constexpr const char* kAboutCaption = "О программе ";
inline constexpr const char* kAboutProductName = "Ларвит";
inline constexpr const char* kAboutBankName = "Сантрекс (ОАО)";
// Two blanks before "клиентом", as the box has always shown it.
inline constexpr const char* kAboutSystemLine =
    "Система автоматизированного защищенного электронного документооборота между "
    "\"Сантрексом\" и  клиентом.";
inline constexpr const char* kAboutIconHint = "Дважды щелкните мышью";
inline constexpr const char* kBankDirectoryCaption = "Справочник банков последнее изменение № ";

// "(Клиентская часть)    Версия " + the trimmed version ("n/a" for a file without a block).
std::string AboutVersionLine(std::string_view fileVersion);
// The caption, a blank and the number of the last applied change of the bank directory.
std::string AboutBankDirectoryLine(int lastUpdateNumber);

// The bank's founding day: LVMain.ini [Config] "BankFounded" as dd.mm.yyyy, a deployment text;
// kBankFoundedDefault when the key is missing, empty or not a date, or the file unreadable.
inline constexpr const char* kBankFoundedKey = "BankFounded";
inline constexpr const char* kBankFoundedDefault = "01.03.1990";
Date BankFoundedDay(const std::filesystem::path& mainIni);
// Whole years from `founded` to `today`: a year counts from its anniversary on. A founding day
// of 29 February has its anniversary on 28 February in a year without one (a term that ends in
// a month lacking its day ends on the month's last day). 0 before the first anniversary, and
// when `today` is before `founded`.
int WholeYearsSince(Date founded, Date today);
// The one line the greeting panel scrolls: "САНТРЕКСУ <age> ЛЕТ!", 30 blanks, the
// congratulation, 30 blanks, the wish.
std::string AboutGreeting(int age);

// The lines of the scrolling description panel: the system's description, then the credits (a
// deployment text).
std::vector<std::string> AboutDescriptionLines();

// Everything the about box shows that is not fixed.
struct AboutTexts {
    std::string versionLine;
    std::string bankDirectoryLine;
    std::string greeting;
    std::vector<std::string> description;
};
// The version from the program file's block (read without RaiseException; a missing or
// unreadable program file reads as one without a block), the last change of the bank directory
// `bank`, and the bank's age on `today` from the founding day of `mainIni`.
AboutTexts ReadAboutTexts(const std::filesystem::path& programFile, data::Dataset& bank,
                          const std::filesystem::path& mainIni, Date today);

inline constexpr const char* kModemLogCaption = "Протокол работы модема";
inline constexpr const char* kFtpLogCaption = "Протокол работы FTP клиента";
inline constexpr const char* kModemLogName = "files.log";

// The mail program's file log: files.log in the Log folder beside the mail program's folder
// (the file the day change rotates), normally the data root's Log/files.log; the data root's
// when no mail program folder is set.
std::filesystem::path ModemLogFile(const DirectoryLayout& layout);
// The FTP client's log: Log/SantFTPClient.log under the data root, the file the FTP session
// writes.
std::filesystem::path FtpLogFile(const DirectoryLayout& layout);

// A log's text for showing: the lines (split at CR LF, LF or CR; a break at the end makes no
// extra line) joined with '\n', each empty line replaced by a single blank. `text` is UTF-8.
std::string FixLogLines(std::string_view text);

// The log file read (CP1251 on disk) and fixed up for showing. A missing file or folder, or one
// that cannot be read, gives lv::Error with a plain message naming the file (kNoLogText).
inline constexpr const char* kNoLogText = "Файл протокола не найден:\n";
inline constexpr const char* kUnreadableLogText = "Не удалось прочитать файл протокола:\n";
std::string LoadLogForShowing(const std::filesystem::path& file);

// A log read for showing from its end: the last part first, and the parts before it one by one
// as they are asked for, each ending at a line end and fixed up as LoadLogForShowing fixes the
// whole. A log of tens of megabytes so shows at once, its end (the latest lines) in view, and
// costs the memory of the parts read. What is appended to the file after it was opened is not
// read.
class LogPages {
  public:
    static constexpr std::size_t kPageBytes = std::size_t{1} << 20;

    // Opens the log; lv::Error with kNoLogText or kUnreadableLogText as LoadLogForShowing.
    explicit LogPages(const std::filesystem::path& file, std::size_t pageBytes = kPageBytes);
    ~LogPages();
    LogPages(const LogPages&) = delete;
    LogPages& operator=(const LogPages&) = delete;

    // The part before those given so far (the last part of the file first): whole lines, the
    // lines joined with '\n' and without a break at the end, so that a part goes before the
    // text shown with one '\n' between. Empty once the start was given.
    std::string previous();
    bool atStart() const { return start_ == 0; }

  private:
    std::filesystem::path file_;
    int fd_ = -1;
    std::size_t page_;
    std::uint64_t start_ = 0;  // the first byte given so far
};

// The mail program's log for the viewer: its folder missing is said plainly
// (kNoMailFolderText with the folder), not as a missing file.
inline constexpr const char* kNoMailFolderText = "Папка почтовой программы не найдена:\n";
std::filesystem::path ModemLogFileForShowing(const DirectoryLayout& layout);

}  // namespace lv::core
