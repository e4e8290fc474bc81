#pragma once
// The session journal (Arhiv/Log.sec): one line for each packet header and each payment order
// that left for the bank. Every line carries the SHA-1 of its own text and the whole file is
// sealed with a checksum trailer, so that a later change of the journal shows.
//
// Lines are Windows-1251 text ending in CR LF, each the caller's text followed at once by "# ",
// the 40 upper-case hex digits of the SHA-1 of that text's bytes, and " #". When the seal did
// not match as a line is appended, the broken-seal line (without a digest) goes before it and
// the file is sealed again afterwards, so the damage is recorded once and stays visible.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::exchange {

inline constexpr std::string_view kJournalSealBrokenLine = "  Неверная контрольная сумма файла !!!";

// Appends 'line' (UTF-8; written in Windows-1251) as described above and seals the file again;
// the result is 1 (sealed). A missing journal is created and starts with the line itself: a
// journal that did not exist has no seal to distrust. The folder must exist. Throws lv::Error
// when the file cannot be read or written; the session treats the journal as a record beside the
// documents' own states and goes on without it.
//
// The journal is replaced whole (written beside it and renamed into place, synced), never
// appended to in place: a process killed in the middle leaves the sealed journal as it was, not
// lines without a seal that the next append would record as a broken seal.
int AppendSessionLog(const std::filesystem::path& journal, std::string_view line);

// The lines of one sent packet (its header and a line per order) as one change of the journal,
// made only when the journal does not hold those lines already, one after the other: a session
// finished again after a crash (the same session time, packet and orders) writes them once.
// True when they were written. Throws lv::Error as above.
bool AppendSessionLogOnce(const std::filesystem::path& journal,
                          const std::vector<std::string>& lines);

// "------ Сеанс связи с банком dd.mm.yyyy hh:nn:ss [dd.mm.yyyy] -----": the header of a sent
// ruble packet, with the session time and the working date.
std::string rubleSessionHeader(DateTime sessionTime, Date workDate);
// The same for a currency packet: "------ Сеанс связи с банком (валюта) ...".
std::string currencySessionHeader(DateTime sessionTime, Date workDate);

// The line of one sent order: "# dd.mm.yyyy #" (working date), " <%.2d><%6d><%15.2f>" of the
// packet number, NPP and amount, "<dd.mm.yyyy>" (DATFOR; "<>" when empty) and "<hh:nn:ss>"
// (session time).
std::string sessionDocumentLine(Date workDate, int packet, int npp, Money amount, Date datfor,
                                DateTime sessionTime);

}  // namespace lv::exchange
