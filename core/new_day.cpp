#include "core/new_day.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/exclusive_hold.h"
#include "core/table_creation.h"
#include "core/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_table.h"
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

// ---------------------------------------------------------------- records

// Maps records of one structure to another by field name; the result is what the table engine
// itself writes for those values, so records mapped from equal values compare equal.
class RecordMapper {
  public:
    RecordMapper(const xbase::DbfStructure& from, const xbase::DbfStructure& to)
        : from_(from), to_(to) {
        for (const auto& f : to_.fields) source_.push_back(from_.fieldIndex(f.name));
    }
    std::string map(const char* raw) const {
        std::string out(static_cast<std::size_t>(to_.recordLength), ' ');
        for (std::size_t i = 0; i < to_.fields.size(); ++i) {
            if (source_[i] < 0) continue;
            const auto& f = from_.fields[static_cast<std::size_t>(source_[i])];
            xbase::encodeField(to_.fields[i], xbase::decodeField(f, raw), out.data());
        }
        return out;
    }

  private:
    const xbase::DbfStructure& from_;
    const xbase::DbfStructure& to_;
    std::vector<int> source_;
};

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

// A table file written complete (beside and renamed into place). Nothing but the file itself is
// touched: the staging file shares its base name with the archive, whose index must stay.
void writeTableFile(const fs::path& path, const StagedRows& s) {
    xbase::ReplacementFile out(path.string());
    xbase::DbfWriter writer(
        out, xbase::buildHeader(s.structure, xbase::TableFlavor::DBase4, 0, Date::today()),
        s.structure.recordLength);
    for (const std::string& r : s.rows) writer.add(r.data());
    writer.finish();
    out.commit();
}

// A new archive table. An index file left beside it by a table that is gone describes other
// records: it goes before the table comes, and the archive's tags are built after the move.
void createArchiveFile(const fs::path& path, const StagedRows& s) {
    fs::path cdx = path;
    cdx.replace_extension(".cdx");
    if (auto found = findExisting(cdx.parent_path(), cdx.filename().string())) {
        std::error_code ec;
        fs::remove(*found, ec);
        if (ec) throw Error("Не удалось удалить файл " + found->string() + ": " + ec.message());
    }
    writeTableFile(path, s);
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

fs::path archivePath(const TDM& dm, const Move& m) {
    const std::string found = xbase::findFileNoCase(m.archive.path());
    if (!found.empty()) return found;
    return tablePath(dm.layout(), m.archiveId);
}

bool archiveExists(const Move& m) {
    return !xbase::findFileNoCase(m.archive.path()).empty();
}

// Appends the staged rows to the archive. With `resume`, rows the archive's end already holds
// (appended by an interrupted run, in staging order) are not appended again: the longest run of
// staged rows, from the first, that equals the archive's last rows counts as done.
void appendToArchive(TDM& dm, const Move& m, const StagedRows& staged, bool resume,
                     const NewDayServices& s) {
    if (staged.rows.empty()) return;
    if (!archiveExists(m)) {
        createArchiveFile(archivePath(dm, m), staged);
        reach(s, m.what + " archiving");
        return;
    }
    ExclusiveHold held(m.archive, ExclusiveHold::OnRelease::ResetView);
    xbase::DbfTable& a = m.archive;
    const xbase::DbfStructure& target = a.structure();
    RecordMapper mapper(staged.structure, target);
    std::vector<std::string> rows;
    rows.reserve(staged.rows.size());
    for (const std::string& r : staged.rows) rows.push_back(mapper.map(r.data()));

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
                       std::string_view(a.recordData() + 1, length - 1) == body(rows[i]);
            }
            if (same) done = j;
        }
        a.setShowDeleted(false);
    }
    const auto& fields = target.fields;
    for (std::size_t i = done; i < rows.size(); ++i) {
        a.append();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            a.setValue(static_cast<int>(f), xbase::decodeField(fields[f], rows[i].data()));
        }
        a.post();
        if (i == done) reach(s, m.what + " archiving");
    }
}

// Deletes from the held source the visible rows (past the filter) equal to staged rows, each
// staged row taking at most one source row.
void removeStagedFromSource(const Move& m, const StagedRows& staged) {
    std::unordered_map<std::string, int> left;
    for (const std::string& r : staged.rows) ++left[std::string(body(r))];
    xbase::DbfTable& src = m.source;
    RecordMapper mapper(src.structure(), staged.structure);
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
        if (src.isEmpty() || src.eof()) break;
    }
    src.setFilterText("");
}

std::int64_t moveDocuments(TDM& dm, const Move& m, const NewDayServices& s) {
    std::int64_t moved = 0;
    {
        ExclusiveHold src(m.source, ExclusiveHold::OnRelease::ResetView);
        // A run that was interrupted: finish what its staging file names first.
        if (auto pending = findExisting(m.staging.parent_path(), m.staging.filename().string())) {
            const StagedRows staged = readStaging(*pending);
            appendToArchive(dm, m, staged, true, s);
            reach(s, m.what + " archived");
            removeStagedFromSource(m, staged);
            reach(s, m.what + " removed");
            fs::remove(*pending);
            reach(s, m.what + " done");
            moved += static_cast<std::int64_t>(staged.rows.size());
        }

        // The rows to move now, in the archive's layout (the source's when there is none).
        StagedRows staged;
        std::optional<xbase::DbfStructure> archiveLayout;
        if (archiveExists(m)) {
            xbase::DbfTable a(archivePath(dm, m).string());
            a.setReadOnly(true);
            a.open();
            archiveLayout = a.structure();
        }
        xbase::DbfTable& t = m.source;
        staged.structure = archiveLayout ? *archiveLayout : t.structure();
        RecordMapper mapper(t.structure(), staged.structure);
        std::vector<data::Bookmark> picked;
        t.setFilterText(m.filter);
        for (t.first(); !t.eof() && !t.isEmpty(); t.next()) {
            staged.rows.push_back(mapper.map(t.recordData()));
            picked.push_back(t.bookmark());
        }
        t.setFilterText("");

        if (staged.rows.empty()) {
            if (!archiveExists(m)) createArchiveFile(archivePath(dm, m), staged);
        } else {
            writeTableFile(m.staging, staged);
            reach(s, m.what + " staged");
            appendToArchive(dm, m, staged, false, s);
            reach(s, m.what + " archived");
            if (m.filter.empty()) {
                t.zap();  // held exclusively: every row of it was staged
            } else {
                for (data::Bookmark b : picked) {
                    if (t.gotoBookmark(b)) t.deleteRecord();
                }
            }
            reach(s, m.what + " removed");
            fs::remove(m.staging);
            reach(s, m.what + " done");
            moved += static_cast<std::int64_t>(staged.rows.size());
        }
        PackTable(t, true);
    }
    PackTable(m.archive, true);
    CreateIndexTags(m.archive, false);  // a new archive gets its tags; an indexed one is kept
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
    const fs::path fresh = path.parent_path() / ("." + path.filename().string() + ".new");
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

std::int64_t ArchiveExecutedDocuments(TDM& dm, const NewDayServices& services) {
    const Move m{
        dm.DDok,    "SOOB1='3'", dm.DArxDok, TableId::ADok, dm.layout().arhivDir / kDokStagingName,
        "documents"};
    return moveDocuments(dm, m, services);
}

std::int64_t ArchiveBankDocuments(TDM& dm, const NewDayServices& services) {
    const Move m{dm.DBankDok,
                 "",
                 dm.DArxBDok,
                 TableId::ABDok,
                 dm.layout().arhivDir / kBankDokStagingName,
                 "bank documents"};
    return moveDocuments(dm, m, services);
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

int ClearOldFreeDocs(TDM& dm, Date workDate) {
    IniFile ini;
    try {
        ini.load(dm.layout().mainIni);
    } catch (const Error&) {
        return 0;  // unreadable settings read as defaults
    }
    if (ini.readInteger("Config", "ClearFreeDocs", 0) != 1) return 0;
    const std::string note = "Содержимое  файла очищено " + workDate.toDots();
    const fs::path& bases = dm.layout().basesDir;
    const std::pair<fs::path, const char*> registers[] = {
        {dm.dFreeDocsFromBankFileName.empty() ? bases / "FREEDOCSFROMBANK.XML"
                                              : dm.dFreeDocsFromBankFileName,
         "DATRECV"},
        {dm.dFreeDocsToBankFileName.empty() ? bases / "FREEDOCSTOBANK.XML"
                                            : dm.dFreeDocsToBankFileName,
         "DATOT"},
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
                if (r.hasField("SOOB1")) r.setText("SOOB1", "7");
                r.post();
                ++cleared;
            }
        }
        r.close();
    }
    return cleared;
}

void StartNewDay(TDM& dm, Date workDate, const NewDayServices& services) {
    const DirectoryLayout& l = dm.layout();
    ArchiveExecutedDocuments(dm, services);
    ArchiveBankDocuments(dm, services);
    RotateFtpLog(l, workDate, services);
    ZipArchivedLogs(l);
    reach(services, "logs zipped");
    RotateMailLogs(l, workDate, services);
    ClearOldFreeDocs(dm, workDate);
}

}  // namespace lv::core
