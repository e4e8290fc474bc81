#pragma once
// Salary-card crediting lists: a checked list (a DBF table, or an INI list turned into one) made
// into a protected list file and kept in the zip archive SCard.z#z of the card-list folder until
// the next exchange session sends it as one .M70 file and moves its entries into ASCard.z#z.
//
// The archives store names and comments as Windows (1251) bytes, comments with CR LF, as the
// bank's side reads them. Each entry's comment names the original list and holds its summary; in
// the key-table crypto mode it starts with the key's identifier, which the bank matches and the
// operator must not change.
//
// Everything the preparation writes before the archive (the table built from an INI list, the
// protected file) lives in a private folder (mode 0700, an unpredictable name) removed on every
// path; a failure leaves SCard.z#z as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/crypto_mode.h"
#include "currency/cards/card_list_protect.h"
#include "exchange/keys/document_protection.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/zip/zip_archive.h"

namespace lv::currency {

inline constexpr const char* kPendingCardLists = "SCard.z#z";
inline constexpr const char* kSentCardLists = "ASCard.z#z";
inline constexpr const char* kCardListCounterFile = "SCard.ini";
inline constexpr const char* kCardListStructureFile = "SantCardDBF.STR";
inline constexpr const char* kCardListErrorCaption = "Ошибка !!!";
inline constexpr const char* kCardListCommentLock = "<-- НЕ ИЗМЕНЯТЬ!\r\n ";

// The verdict of a list's check as the open dialog shows it: the summary (kept as the list's
// summary) when accepted, the wrapped refusal otherwise.
struct CardListCheck {
    bool accepted = false;
    std::string text;
};

// A DBF list: the salary-list check without a length limit on its messages.
CardListCheck CheckDbfList(const std::filesystem::path& file);

// An INI list: section Info (TotalCount, TotalSum, optional Year and Month) and sections Record1
// to Record<TotalCount> (kassa, litera, schet, fam, im, ot, summa). Amounts are read from their
// text as exact decimals, with a point or a comma, whatever the locale; a list whose records do
// not add up to TotalSum is refused with both amounts in rubles.
CardListCheck CheckIniList(const std::filesystem::path& file);

// An amount in ten-thousandths of a ruble as the shortest decimal text of rubles ("100.5").
std::string cardListRubles(std::int64_t tenThousandths);

// The next list file name: KODB + the number as four digits + ".SantCard". The number follows
// SCard.ini [Config] CountF (a stored value outside 0..9999 counts as 0, 9999 is followed by 0)
// and skips names that either archive holds (letter case ignored); the number taken is written
// back at once. When every number is taken, nullopt with the reason in `error`, and nothing is
// written: no entry is ever overwritten.
std::optional<std::string> NextListFileName(const std::filesystem::path& cardListDir,
                                            std::string_view kodb, std::string& error);

// The entry comment: "Исходный файл:\r\n  " + name + "\r\n" + summary; with a key identifier,
// prefixed by PadRight("AFD" + id, 20) + kCardListCommentLock.
std::string CardListComment(std::string_view originalName, std::string_view summary,
                            const std::optional<std::string>& keyId);
// The length of a comment's locked prefix ("AFD ... <-- НЕ ИЗМЕНЯТЬ!\r\n "), 0 when it has none.
std::size_t CardListCommentLockLength(std::string_view comment);
// The IDKLUCH of keyinfo.dbf's first row in the key folder, nullopt when the table does not open
// or has no row.
std::optional<std::string> CardListKeyId(const std::filesystem::path& keyFolder);

// The grid's cell text of an entry: "ddmmyyyyhhnnss" + name ("00000000000000" for no date).
std::string CardListCellText(const DateTime& date, std::string_view name);
// The two lines a cell shows: "dd.mm.yyyy" and "hh:nn:ss"; nullopt ("без даты") when the first
// 14 characters are no valid date and time.
struct CardListCellDate {
    std::string date;
    std::string time;
};
std::optional<CardListCellDate> CardListCellDateOf(std::string_view cell);
// The entry name of a cell: from its 15th character on.
std::string CardListCellName(std::string_view cell);

// The entries of an archive of the card-list folder (kPendingCardLists or kSentCardLists), empty
// when it does not exist; throws lv::Error when it cannot be read.
std::vector<ZipEntry> CardListEntries(const std::filesystem::path& cardListDir,
                                      const char* archive);
// The comment of an entry (name compared without letter case), nullopt when there is none.
std::optional<std::string> CardListEntryComment(const std::filesystem::path& cardListDir,
                                                const char* archive, std::string_view name);
inline std::optional<std::string> PendingListComment(const std::filesystem::path& cardListDir,
                                                     std::string_view name) {
    return CardListEntryComment(cardListDir, kPendingCardLists, name);
}
// Stores the comment of a pending entry; false when there is no such entry.
bool SetPendingListComment(const std::filesystem::path& cardListDir, std::string_view name,
                           std::string_view comment);
// Deletes a pending entry; SCard.z#z itself goes with its last entry. False when there is none.
bool RemovePendingList(const std::filesystem::path& cardListDir, std::string_view name);

// Writes SantCardDBF.STR (the field list of the table built from an INI list) into the card-list
// folder when it is not there; throws lv::Error when it cannot.
void EnsureCardListStructure(const std::filesystem::path& cardListDir);

// The name of the table built from an INI list: KODB + Month as two digits + (Year mod 100) as two
// digits + ".dbf"; the list's Year and Month, or those of `today`.
std::string CardListTableName(const std::filesystem::path& iniFile, std::string_view kodb,
                              const Date& today);
// Creates `tableFile` as a FoxPro 2 table with the fields of SantCardDBF.STR (written first when
// missing) and one row per record section of the checked INI list. Throws lv::Error.
void WriteCardListTable(const std::filesystem::path& iniFile,
                        const std::filesystem::path& cardListDir,
                        const std::filesystem::path& tableFile);

struct CardListSetup {
    std::filesystem::path cardListDir;
    std::string kodb;  // SPRMAIN.KODB
    core::CryptoMode cryptoMode = core::CryptoMode::NoKeys;
    // Gost: the sending crypto record of the key medium.
    exchange::TCryptoRec crypto;
    // KeyTables: the key folder, and the question for another one (nullopt: cancelled).
    std::filesystem::path keyFolder;
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> askKeyFolder;
    // The entry's date; now when not set.
    std::function<DateTime()> now;
};

// Makes the protected file of a checked list and adds it to SCard.z#z with its comment: 0 on
// success, -1 otherwise (after the error box "Ошибки при обработке списка зачислений:", or with
// nothing shown when the key folder question was cancelled, or in crypto mode 0). In the
// key-table mode the list's name (NextListFileName) is taken once the list is protected, and the
// comment's key identifier is that of the medium it was protected with.
int PrepareList(const CardListSetup& setup, Prompt& prompt, const std::filesystem::path& listFile,
                std::string_view summary);

// Builds the FoxPro 2 table of a checked INI list (KODB + MM + YY + ".dbf", fields from
// SantCardDBF.STR) in a private folder and prepares it: PrepareList's result, or -1 after the box
// "Ошибки при попытке создания DBF файла:". The table is removed in any case.
int ImportIniList(const CardListSetup& setup, Prompt& prompt, const std::filesystem::path& iniFile,
                  std::string_view summary);

}  // namespace lv::currency
