/*
 * Moves payment orders from another program's DBF table into DOK, and owes and settles the
 * source's clearing. ImportDocuments holds DOK, settles any clearing left by an earlier run,
 * copies DOK and its index to a working copy, and runs the dialog over that copy. It then probes
 * the source folder, appends the chosen records, records the clearing owed, and renames the
 * working copy over DOK. Only after that does it clear the source and remove the record. The
 * record file in docDir and the working copy's presence are the only state shared with a later
 * run's SettlePendingClear.
 */
#include "rubdocs/import/dbf_import.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

#include "core/menus/main_menus_commands.h"
#include "core/storage/exclusive_hold.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/xbase/table_writer.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool importFileExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The clearing owed to a source once DOK has taken its first `count` records.
struct PendingClear {
    std::string source;
    int count = 0;
    // FirstRecordsDigest of the source's first `count` records, taken while the source was still
    // held after the copy.
    std::uint64_t digest = 0;
};

fs::path pendingClearPath(const core::DirectoryLayout& l) {
    return l.docDir / kPendingClearName;
}

void writePendingClear(const core::DirectoryLayout& l, const PendingClear& p) {
    std::ostringstream out;
    // Three newline-terminated lines in the order readPendingClear reads them; the atomic write
    // leaves either the old file or the whole new one.
    out << p.source << '\n' << p.count << '\n' << p.digest << '\n';
    writeFileAtomic(pendingClearPath(l), out.str());
}

std::optional<PendingClear> readPendingClear(const core::DirectoryLayout& l) {
    const fs::path path = pendingClearPath(l);
    // No file means nothing is owed, so SettlePendingClear returns true without touching anything.
    if (!importFileExists(path)) return std::nullopt;
    std::istringstream in(readFile(path));
    PendingClear p;
    std::string count;
    std::string digest;
    if (!std::getline(in, p.source) || !std::getline(in, count) || !std::getline(in, digest)) {
        return PendingClear{};  // torn: an atomic write never leaves one; treated as settled
    }
    // A bad number is treated like a torn file: an empty record whose empty source makes
    // SettlePendingClear only delete the file.
    try {
        p.count = std::stoi(count);
        p.digest = std::stoull(digest);
    } catch (const std::exception&) {
        return PendingClear{};
    }
    return p;
}

void removePendingClear(const core::DirectoryLayout& l) {
    const fs::path path = pendingClearPath(l);
    // ENOENT is accepted, so removing a record that is already gone succeeds and callers may
    // remove it twice.
    if (fileOps().unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw Error("Не удалось удалить файл " + path.string() + ": " + std::strerror(errno));
    }
}

void renameImportFile(const fs::path& from, const fs::path& to) {
    if (fileOps().rename(from.c_str(), to.c_str()) != 0) {
        throw Error("Не удалось переименовать " + from.string() + " в " + to.string() + ": " +
                    std::strerror(errno));
    }
}

void unlinkImportFile(const std::string& path) {
    if (fileOps().unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw Error("Не удалось удалить файл " + path + ": " + std::strerror(errno));
    }
}

// Removes the first `count` records from the source (open exclusively): one rewrite, or the
// file and its index deleted when nothing is left. The source is closed afterwards.
void clearImportedSource(xbase::DbfTable& source, int count) {
    // Returns how many records remain; for example, 10 records with count 3 leave 7, and the
    // rewritten file is kept.
    const std::uint32_t left = source.packDroppingFirst(static_cast<std::uint32_t>(count));
    // Both paths are read before close so the files can still be deleted once the table is closed.
    const std::string table = source.filePath();
    const std::string index = source.indexFilePath();
    source.close();
    if (left > 0) return;
    // Nothing is left, so the index goes first, then the table, and the folder is synced so the
    // deletions last.
    if (!index.empty()) unlinkImportFile(index);
    unlinkImportFile(table);
    syncFolder(fs::path(table).parent_path());
}

}  // namespace

std::string loadedText(int count) {
    return "Количество подгруженных платежных документов: " + std::to_string(count) + " шт.";
}

std::string missingSourceText(const std::string& name) {
    return "Файл " + name + " не существует";
}

std::string sourceNotClearableText(const std::string& name, const std::string& reason) {
    return "Импорт не выполнен: после загрузки записи удаляются из файла " + name +
           ", но в его папке нет права записи (" + reason +
           "). Разрешите запись в папку или скопируйте файл в папку, доступную для записи.";
}

// ---- settings

ImportSettings ImportSettings::read(const fs::path& iniFile) {
    IniFile ini(iniFile);
    ImportSettings s;
    s.fileName = ini.readString(kImportSection, "ImportFileName", "");
    // Defaults to 1 when the key is missing.
    s.noRecs = ini.readInteger(kImportSection, "NoRecs", 1);
    return s;
}

void ImportSettings::write(const fs::path& iniFile) const {
    IniFile ini(iniFile);
    ini.writeString(kImportSection, "ImportFileName", fileName);
    ini.writeInteger(kImportSection, "NoRecs", noRecs);
    ini.save();
}

// ---- mapping

std::vector<std::string> TableFieldNames(const std::string& tablePath) {
    xbase::DbfTable t(tablePath, "TableFields");
    t.setReadOnly(true);
    t.open();
    // Closes the table on every exit, including a throw while reading the field definitions.
    data::ClosedAtScopeEnd closed({&t});
    std::vector<std::string> names;
    for (const data::FieldDef& f : t.fieldDefs()) names.push_back(f.name);
    return names;
}

std::vector<MappingRow> MappingRowsFor(const std::vector<std::string>& sourceFields,
                                       const std::vector<std::string>& destinationFields) {
    std::vector<MappingRow> rows;
    for (const std::string& name : sourceFields) {
        // The one-blank destination marks "feeds nothing"; MappingLines trims it to empty and
        // drops the row.
        MappingRow row{name, " "};
        for (const std::string& d : destinationFields) {
            // The first case-insensitive match wins and keeps the destination's spelling: "npp"
            // becomes "NPP".
            if (equalNoCase(d, name)) {
                row.destination = d;
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> MappingLines(const std::vector<MappingRow>& rows) {
    std::vector<std::string> lines;
    for (const MappingRow& r : rows) {
        const std::string from = trimmed(r.source, Blanks::SpaceTab);
        const std::string to = trimmed(r.destination, Blanks::SpaceTab);
        if (!from.empty() && !to.empty()) lines.push_back(from + "=" + to);
    }
    return lines;
}

bool MappingNeedsRefill(bool filled, const std::string& filledFor, const std::string& chosen) {
    // For example, "/x/a-b.dbf" chosen twice still refills, because of the '-'.
    return !filled || filledFor != chosen || chosen.find_first_of(" -") != std::string::npos;
}

// ---- the command

std::uint64_t FirstRecordsDigest(xbase::DbfTable& table, int count) {
    // FNV-1a over the count and the records' bytes: enough to know the same records again.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ULL;
        }
    };
    // The count is mixed in first, so the same records digested under a different count give a
    // different value.
    const std::string countText = std::to_string(count);
    mix(countText.data(), countText.size());
    // With no index, first/next walk natural order, the same records packDroppingFirst drops.
    table.setIndexName("");
    const auto length = static_cast<std::size_t>(table.structure().recordLength);
    int seen = 0;
    for (table.first(); !table.eof() && seen < count; table.next(), ++seen) {
        mix(table.recordData(), length);
    }
    // A table shorter than `count` gets a marker, so it cannot match a digest taken over a full
    // run.
    if (seen < count) mix("short", 5);
    return h;
}

bool SettlePendingClear(const core::DirectoryLayout& layout, Prompt& prompt) {
    const std::optional<PendingClear> pending = readPendingClear(layout);
    if (!pending) return true;
    // The working copy still there: DOK never took the records, so the source keeps them.
    const bool dokTookThem = !importFileExists(layout.docDir / kWorkCopyName);
    try {
        // A pending record with an empty source, or a source no longer found under any letter
        // case, is only forgotten.
        if (dokTookThem && !pending->source.empty() &&
            !xbase::findFileNoCase(pending->source).empty()) {
            xbase::DbfTable source(pending->source, "SrcTable");
            source.setExclusive(true);
            source.open();
            data::ClosedAtScopeEnd closed({&source});
            // A source changed since (emptied and refilled by its program) is not touched.
            if (FirstRecordsDigest(source, pending->count) == pending->digest) {
                clearImportedSource(source, pending->count);
            }
        }
        // Reached only when the clearing did not throw; otherwise the record stays for the catch
        // below.
        removePendingClear(layout);
    } catch (const Error& e) {
        const std::string text = std::string(kClearFailedText) + "\n" + pending->source + "\n" +
                                 e.what() + "\n\n" + kForgetClearQuestion;
        // No is the default; answering No keeps the record and refuses this import.
        if (prompt.ask(PromptIcon::Error, kErrorCaption, text, PromptButton::Yes | PromptButton::No,
                       PromptButton::No) != PromptButton::Yes) {
            return false;
        }
        // On Yes the record is dropped, and the records stay in the source for the user to remove.
        try {
            removePendingClear(layout);
        } catch (const Error& gone) {
            prompt.error(kErrorCaption, gone.what());
            return false;
        }
    }
    return true;
}

namespace {

std::string refusalText(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return "доступ запрещён";
        case EROFS:
            return "диск только для чтения";
        default:
            return std::strerror(err);
    }
}

}  // namespace

std::string SourceClearingRefusal(const fs::path& source) {
    // A bare file name refers to the current directory.
    const fs::path dir = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    // A hidden name beside the source: PLAT.DBF gives .PLAT.DBF.lvclear.
    const fs::path probe = dir / ("." + source.filename().string() + ".lvclear");
    // O_EXCL with O_CREAT needs the folder's write right; EEXIST means a leftover probe, which the
    // unlink below still tests.
    const int fd = fileOps().open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) return refusalText(errno);
    } else {
        fileOps().close(fd);
    }
    // Removing needs the same folder right as a rename or delete, so both creating and removing
    // are tried before anything changes.
    if (fileOps().unlink(probe.c_str()) != 0) return refusalText(errno);
    return {};
}

ImportResult ImportDocuments(const core::DirectoryLayout& layout, xbase::DbfTable& dok,
                             Prompt& prompt, const DbfImportSeams& seams) {
    std::optional<core::ExclusiveHold> hold;
    try {
        // A SharingError here means another program has DOK open; nothing has changed yet.
        hold.emplace(dok);
    } catch (const SharingError&) {
        prompt.error(kImportCaption, kDokBusyText);
        return ImportResult::Refused;
    }
    // Settling comes first, so records an earlier run left owing cannot be copied into DOK a
    // second time.
    if (!SettlePendingClear(layout, prompt)) return ImportResult::Refused;

    // The working copy of DOK with its index, older copies gone first.
    const fs::path dokFile = dok.filePath();
    const fs::path dokIndex = xbase::indexFileFor(dokFile.string());
    const fs::path work = layout.docDir / kWorkCopyName;
    const fs::path workIndex = layout.docDir / kWorkIndexName;
    // Decides both whether the index is copied and whether it is renamed back over DOK's index.
    const bool indexed = importFileExists(dokIndex);
    try {
        removeFileAnyCase(layout.docDir, kWorkCopyName);
        removeFileAnyCase(layout.docDir, kWorkIndexName);
        copyFile(dokFile, work);
        if (indexed) copyFile(dokIndex, workIndex);
    } catch (const Error& e) {
        prompt.error(kErrorCaption, std::string(kCopyFailedText) + "\n" + e.what());
        return ImportResult::CopyFailed;
    }

    xbase::DbfTable destination(work.string(), "TmpDok");
    destination.setExclusive(true);
    ImportRequest request;
    const bool chosen = seams.dialog(destination, request);
    data::closeQuietly(destination);
    if (!chosen) return ImportResult::Cancelled;

    // A source that could not be cleared afterwards is not taken at all.
    if (const std::string refusal = SourceClearingRefusal(request.sourceFile); !refusal.empty()) {
        prompt.error(kImportCaption, sourceNotClearableText(request.sourceFile, refusal));
        return ImportResult::Refused;
    }

    // The copy, the source held until it is cleared.
    xbase::DbfTable source(request.sourceFile, "SrcTable");
    source.setExclusive(true);
    // Closes the source on every exit unless clearImportedSource has already closed it.
    data::ClosedAtScopeEnd sourceClosed({&source});
    int count = 0;
    PendingClear pending;
    try {
        source.open();
        xbase::requirePlainFields(source.structure(), xbase::baseName(source.filePath()));
        // Natural order, so the records copied are the same first records the digest and the
        // clearing see.
        source.setIndexName("");
        core::CopyRecords(&source, destination, request.recCount, request.mappings, count);
        // The digest is taken while the exclusive hold still keeps other programs from changing
        // the source.
        pending = {source.filePath(), count, FirstRecordsDigest(source, count)};
    } catch (const Error& e) {
        // DOK itself is untouched; the working copy stays for the next import to remove first.
        data::closeQuietly(destination);
        prompt.error(kErrorCaption, std::string(kCopyFailedText) + "\n" + e.what());
        return ImportResult::CopyFailed;
    }

    // DOK replaced: the clearing owed recorded first, the index renamed in before the table.
    try {
        // The record is written before either rename, so a crash after DOK is replaced always
        // leaves the clearing owed.
        writePendingClear(layout, pending);
        if (indexed) renameImportFile(workIndex, dokIndex);
        renameImportFile(work, dokFile);
        syncFolder(dokFile.parent_path());
    } catch (const Error& e) {
        // A working copy still present means the table rename never happened, so DOK lacks the
        // rows and the record is dropped.
        if (importFileExists(work)) {  // DOK has not taken the rows: nothing is owed
            try {
                removePendingClear(layout);
            } catch (const Error&) {  // settled by the next import: the working copy is there
            }
            prompt.error(kErrorCaption, std::string(kCopyFailedText) + "\n" + e.what());
            return ImportResult::CopyFailed;
        }
        // The table is in place; only its folder was not flushed. Carry on.
    }
    // The load is reported before the clearing, which can still fail after DOK already has the
    // rows.
    prompt.info(kLoadedCaption, loadedText(count));

    ImportResult result = ImportResult::Imported;
    try {
        // A failure keeps the record, and the next import's SettlePendingClear retries it.
        clearImportedSource(source, count);
        removePendingClear(layout);
    } catch (const Error& e) {
        prompt.error(kErrorCaption, std::string(kClearFailedText) + "\n" + e.what());
        result = ImportResult::SourceNotCleared;
    }

    // DOK opened with its index and closed again, then the list with the check.
    hold.reset();
    try {
        data::OpenForScope opened(dok);
    } catch (const Error& e) {
        // DOK already has the rows, so the result stands, but the list is not opened.
        prompt.error(kErrorCaption, e.what());
        return result;
    }
    // The list function is optional and is called only when one was given.
    if (seams.openCheckedList) seams.openCheckedList();
    return result;
}

}  // namespace lv::rubdocs
