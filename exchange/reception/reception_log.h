#pragma once
// The reception's log Log/Priem.log and the place for received files whose handling failed.
//
// A received file that could not be applied is never deleted and never left to block the next
// reception: it is moved into ErrorFiles/ (under a free name: "<name>", "<name>.1", ...) and
// gets one line in Log/Priem.log, so that it can be looked at or put back into Priem/ later.
//
// Every line of Priem.log goes through sanitizeLogText: file names and error texts come from
// outside (a name in an FTP listing, a message quoting a received file), and a line break or
// another control character in them would split a line or forge one that looks like ours.
// Control characters are shown as visible escapes ("\n", "\r", "\t", "\xHH", "\u0085"), so
// each call writes exactly one line. The log is windows-1251 with CRLF line ends.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/base/error.h"

namespace lv::exchange {

inline constexpr const char* kReceptionLog = "Priem.log";

// Raised by a step that has already moved its file into ErrorFiles/ and written its line: the
// caller shows the message and writes no second line.
class ReceivedFileKeptAside : public Error {
  public:
    using Error::Error;
};

// The text with every control character (C0, DEL, C1, the Unicode line and paragraph
// separators) replaced by a visible escape. Other bytes pass unchanged.
std::string sanitizeLogText(std::string_view utf8);

// Appends one stamped line ("dd.mm.yyyy hh:nn:ss " + the sanitized text) to Log/Priem.log.
// A log that cannot be written is let be: it must never stop the reception.
void appendReceptionLog(const std::filesystem::path& logDir, const DateTime& when,
                        std::string_view utf8);

// Moves 'file' into ErrorFiles/ and logs "Файл <name> не обработан (<reason>), перенесен в
// ErrorFiles/<name>". When it cannot be moved it stays where it is and the line says so. True
// when the file was moved.
bool keepReceivedFileAside(const core::DirectoryLayout& layout, const std::filesystem::path& file,
                           std::string_view reason, const DateTime& when);

}  // namespace lv::exchange
