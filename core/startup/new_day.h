#pragma once
// The day change, run by the first start on a new working date: executed documents and the
// documents received from the bank go into their archives, the tables are packed, the FTP and
// mail-program logs are rotated into the zipped log archive, and (when configured) the stored
// contents of old free-form documents are cleared.
//
// The working date is written into SPRMAIN only after the day change, so a run that failed
// halfway is repeated at the next start, possibly after a day of work in between. Every step is
// therefore safe to repeat: documents move through a staging file in the archive folder
// ("ADOK.NDY", "ABDOK.NDY": TableFile::DayStaging) that names exactly the rows being moved. A
// repeated run first completes what the staging file describes (appends to the archive only the
// rows its end does not already hold, deletes from the source only rows equal to staged ones) and
// only then moves what has come since. The archive is appended to, never reread; it is read once
// more only to see whether it has deleted records to pack.
//
// Every file is named by its full path: the current folder of the process is never changed.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

class TDM;

// The tables a day change works on.
struct NewDayTables {
    const DirectoryLayout& layout;
    xbase::DbfTable& dok;      // documents to the bank
    xbase::DbfTable& arxDok;   // their archive
    xbase::DbfTable& bankDok;  // documents from the bank
    xbase::DbfTable& arxBDok;  // their archive
    // The registers of free-form documents to and from the bank.
    std::filesystem::path freeDocsToBank;
    std::filesystem::path freeDocsFromBank;

    // The data module's DDok, DArxDok, DBankDok, DArxBDok and register files (the layout's when
    // the data module has not named them).
    static NewDayTables of(TDM& dm);
};

struct NewDayServices {
    // Seals a log file with a checksum trailer (the exchange layer's AddChecksumTrailer with
    // append). Empty: the new logs stay unsealed.
    std::function<void(const std::filesystem::path& file)> sealLog;
    // Called at the named points of the run ("documents staged", "documents archived", ...,
    // see new_day.cpp); a test throws from here to stand for a crash at that point.
    std::function<void(std::string_view point)> checkpoint;
    // The share of the whole run done, 0 to 100, told as it grows (by rows moved while
    // documents move). Empty: nothing is told.
    std::function<void(int percent)> progress;
};

// The zipped log archive in the archive folder (the FTP client's log is kFtpLogName in Log/).
inline constexpr const char* kLogArchiveName = "log.z#z";

// The whole day change, steps 1 to 9. Errors propagate (lv::Error, lv::SharingError when a table
// cannot be had exclusively); the tables are closed on the way out.
void StartNewDay(const NewDayTables& tables, Date workDate, const NewDayServices& services = {});

// ---- the steps, each safe to repeat

// 1-3: the documents of DOK in state "3" ("Проведён") into ADOK (created when missing), out of
// DOK; both tables packed. Returns how many documents moved (staged rows of an interrupted run
// included).
std::int64_t ArchiveExecutedDocuments(const NewDayTables& tables,
                                      const NewDayServices& services = {});

// 4-5: every document of BANKDOK into ABDOK (created when missing); BANKDOK emptied once ABDOK
// holds them; both packed.
std::int64_t ArchiveBankDocuments(const NewDayTables& tables, const NewDayServices& services = {});

// 6: the FTP log moved to the archive folder as "hp" + ddmmyy + ".log" and created anew, sealed.
void RotateFtpLog(const DirectoryLayout& layout, Date workDate,
                  const NewDayServices& services = {});

// 7: every "*.log" of the archive folder into "log.z#z" (no stored folders), then deleted. A log
// whose name the archive already holds with other contents is added as "<name>_<n>.log" rather
// than replace the older one; one it holds with the same contents (zipped by an interrupted
// run) is not added again.
void ZipArchivedLogs(const DirectoryLayout& layout);

// The folder of the mail program's logs: "Log" beside the mail program's folder; empty when no
// mail program folder is set.
std::filesystem::path MailLogFolder(const DirectoryLayout& layout);

// True when `fileName` is a work file of a day change that a crash can leave behind: a log
// created anew is written as "." + its name + ".new" and renamed into place, and the log
// archive is rewritten by libzip into "log.z#z." + six random characters.
bool IsDayChangeWorkFile(std::string_view fileName);

// 8: when the mail program's folder exists: its logs files.log, bink1.log, emsi1.log (in the Log
// folder beside it) rotated as "hf", "hb", "he" + ddmmyy + ".log", then step 7 again.
void RotateMailLogs(const DirectoryLayout& layout, Date workDate,
                    const NewDayServices& services = {});

// 9: when LVMain.ini [Config] ClearFreeDocs = 1: the rows of the free-form registers older than
// 30 days (FREEDOCSFROMBANK by DATRECV, FREEDOCSTOBANK by DATOT) lose their file: NOTE
// "Содержимое  файла очищено dd.mm.yyyy", FILECONTEXT empty, SOOB1 "7". Rows without a date are
// left alone. Returns how many rows were cleared.
int ClearOldFreeDocs(const NewDayTables& tables, Date workDate);

}  // namespace lv::core
