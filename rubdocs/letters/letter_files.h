#pragma once
// The letters to the bank as files: each letter is one plain text file in Doc/ named
// <KODB><four digits>.m07, written in Windows-1251 with CR LF line ends. The letters editor lists,
// creates and rewrites them; the exchange session sends every one of them. Both take the list
// from letterFiles(), so that the session sends exactly the letters the editor shows.
//
// A new letter takes the number after the counter CountLetter (LVMain.ini [Config]); numbers run
// 0001..9999 and start again at 0001. Since the counter can wrap or be reset (a settings file
// copied or deleted), a number whose file exists is skipped, and the file is created with
// O_EXCL: a new letter never replaces a letter that waits in Doc/ to be sent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace lv::rubdocs {

inline constexpr int kLastLetterNumber = 9999;

// The mask of a mailbox's letters in Doc/: "<KODB>????.m07" (letter case ignored).
std::string letterMask(std::string_view kodb);
// "<KODB><number "%04d">.m07".
std::string letterFileName(std::string_view kodb, int number);

// The letter files of the mailbox in `docDir` (regular files matching letterMask), sorted by
// name; empty when the folder cannot be read.
std::vector<std::filesystem::path> letterFiles(const std::filesystem::path& docDir,
                                               std::string_view kodb);

// The number after the counter: a counter outside 0..9998 counts as 0, so 9999, -5 and 12000
// all give 1.
int nextLetterNumber(int countLetter);

// The first number from nextLetterNumber(countLetter) on, wrapping after 9999, whose letter file
// does not exist in `docDir` (letter case ignored); nullopt when all 9999 are taken.
std::optional<int> freeLetterNumber(const std::filesystem::path& docDir, std::string_view kodb,
                                    int countLetter);

// What the editor may do with a letter file.
enum class LetterState {
    Missing,    // no such file
    Protected,  // a folder, or a file without any write permission bit
    Busy,       // another process holds a write lock on it, or it cannot be opened to write
    Editable,
};
// Busy is seen with fcntl(F_GETLK) over the whole file: a conflicting write lock of another
// process (POSIX or OFD lock) is what a Linux program can see of a file "in use".
LetterState letterState(const std::filesystem::path& path);

// The bytes of a letter for its text: every line (split at '\n') in Windows-1251 ended by CR LF;
// an empty text is one blank line ("\r\n").
std::string letterBytes(std::string_view text);
// The text of a letter's bytes: lines split at LF (a CR before it dropped), joined by '\n',
// without the end of the last line, so that letterText(letterBytes(t)) == t.
std::string letterText(std::string_view bytes);

// Writes a new letter file at `path`, created exclusively: false (nothing written) when a file
// of that name exists. Throws lv::Error when it cannot be written (a half-written file is
// removed, as this call made it).
bool createLetterFile(const std::filesystem::path& path, std::string_view text);
// Replaces an existing letter's content (a new file renamed into place).
void rewriteLetterFile(const std::filesystem::path& path, std::string_view text);

// The modification date and time of a file (local time); null when it cannot be read.
DateTime letterModified(const std::filesystem::path& path);

}  // namespace lv::rubdocs
