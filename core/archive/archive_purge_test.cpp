// The purge of the archive of documents: the year accepted, the documents deleted at the turn of
// the year, and the copy taken before it, which no later backup may overwrite.
#include "core/archive/archive_purge.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/archive/backup.h"
#include "core/archive/restore.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// Passed as the pause seam of each backup here, so the second pauseBeforeClosing would otherwise
// spend after the gauge reaches 100 is skipped.
void noPause(std::chrono::milliseconds) {}

TEST(ArchivePurge, TheYearIsFourDigitsFrom1998ToTheCurrentYear) {
    // The current year is fixed, so the upper bound of 2026 does not depend on the clock.
    const int now = 2026;
    // Refused cases: a year before 1998 or after the current one, digits mixed with blanks or
    // underscores, an empty text, full-width digits, five characters, and a leading minus.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1997", std::nullopt},   {"1998", 1998},          {"2026", 2026},
        {"2027", std::nullopt},   {"20__", std::nullopt},  {"20  ", std::nullopt},
        {"", std::nullopt},       {"    ", std::nullopt},  {"2 26", std::nullopt},
        {"０２６", std::nullopt}, {"20266", std::nullopt}, {"-998", std::nullopt},
    };
    for (const auto& [text, year] : cases) EXPECT_EQ(purgeYear(text, now), year) << text;
}

// The cutoff compares years only: 2025-12-31 goes under 2026, while 2026-01-01 and 2026-12-31
// stay.
TEST(ArchivePurge, DocumentsOfEarlierYearsGoAndUndatedOnesStay) {
    const std::pair<std::optional<Date>, bool> cases[] = {
        {Date::fromYmd(2025, 12, 31), true},
        {Date::fromYmd(2026, 1, 1), false},
        {Date::fromYmd(1997, 6, 1), true},
        {Date::fromYmd(2026, 12, 31), false},
        {std::nullopt, false},
    };
    for (const auto& [date, purged] : cases) {
        // An empty Value stands for a record whose DATFOR was never set, and such a record is
        // never purged.
        const data::Value v = date ? data::Value::date(*date) : data::Value();
        EXPECT_EQ(purgedByYear(v, 2026), purged) << (date ? date->toDots() : "empty");
    }
}

// An archive of documents dated across the turn of years; NPP tells them apart.
struct PurgeWorkspace {
    PurgeWorkspace() {
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        // The dates come in pairs across the turns of 1997/1998 and 2025/2026, so each cutoff year
        // in the purge test falls between the two records of a pair.
        add(1, Date::fromYmd(1997, 12, 31));
        add(2, Date::fromYmd(1998, 1, 1));
        add(3, Date::fromYmd(2025, 12, 31));
        add(4, Date::fromYmd(2026, 1, 1));
        add(5, std::nullopt);  // never dated: an empty DATFOR
        add(6, Date::fromYmd(2026, 3, 5));
        CreateIndexTags(dm.DArxDok, true);
    }
    // The table is opened only for the scope of one append, and DATFOR stays empty when no date is
    // given.
    void add(int npp, std::optional<Date> datfor) {
        xbase::DbfTable& t = dm.DArxDok;
        data::OpenForScope open(t);
        t.append();
        t.setInteger("NPP", npp);
        if (datfor) t.setDate("DATFOR", *datfor);
        t.post();
    }
    // Reads NPP in table order, so a test sees which records survived a purge and in what order.
    std::vector<std::int64_t> npps() {
        xbase::DbfTable& t = dm.DArxDok;
        data::OpenForScope open(t);
        std::vector<std::int64_t> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
        return out;
    }
    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
};

// Worked counts: with 1998 only NPP 1 goes, 1 = 6 - 5; with 2026, NPP 1, 2 and 3 go, 3 = 6 - 3;
// the undated NPP 5 stays in both.
TEST(ArchivePurge, PurgingKeepsTheChosenYearAndLaterAndPacksTheArchive) {
    const std::pair<int, std::vector<std::int64_t>> cases[] = {
        {1998, {2, 3, 4, 5, 6}},
        {2026, {4, 5, 6}},
    };
    for (const auto& [year, kept] : cases) {
        SCOPED_TRACE(year);
        // A new workspace for each case, so the second purge starts from all six records.
        PurgeWorkspace w;
        EXPECT_EQ(PurgeArchive(w.dm.DArxDok, year, w.prompt), static_cast<int>(6 - kept.size()));
        EXPECT_EQ(w.npps(), kept);
        // The purge must leave no record marked deleted, an index that agrees with the table, and
        // the table closed.
        EXPECT_FALSE(HasDeletedRecords(w.dm.DArxDok));
        EXPECT_EQ(testing::indexProblems(xbase::findFileNoCase(w.dm.DArxDok.path())), "");
        EXPECT_FALSE(w.dm.DArxDok.isOpen());
        EXPECT_EQ(w.prompt.events().front(), "progress begin \"Сжатие архива\" Проверка данных");
        EXPECT_EQ(w.prompt.events()[w.prompt.events().size() - 2], "progress label Удаление");
        EXPECT_EQ(w.prompt.problems(), "");
    }
}

TEST(ArchivePurge, CancelDoesNothingAndAFailedBackupDeletesNothing) {
    PurgeWorkspace w;
    int backups = 0;
    // Cancel at the confirmation returns false before the backup callable runs, so the count stays
    // 0 and no record is deleted.
    w.prompt.answer(PromptButton::Cancel, "созданных ранее 2026 года ?");
    EXPECT_FALSE(PurgeCommand(w.dm.DArxDok, 2026, w.prompt, [&] { ++backups; }));
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(w.npps().size(), 6u);

    w.prompt.answer(PromptButton::Ok);
    // A failing backup surfaces as the last message and stops the command before any deletion, so
    // all six records remain.
    EXPECT_FALSE(PurgeCommand(w.dm.DArxDok, 2026, w.prompt,
                              [] { throw Error("Не удалось создать резервную копию"); }));
    EXPECT_EQ(w.prompt.messages().back().text, "Не удалось создать резервную копию");
    EXPECT_EQ(w.npps().size(), 6u);
    EXPECT_EQ(w.prompt.problems(), "");
}

TEST(ArchivePurge, TheCopyTakenBeforeThePurgeSurvivesALaterBackupOfTheSameDay) {
    PurgeWorkspace w;
    const Date today = *Date::fromYmd(2026, 3, 5);
    const auto backup = [&] {
        WriteBackup(w.ws.layout, prePurgeBackupPath(w.ws.layout, today), BackupTarget::NewFile,
                    w.prompt, {&noPause});
    };
    // The table's bytes are taken before the purge, to be compared with the entry in the pre-purge
    // copy.
    const std::string unpurged = readFile(xbase::findFileNoCase(w.dm.DArxDok.path()));
    w.prompt.answer(PromptButton::Ok, "Упаковка архива");
    // The callable writes into a NewFile target, so this copy is taken with O_EXCL under its own
    // _clearNN name.
    EXPECT_TRUE(PurgeCommand(w.dm.DArxDok, 2026, w.prompt, backup));
    EXPECT_EQ(w.prompt.messages().back().text,
              "Архив платежных поручений сжат.\n"
              "Старые платежки упакованы в общий архив документов за день.\n"
              "При выходе из программы создавать архив не надо.");
    // The user leaves with a copy all the same, twice.
    CreateArxMItemClick(w.dm, today, w.prompt, {&noPause});
    CreateArxMItemClick(w.dm, today, w.prompt, {&noPause});

    // In a fresh workspace the first free number is 00.
    const fs::path prePurge = w.ws.layout.dataRoot / "05032026_clear00.z#z";
    const std::string adokEntry = backupEntryName(xbase::findFileNoCase(w.dm.DArxDok.path()));
    ZipArchive kept(prePurge, ZipArchive::Mode::Read);
    EXPECT_EQ(kept.read(kept.find(adokEntry)->index), unpurged);
    // Both copies are offered by the restore wizard.
    EXPECT_EQ(listBackups(w.ws.layout.dataRoot).size(), 2u);
    EXPECT_EQ(w.prompt.problems(), "");
}

}  // namespace
}  // namespace lv::core
