#include "core/startup/new_day.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/storage/data_module.h"
#include "core/storage/exclusive_hold.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {

namespace fs = std::filesystem;

// Checkpoints, in the order a run passes them:
//   "<what> staged"     the rows to move are in the staging file, nothing else changed yet
//   "<what> archiving"  the first row has been appended to the archive
//   "<what> archived"   the archive holds every staged row
//   "<what> removed"    the rows are gone from the source table
//   "<what> done"       the staging file is gone
// with <what> "documents" (DOK to ADOK) or "bank documents" (BANKDOK to ABDOK); then
// "ftp log moved", "logs zipped", "mail log moved" (once per mail log), "mail logs zipped".

namespace {

void reach(const NewDayServices& s, const std::string& point) {
    if (s.checkpoint) s.checkpoint(point);
}

// The part of the run's gauge a step fills: [from, to) of 0..100.
struct GaugeSpan {
    int from = 0;
    int to = 100;
    // The point `done` of `total` of the way through the span.
    int at(std::int64_t done, std::int64_t total) const {
        if (total <= 0) return to;
        return from + static_cast<int>((to - from) * std::min(done, total) / total);
    }
    GaugeSpan part(int first, int last) const {  // of 100 parts of this span
        return {at(first, 100), at(last, 100)};
    }
};

// Tells the services' progress when the gauge moves.
class Gauge {
  public:
    explicit Gauge(const NewDayServices& s) : s_(s) {}
    void show(int percent) {
        if (!s_.progress || percent <= shown_) return;
        shown_ = percent;
        s_.progress(percent);
    }
    // Every so many rows: a row is cheap, a call to the window is not.
    void rows(const GaugeSpan& span, std::int64_t done, std::int64_t total) {
        if (done % 512 == 0 || done == total) show(span.at(done, total));
    }

  private:
    const NewDayServices& s_;
    int shown_ = -1;
};

// ---------------------------------------------------------------- records

// Records mapped from one structure to another carry what the table engine itself writes for
// their values, so records mapped from equal values compare equal.
xbase::FieldMap recordMap(const xbase::DbfStructure& from, const xbase::DbfStructure& to) {
    return xbase::FieldMap(from, to, xbase::FieldMap::Bytes::AsWritten);
}

// The record without its deletion flag: what two copies of one document share.
std::string_view body(const std::string& record) {
    return std::string_view(record).substr(1);
}

struct StagedRows {
    xbase::DbfStructure structure;
    std::vector<std::string> rows;  // whole records, flag blank
};

// Read as a plain file: a table opened on "ADOK.NDY" would take the archive's own "ADOK.CDX"
// for its index.
StagedRows readStaging(const fs::path& path) {
    xbase::DbfFile f;
    f.open(path.string(), false);
    StagedRows s;
    s.structure = f.structure();
    std::string r(static_cast<std::size_t>(f.recordLength()), ' ');
    for (std::uint32_t n = 1; f.read(n, r.data()); ++n) {
        if (r[0] == '*') continue;
        s.rows.push_back(r);
    }
    f.close();
    return s;
}

// The staging file, written complete (beside and renamed into place). Nothing but the file itself
// is touched: it shares its base name with the archive, whose index must stay.
void writeStaging(const fs::path& path, const StagedRows& s) {
    xbase::writeTable(path.string(), s.structure, s.rows, xbase::IndexAfterWrite::LeftAlone);
}

// A new archive table. An index file left beside it by a table that is gone describes other
// records: it goes before the table comes, and the archive's tags are built after the move.
void createArchiveFile(const fs::path& path, const StagedRows& s) {
    xbase::writeTable(path.string(), s.structure, s.rows, xbase::IndexAfterWrite::Dropped);
}

// ---------------------------------------------------------------- moving documents

struct Move {
    xbase::DbfTable& source;
    std::string_view filter;  // xBase condition of the rows to move; "" for every row
    xbase::DbfTable& archive;
    TableId archiveId;
    fs::path staging;
    std::string what;
};

fs::path archivePath(const NewDayTables& tables, const Move& m) {
    const std::string found = xbase::findFileNoCase(m.archive.path());
    if (!found.empty()) return found;
    return tablePath(tables.layout, m.archiveId);
}

bool archiveExists(const Move& m) {
    return !xbase::findFileNoCase(m.archive.path()).empty();
}

// Appends the staged rows to the archive. With `resume`, rows the archive's end already holds
// (appended by an interrupted run, in staging order) are not appended again: the longest run of
// staged rows, from the first, that equals the archive's last rows counts as done.
void appendToArchive(const NewDayTables& tables, const Move& m, const StagedRows& staged,
                     bool resume, const NewDayServices& s, Gauge& gauge, GaugeSpan span) {
    if (staged.rows.empty()) return;
    if (!archiveExists(m)) {
        createArchiveFile(archivePath(tables, m), staged);
        reach(s, m.what + " archiving");
        return;
    }
    ExclusiveHold held(m.archive, ExclusiveHold::OnRelease::ResetView);
    xbase::DbfTable& a = m.archive;
    const xbase::DbfStructure& target = a.structure();
    const xbase::FieldMap mapper = recordMap(staged.structure, target);
    // Each row in the archive's layout as it is needed: a copy of them all would double what a
    // day change of tens of thousands of documents holds.
    const std::vector<std::string>& rows = staged.rows;
    const auto inArchive = [&](std::size_t i) { return mapper.map(rows[i].data()); };

    std::size_t done = 0;
    if (resume) {
        a.setShowDeleted(true);
        const auto count = static_cast<std::size_t>(a.recordCount());
        const auto length = static_cast<std::size_t>(target.recordLength);
        for (std::size_t j = std::min(rows.size(), count); j > 0 && done == 0; --j) {
            bool same = true;
            for (std::size_t i = 0; i < j && same; ++i) {
                const auto recno = static_cast<data::Bookmark>(count - j + i + 1);
                same = a.gotoBookmark(recno) &&
                       std::string_view(a.recordData() + 1, length - 1) == body(inArchive(i));
            }
            if (same) done = j;
        }
        a.setShowDeleted(false);
    }
    const auto& fields = target.fields;
    const auto total = static_cast<std::int64_t>(rows.size());
    for (std::size_t i = done; i < rows.size(); ++i) {
        const std::string row = inArchive(i);
        a.append();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            a.setValue(static_cast<int>(f), xbase::decodeField(fields[f], row.data()));
        }
        a.post();
        if (i == done) reach(s, m.what + " archiving");
        gauge.rows(span, static_cast<std::int64_t>(i + 1), total);
    }
}

// Deletes from the held source the visible rows (past the filter) equal to staged rows, each
// staged row taking at most one source row.
void removeStagedFromSource(const Move& m, const StagedRows& staged, Gauge& gauge, GaugeSpan span) {
    std::unordered_map<std::string, int> left;
    for (const std::string& r : staged.rows) ++left[std::string(body(r))];
    xbase::DbfTable& src = m.source;
    const xbase::FieldMap mapper = recordMap(src.structure(), staged.structure);
    const auto total = static_cast<std::int64_t>(staged.rows.size());
    std::int64_t removed = 0;
    src.setFilterText(m.filter);
    src.first();
    while (!src.eof() && !src.isEmpty()) {
        const std::string mapped = mapper.map(src.recordData());
        const auto it = left.find(std::string(body(mapped)));
        if (it == left.end() || it->second == 0) {
            src.next();
            continue;
        }
        --it->second;
        src.deleteRecord();
        gauge.rows(span, ++removed, total);
        if (src.isEmpty() || src.eof()) break;
    }
    src.setFilterText("");
}

std::int64_t moveDocuments(const NewDayTables& tables, const Move& m, const NewDayServices& s,
                           Gauge& gauge, GaugeSpan span) {
    std::int64_t moved = 0;
    {
        ExclusiveHold src(m.source, ExclusiveHold::OnRelease::ResetView);
        // A run that was interrupted: finish what its staging file names first.
        if (auto pending = findExisting(m.staging.parent_path(), m.staging.filename().string())) {
            const StagedRows staged = readStaging(*pending);
            appendToArchive(tables, m, staged, true, s, gauge, span.part(0, 10));
            reach(s, m.what + " archived");
            removeStagedFromSource(m, staged, gauge, span.part(10, 15));
            reach(s, m.what + " removed");
            CallLibrary("Не удалось удалить файл " + pending->string(),
                        [&] { fs::remove(*pending); });
            reach(s, m.what + " done");
            moved += static_cast<std::int64_t>(staged.rows.size());
        }

        // The rows to move now, in the archive's layout (the source's when there is none).
        StagedRows staged;
        std::optional<xbase::DbfStructure> archiveLayout;
        if (archiveExists(m)) {
            xbase::DbfTable a(archivePath(tables, m).string());
            a.setReadOnly(true);
            a.open();
            archiveLayout = a.structure();
        }
        xbase::DbfTable& t = m.source;
        staged.structure = archiveLayout ? *archiveLayout : t.structure();
        const xbase::FieldMap mapper = recordMap(t.structure(), staged.structure);
        std::vector<data::Bookmark> picked;
        // The first fifth of the span goes by how far the scan has come through the table (its
        // place in the table's order), looked at every so many rows staged.
        const GaugeSpan scanning = span.part(0, 20);
        t.setFilterText(m.filter);
        for (t.first(); !t.eof() && !t.isEmpty(); t.next()) {
            staged.rows.push_back(mapper.map(t.recordData()));
            picked.push_back(t.bookmark());
            if (picked.size() % 256 == 0) {
                if (const auto place = t.orderFraction()) {
                    gauge.show(scanning.at(static_cast<std::int64_t>(*place * 1000), 1000));
                }
            }
        }
        t.setFilterText("");
        gauge.show(scanning.to);

        if (staged.rows.empty()) {
            if (!archiveExists(m)) createArchiveFile(archivePath(tables, m), staged);
        } else {
            writeStaging(m.staging, staged);
            reach(s, m.what + " staged");
            gauge.show(span.at(25, 100));
            appendToArchive(tables, m, staged, false, s, gauge, span.part(25, 75));
            reach(s, m.what + " archived");
            if (m.filter.empty()) {
                t.zap();  // held exclusively: every row of it was staged
            } else {
                const GaugeSpan removing = span.part(75, 90);
                const auto total = static_cast<std::int64_t>(picked.size());
                std::int64_t removed = 0;
                for (data::Bookmark b : picked) {
                    if (t.gotoBookmark(b)) t.deleteRecord();
                    gauge.rows(removing, ++removed, total);
                }
            }
            reach(s, m.what + " removed");
            CallLibrary("Не удалось удалить файл " + m.staging.string(),
                        [&] { fs::remove(m.staging); });
            reach(s, m.what + " done");
            moved += static_cast<std::int64_t>(staged.rows.size());
        }
        gauge.show(span.at(90, 100));
        PackTable(t, true);
    }
    gauge.show(span.at(95, 100));
    PackTable(m.archive, true);
    CreateIndexTags(m.archive, false);  // a new archive gets its tags; an indexed one is kept
    gauge.show(span.to);
    return moved;
}

// ---------------------------------------------------------------- logs

std::string ddmmyy(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.day(), d.month(), d.year() % 100);
    return buf;
}

// The log created anew: an empty file, sealed, put in place in one rename.
void createSealedLog(const fs::path& path, const NewDayServices& s) {
    const fs::path fresh = path.parent_path() / ('.' + path.filename().string() + ".new");
    writeFileAtomic(fresh, "");
    if (s.sealLog) s.sealLog(fresh);
    if (fileOps().rename(fresh.c_str(), path.c_str()) != 0) {
        const int err = errno;
        throw Error("Не удалось переименовать файл " + fresh.string() + " в " + path.string() +
                    ": " + std::strerror(err));
    }
}

// Moves an existing log into the archive folder under its rotated name and creates it anew.
void rotateLog(const DirectoryLayout& l, const fs::path& folder, std::string_view name,
               const std::string& rotatedName, const NewDayServices& s, const std::string& point) {
    const std::optional<fs::path> log = findExisting(folder, name);
    if (log) {
        // A rotated log of an interrupted run still waiting for the zip goes in first.
        if (findExisting(l.arhivDir, rotatedName)) ZipArchivedLogs(l);
        moveFile(*log, l.arhivDir / rotatedName);
        reach(s, point);
    }
    createSealedLog(log ? *log : folder / name, s);
}

std::string variantName(const std::string& name, int n) {
    const fs::path p(name);
    return p.stem().string() + "_" + std::to_string(n) + p.extension().string();
}

}  // namespace

NewDayTables NewDayTables::of(TDM& dm) {
    const auto file = [&](const fs::path& named, TableId id) {
        return named.empty() ? tablePath(dm.layout(), id) : named;
    };
    return {dm.layout(),
            dm.DDok,
            dm.DArxDok,
            dm.DBankDok,
            dm.DArxBDok,
            file(dm.dFreeDocsToBankFileName, TableId::FreeDocsToBank),
            file(dm.dFreeDocsFromBankFileName, TableId::FreeDocsFromBank)};
}

namespace {

std::int64_t archiveExecuted(const NewDayTables& tables, const NewDayServices& services,
                             Gauge& gauge, GaugeSpan span) {
    const std::string executed = statusCondition(DocStatus::Processed);
    const Move m{tables.dok,
                 executed,
                 tables.arxDok,
                 TableId::ADok,
                 tableFile(tables.layout, TableId::ADok, TableFile::DayStaging),
                 "documents"};
    return moveDocuments(tables, m, services, gauge, span);
}

std::int64_t archiveBank(const NewDayTables& tables, const NewDayServices& services, Gauge& gauge,
                         GaugeSpan span) {
    const Move m{tables.bankDok,
                 "",
                 tables.arxBDok,
                 TableId::ABDok,
                 tableFile(tables.layout, TableId::ABDok, TableFile::DayStaging),
                 "bank documents"};
    return moveDocuments(tables, m, services, gauge, span);
}

}  // namespace

std::int64_t ArchiveExecutedDocuments(const NewDayTables& tables, const NewDayServices& services) {
    Gauge gauge(services);
    return archiveExecuted(tables, services, gauge, {});
}

std::int64_t ArchiveBankDocuments(const NewDayTables& tables, const NewDayServices& services) {
    Gauge gauge(services);
    return archiveBank(tables, services, gauge, {});
}

void RotateFtpLog(const DirectoryLayout& l, Date workDate, const NewDayServices& services) {
    rotateLog(l, l.logDir, kFtpLogName, "hp" + ddmmyy(workDate) + ".log", services,
              "ftp log moved");
}

void ZipArchivedLogs(const DirectoryLayout& l) {
    const std::vector<fs::path> logs = listMatching(l.arhivDir, "*.log");
    if (logs.empty()) return;
    const std::optional<fs::path> existingZip = findExisting(l.arhivDir, kLogArchiveName);
    ZipArchive zip(existingZip ? *existingZip : l.arhivDir / kLogArchiveName,
                   ZipArchive::Mode::Update);
    for (const fs::path& log : logs) {
        const std::string name = log.filename().string();
        std::string entryName = name;
        if (const auto entry = zip.find(name)) {
            const std::string bytes = readFile(log);
            if (entry->size == bytes.size() && zip.read(entry->index) == bytes) continue;
            for (int n = 1; zip.find(entryName = variantName(name, n)); ++n) {
            }
        }
        zip.addFile(log, entryName);
    }
    zip.commit();
    for (const fs::path& log : logs) {
        std::error_code ec;
        fs::remove(log, ec);
        if (ec) throw Error("Не удалось удалить файл " + log.string() + ": " + ec.message());
    }
}

fs::path MailLogFolder(const DirectoryLayout& l) {
    return l.binkDir.empty() ? fs::path() : resolvePath(l.binkDir.parent_path(), "Log");
}

bool IsDayChangeWorkFile(std::string_view fileName) {
    return matchMask(".*.log.new", fileName) ||
           matchMask(std::string(kLogArchiveName) + ".??????", fileName);
}

void RotateMailLogs(const DirectoryLayout& l, Date workDate, const NewDayServices& services) {
    std::error_code ec;
    if (l.binkDir.empty() || !fs::is_directory(l.binkDir, ec)) return;
    const fs::path logFolder = MailLogFolder(l);
    const std::pair<const char*, const char*> logs[] = {
        {"files.log", "hf"}, {"bink1.log", "hb"}, {"emsi1.log", "he"}};
    for (const auto& [name, prefix] : logs) {
        fs::create_directories(logFolder, ec);
        rotateLog(l, logFolder, name, prefix + ddmmyy(workDate) + ".log", services,
                  "mail log moved");
    }
    ZipArchivedLogs(l);
    reach(services, "mail logs zipped");
}

int ClearOldFreeDocs(const NewDayTables& tables, Date workDate) {
    IniFile ini;
    try {
        ini.load(tables.layout.mainIni);
    } catch (const Error&) {
        return 0;  // unreadable settings read as defaults
    }
    if (ini.readInteger("Config", "ClearFreeDocs", 0) != 1) return 0;
    const std::string note = "Содержимое  файла очищено " + workDate.toDots();
    const std::pair<fs::path, const char*> registers[] = {
        {tables.freeDocsFromBank, "DATRECV"},
        {tables.freeDocsToBank, "DATOT"},
    };
    const double today = static_cast<double>(workDate.delphiDay());
    int cleared = 0;
    for (const auto& [file, dateField] : registers) {
        data::Register r(file, file.stem().string());
        r.open();
        {
            data::RegisterBatch batch(r);
            const int date = r.requireField(dateField);
            for (r.first(); !r.eof() && !r.isEmpty(); r.next()) {
                const data::Value v = r.value(date);
                if (v.isNull()) continue;
                const double when = v.kind() == data::Value::Kind::DateTime
                                        ? v.asDateTime().toDelphi()
                                        : static_cast<double>(v.asDate().delphiDay());
                if (today - when <= 30) continue;
                r.edit();
                r.setText("NOTE", note);
                r.setNull("FILECONTEXT");
                if (r.hasField(dokf::SOOB1)) {
                    SetDocumentState(r, DocStatus::PlannedCleanup);
                } else {
                    r.post();
                }
                ++cleared;
            }
        }
        r.close();
    }
    return cleared;
}

void StartNewDay(const NewDayTables& tables, Date workDate, const NewDayServices& services) {
    const DirectoryLayout& l = tables.layout;
    Gauge gauge(services);
    gauge.show(0);
    archiveExecuted(tables, services, gauge, {0, 60});
    archiveBank(tables, services, gauge, {60, 90});
    RotateFtpLog(l, workDate, services);
    gauge.show(92);
    ZipArchivedLogs(l);
    reach(services, "logs zipped");
    gauge.show(95);
    RotateMailLogs(l, workDate, services);
    gauge.show(98);
    ClearOldFreeDocs(tables, workDate);
    gauge.show(100);
    // The moved rows were held in memory (a record and a half kilobyte each) and are freed now,
    // but the allocator keeps the pages they took while anything allocated after them lives:
    // tens of thousands of documents left the program holding well over a hundred megabytes it
    // no longer used. They go back to the system here.
    ::malloc_trim(0);
}

}  // namespace lv::core
