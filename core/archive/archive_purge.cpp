/*
 * Purges the bank documents archive: a typed year is checked, each record dated in an earlier year
 * is deleted under an exclusive hold, and the table is then packed. PurgeCommand first asks for
 * confirmation, then runs the caller's backup, and only after it succeeds runs the purge through
 * the prompt's long-run wrapper. Errors of either step are shown and end the command with false.
 */
#include "core/archive/archive_purge.h"

#include "core/storage/exclusive_hold.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::core {

std::optional<int> purgeYear(std::string_view text, int currentYear) {
    const std::string_view digits = trim(text);
    // Exactly four characters after trimming, so "98" or "02007" are refused.
    if (digits.size() != 4) return std::nullopt;
    int year = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        year = year * 10 + (c - '0');
    }
    // Example: "2010" with current year 2026 gives 2010; "1997" or "2027" give nullopt.
    if (year < kFirstPurgeYear || year > currentYear) return std::nullopt;
    return year;
}

bool purgedByYear(const data::Value& datfor, int year) {
    // Null dates and dates that read as null both keep the record.
    if (datfor.isNull()) return false;
    const Date d = datfor.asDate();
    return !d.isNull() && d.year() < year;
}

std::string purgeQuestion(int year) {
    return "Очистить архив документов о платежек,созданных ранее " + std::to_string(year) +
           " года ?";
}

std::string purgeDoneText() {
    return "Архив платежных поручений сжат.\n"
           "Старые платежки упакованы в общий архив документов за день.\n"
           "При выходе из программы создавать архив не надо.";
}

int PurgeArchive(xbase::DbfTable& adok, int year, Prompt& prompt) {
    ProgressScope progress(prompt, "Сжатие архива", "Проверка данных");
    progress.percent(0);
    int deleted = 0;
    {
        ExclusiveHold hold(adok, ExclusiveHold::OnRelease::ResetView);
        adok.setIndexName("");  // the natural order: the position is the record number
        const int field = adok.fieldIndex("DATFOR");
        if (field < 0) throw Error("В архиве документов нет поля DATFOR");
        const std::int64_t count = adok.recordCount();
        int shown = 0;
        adok.first();
        while (!adok.eof()) {
            // Example: record 250 of 1000 gives 25%; an empty table gives 100 without dividing by
            // zero.
            const int percent = count > 0 ? static_cast<int>(adok.recNo() * 100 / count) : 100;
            // The gauge is updated only when the whole percent changes.
            if (percent != shown) progress.percent(shown = percent);
            if (purgedByYear(adok.value(field), year)) {
                adok.deleteRecord();  // stands on the next record
                ++deleted;
            } else {
                adok.next();
            }
        }
    }
    // The block has closed, so the exclusive hold is released and the view reset before the pack
    // begins.
    progress.label("Удаление");
    PackTable(adok, true);
    return deleted;
}

bool PurgeCommand(xbase::DbfTable& adok, int year, Prompt& prompt,
                  const std::function<void()>& backup) {
    if (prompt.ask(PromptIcon::Question, "Упаковка архива", purgeQuestion(year),
                   PromptButton::Ok | PromptButton::Cancel) != PromptButton::Ok) {
        return false;
    }
    try {
        // The backup runs first; if it throws, the purge never starts and nothing is deleted.
        backup();
        // The number of deleted documents returned by the purge is not used here.
        prompt.runLong([&] { PurgeArchive(adok, year, prompt); });
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
        return false;
    }
    prompt.info("Сообщение", purgeDoneText());
    return true;
}

}  // namespace lv::core
