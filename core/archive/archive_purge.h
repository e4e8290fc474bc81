#pragma once
// The purge of the archive of documents to the bank (ADOK): the documents dated before a chosen
// year are deleted and the table packed, after a backup copy of the workspace. The copy is taken
// under a name of its own (prePurgeBackupPath), so a later backup of the same day cannot replace
// the archive it holds with the purged one; when the copy fails nothing is deleted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

inline constexpr int kFirstPurgeYear = 1998;
inline constexpr const char* kPurgeCaption = "Очистка архива от старых документов";
inline constexpr const char* kPurgeExplanation =
    "Документы указанного года и более поздние остаются в архиве,\n"
    "документы более ранних лет удаляются.";

// The year typed into the four-digit field: four digits from 1998 to the current year, blanks
// around them ignored; nullopt for anything else (partial input, letters, other years).
std::optional<int> purgeYear(std::string_view text, int currentYear);

// Whether a document with this DATFOR is deleted by a purge keeping `year` and later: its date
// lies in an earlier year. A document without a date is kept.
bool purgedByYear(const data::Value& datfor, int year);

// "Очистить архив документов о платежек,созданных ранее <year> года ?"
std::string purgeQuestion(int year);
// The three lines shown when the purge is done.
std::string purgeDoneText();

// Deletes the documents before `year` from ADOK and packs it under the progress window
// ("Сжатие архива": "Проверка данных" with the gauge following the position, then "Удаление").
// The table is held exclusively throughout (lv::SharingError while another program has it open).
// Returns the number of documents deleted.
int PurgeArchive(xbase::DbfTable& adok, int year, Prompt& prompt);

// OK of the purge dialog with a valid year: asks (caption "Упаковка архива"; Cancel: false,
// nothing done), runs the backup, purges and says that it is done. True when the purge ran; an
// error of the backup or the purge is shown and gives false.
bool PurgeCommand(xbase::DbfTable& adok, int year, Prompt& prompt,
                  const std::function<void()>& backup);

}  // namespace lv::core
