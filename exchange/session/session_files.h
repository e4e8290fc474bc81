#pragma once
// Names and small contents of the files an exchange session prepares in the outgoing folder.
//
// Outgoing files are named <KODB><dd><NN>.<ext>: the 4-character mailbox code, the day of the
// working date and the packet number of the day, both as two digits. Free-form documents are
// named <KODB><NPPFOR as four digits>. The identification file <KODB>0000.MSN tells the bank
// which build of the program is calling.
//
// Every comparison of file names ignores letter case: a zipped packet is listed as ".z01" while
// the archiver writes ".Z01", and a listed file must be found on disk whatever its case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace lv::exchange {

// The largest packet number of a day: the number is written with two digits in file names and
// stored in a two-digit field.
inline constexpr int kMaxPacketNumber = 99;

// Shown when the packets of the day are used up; the session then sends nothing.
inline constexpr std::string_view kPacketNumbersExhaustedMessage =
    "Исчерпаны номера пакетов на текущий день (не более 99).\n"
    "Документы не отправлены. Отправьте их в следующий рабочий день.";

// The number the next packet gets, given the last one sent today; nullopt when it would not fit
// in two digits.
std::optional<int> nextPacketNumber(int lastPacketNumber);

// "<KODB><dd><NN>", for example "0042" + 07 + 03 -> "00420703". 'packet' must be 0..99.
std::string packetFileBase(std::string_view mailboxCode, Date workDate, int packet);

// "<KODB>0000.MSN".
std::string identificationFileName(std::string_view mailboxCode);

// The 16 bytes of the identification file: 'programDate' as dd.mm.yyyy and six blanks.
std::string identificationFileContent(Date programDate);

// The local date on which the running executable was last modified. The bank sees it as the
// date of the client's build, so it must not change from one session to the next: it is taken
// from the executable file itself (through /proc/self/exe), never from the clock. Today when the
// file cannot be examined.
Date programFileDate();

// The document number in characters 5 to 8 of a free-form file name (path allowed), or in all
// the digits from character 5 up to the extension when the number had more than four:
// "0042" "0123" ".m81" -> 123. nullopt when those four characters are not all digits.
std::optional<int> nppforFromFileName(std::string_view fileName);

// The extension of a name in upper case, with its dot (".Z01"); empty when there is none.
std::string upperExtension(std::string_view fileName);

// Whether two file names are the same, letter case ignored (Latin and Cyrillic).
bool sameFileName(std::string_view a, std::string_view b);

// Whether the file listed as 'listed' still lies in its folder, found whatever the letter case
// of its name on disk.
bool listedFileExists(const std::filesystem::path& listed);

}  // namespace lv::exchange
