#include "core/storage/table_maintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "core/settings/settings.h"
#include "core/storage/exclusive_hold.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/table_writer.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

using enum TableId;

// Whether the file is there; a folder that cannot be looked into raises lv::Error.
bool fileExists(const fs::path& file) {
    return CallLibrary("Не удалось проверить файл " + file.string(),
                       [&] { return fs::exists(file); });
}

// The file opened for reading; negative get() when it cannot be.
FileDescriptor openForReading(const fs::path& p) {
    return FileDescriptor(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
}

bool readAt(int fd, char* out, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

unsigned get16(const char* p) {
    return static_cast<unsigned char>(p[0]) |
           (static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8);
}

// The structure of the table file, read from its header without locks; nullopt when the file
// is missing or is not a table we can read.
std::optional<xbase::DbfStructure> readStructure(const fs::path& path,
                                                 xbase::DbfHeader* header = nullptr) {
    const FileDescriptor fd = openForReading(path);
    if (fd.get() < 0) return std::nullopt;
    char head[32];
    if (!readAt(fd.get(), head, sizeof head, 0)) return std::nullopt;
    const unsigned length = get16(head + 8);
    if (length < 33) return std::nullopt;
    std::string bytes(length, '\0');
    if (!readAt(fd.get(), bytes.data(), length, 0)) return std::nullopt;
    try {
        xbase::DbfHeader h;
        xbase::DbfStructure s = xbase::parseHeader(bytes, path.filename().string(), h);
        if (header) *header = h;
        return s;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A table file that reads as a table: its header is sound and the file holds every record the
// header counts.
bool completeTable(const fs::path& path) {
    xbase::DbfHeader h;
    if (!readStructure(path, &h)) return false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    return size >= static_cast<std::uintmax_t>(h.headerLength) +
                       static_cast<std::uintmax_t>(h.recordCount) *
                           static_cast<std::uintmax_t>(h.recordLength);
}

std::optional<fs::path> existing(const fs::path& dir, std::string_view name) {
    return findExisting(dir, name);
}

constexpr const char* kMoveSuffix = ".move";

void renameFile(const fs::path& from, const fs::path& to) {
    if (fileOps().rename(from.c_str(), to.c_str()) == 0) return;
    if (const int err = errno; err != EXDEV) {
        throw Error("Не удалось переименовать файл " + from.string() + " в " + to.string() + ": " +
                    std::strerror(err));
    }
    // Another file system: a complete copy beside the target first, then the rename.
    const fs::path staged = to.parent_path() / ('.' + to.filename().string() + kMoveSuffix);
    copyFile(from, staged);
    std::error_code ec;
    if (fileOps().rename(staged.c_str(), to.c_str()) != 0) {
        fs::remove(staged, ec);
        throw Error("Не удалось переместить файл " + from.string() + " в " + to.string());
    }
    fs::remove(from, ec);
}

// Removes the file in every letter case of its name.
void removeAnyCase(const fs::path& p) {
    removeFileAnyCase(p.parent_path(), p.filename().string());
}

// The rebuild's file of that kind, in none of the letter cases of its name any more: the exact
// name the new file gets.
fs::path cleared(const DirectoryLayout& l, TableId id, TableFile file) {
    removeAnyCase(tableFile(l, id, file));
    return tableFile(l, id, file);
}

void applySprMainDefaults(const fs::path& sprMain, const fs::path& mainIni) {
    xbase::DbfTable t(sprMain.string(), "DSprMain");
    t.open();
    t.first();
    if (t.isEmpty()) {
        t.close();
        return;
    }
    t.edit();
    if (trim(t.text("FTPADR")).empty()) {
        const std::string address = BankDefaultFtpAddress(mainIni);
        if (!address.empty()) t.setText("FTPADR", address);
    }
    if (t.isNull("FTPPORT")) t.setInteger("FTPPORT", kDefaultFtpPort);
    t.post();
    t.close();
}

}  // namespace

// ---------------------------------------------------------------- field widths

int FieldWidth(std::string_view fieldName, const xbase::DbfTable& table) {
    if (table.isOpen()) {
        const int i = table.structure().fieldIndex(fieldName);
        return i < 0 ? 0 : table.structure().fields[static_cast<std::size_t>(i)].length;
    }
    if (table.path().empty()) return 0;
    const std::string path = xbase::findFileNoCase(table.path());
    if (path.empty()) return 0;
    const auto s = readStructure(path);
    if (!s) return 0;
    const int i = s->fieldIndex(fieldName);
    return i < 0 ? 0 : s->fields[static_cast<std::size_t>(i)].length;
}

// ---------------------------------------------------------------- upgrade

std::optional<UpgradeTarget> UpgradeTarget::of(TDM& dm, int kind) {
    const TableSchema* s = schemaOfUpgradeKind(kind);
    if (!s) return std::nullopt;
    return UpgradeTarget{dm.layout(), s->id, dm.table(s->id)};
}

void UpgradeTable(const UpgradeTarget& target) {
    const DirectoryLayout& l = target.layout;
    const TableId id = target.table;
    const TableSchema& schema = tableSchema(id);
    if (schema.upgradeKind == 0) return;
    xbase::DbfTable& ds = target.dataset;
    const fs::path& folder = tableFolder(l, id);

    // 1-2. A leftover "z" file goes; the new one is written complete or not at all, and an index
    // left beside it goes too.
    const fs::path z = cleared(l, id, TableFile::UpgradeCopy);
    const xbase::DbfStructure structure = xbase::parseFieldDefinitions(fieldDefinitions(id));

    // 3. Every record, with the table held so that nobody writes while it is copied and moved.
    const std::string savedIndex = ds.indexName();
    const bool wasOpen = ds.isOpen();
    {
        ExclusiveHold hold(ds);
        ds.setIndexName("");
        xbase::TableWriter copy(z.string(), structure, xbase::IndexAfterWrite::Dropped);
        copy.addAll(ds);
        copy.commit();
        const fs::path table = ds.filePath();
        const fs::path cdx = xbase::indexFileFor(table.string());

        // 4. The old files are kept under the "#" names until the new table is in place.
        const fs::path oldTable = cleared(l, id, TableFile::OldTable);
        const fs::path oldIndex = cleared(l, id, TableFile::OldIndex);
        renameFile(table, oldTable);
        if (fileExists(cdx)) renameFile(cdx, oldIndex);

        // 5. The new table under the table's own name (an archive straight into its folder).
        renameFile(z, folder / table.filename());
        const fs::path transit = tableFile(l, id, TableFile::Transit);
        // A stray index of the archive's name in the bases folder describes nothing.
        if (!transit.empty()) removeAnyCase(xbase::indexFileFor(transit.string()));
    }
    if (!savedIndex.empty()) ds.setIndexName(savedIndex);
    if (wasOpen) ds.open();

    if (id == SprMain) {
        applySprMainDefaults(tablePath(l, SprMain), l.mainIni);
        // The new table is in place and readable: the old copy is not needed.
        removeAnyCase(tableFile(l, id, TableFile::OldTable));
        removeAnyCase(tableFile(l, id, TableFile::OldIndex));
    }
}

bool IsUpgradeWorkFile(std::string_view fileName) {
    return matchMask(std::string(".*") + kMoveSuffix, fileName);
}

std::vector<TableId> RecoverInterruptedUpgrades(const DirectoryLayout& l) {
    std::vector<TableId> restored;
    for (const TableSchema& schema : tableSchemas()) {
        const TableId id = schema.id;
        const fs::path& folder = tableFolder(l, id);
        if (schema.upgradeKind == 0 || folder.empty() || existing(folder, schema.fileName)) {
            continue;
        }
        const fs::path target = folder / schema.newName;
        const fs::path oldTable = tableFile(l, id, TableFile::OldTable);
        const fs::path oldIndex = tableFile(l, id, TableFile::OldIndex);
        const fs::path z = tableFile(l, id, TableFile::UpgradeCopy);
        const fs::path transit = tableFile(l, id, TableFile::Transit);
        if (completeTable(oldTable)) {
            // The table as it was before the rebuild; the rebuild runs again at this start.
            const fs::path index = xbase::indexFileFor(target.string());
            if (fileExists(oldIndex) && !fileExists(index)) renameFile(oldIndex, index);
            renameFile(oldTable, target);
        } else if (completeTable(z)) {
            renameFile(z, target);
            if (id == SprMain) applySprMainDefaults(target, l.mainIni);
        } else if (!transit.empty() && completeTable(transit)) {
            renameFile(transit, target);
        } else {
            continue;
        }
        restored.push_back(id);
    }
    return restored;
}

// ---------------------------------------------------------------- index tags

namespace {

// True when the CDX already holds every wanted tag with the same key expression, ascending,
// without a condition (and nothing else): one rebuild pass, which keeps a tag's flags, then
// renews them all.
bool indexHoldsExactly(const fs::path& cdx, std::span<const IndexTag> wanted) {
    try {
        const auto file = xbase::CdxFile::open(cdx.string(), false);
        const auto tags = file->tags();
        if (tags.size() != wanted.size()) return false;
        for (const IndexTag& w : wanted) {
            bool found = false;
            for (const auto& t : tags) {
                if (t.name == upperAscii(w.name) &&
                    upperAscii(t.expression) == upperAscii(w.expression) && !t.descending &&
                    !t.unique && t.forExpression.empty()) {
                    found = true;
                }
            }
            if (!found) return false;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

void CreateIndexTags(xbase::DbfTable& table, bool rebuild) {
    const std::string resolved =
        table.isOpen() ? table.filePath() : xbase::findFileNoCase(table.path());
    const fs::path file = resolved.empty() ? fs::path(table.path()) : fs::path(resolved);
    const TableSchema* schema = schemaOfFile(file.filename().string());
    if (!schema || schema->tags.empty()) return;
    const std::span<const IndexTag> tags = schema->tags;
    const fs::path cdx = xbase::indexFileFor(file.string());
    const bool hasIndex = fileExists(cdx);
    const bool build = rebuild || !hasIndex;

    data::OpenForScope open(table);
    data::ControlsFrozen frozen(table);
    if (build || schema->tagsMade == TagsMade::Always) {
        if (hasIndex && indexHoldsExactly(cdx, tags) && table.tagNames().size() == tags.size()) {
            // One pass over the table for every tag; none for an index known to be current
            // (a large table's tags would be built again to the same bytes).
            if (!table.indexCurrent()) table.reindex();
        } else {
            for (const IndexTag& t : tags) table.createTag(t.name, t.expression);
        }
    }
    try {
        table.setIndexName("");
    } catch (const Error&) {
        // The natural order is all that is lost.
    }
}

// ---------------------------------------------------------------- pack and zap

bool HasDeletedRecords(const xbase::DbfTable& table) {
    const std::string path =
        table.isOpen() ? table.filePath() : xbase::findFileNoCase(table.path());
    if (path.empty()) return false;
    xbase::DbfHeader h;
    if (!readStructure(path, &h)) return false;
    const FileDescriptor fd = openForReading(path);
    if (fd.get() < 0) return false;
    const auto rl = static_cast<std::size_t>(h.recordLength);
    std::uint32_t count = h.recordCount;
    if (table.isOpen()) count = static_cast<std::uint32_t>(table.recordCount());
    // Whole records in blocks of about 4 MB.
    const std::size_t perBlock = std::max<std::size_t>(1, (4u << 20) / rl);
    std::vector<char> block(perBlock * rl);
    for (std::uint32_t n = 0; n < count;) {
        const std::size_t take = std::min<std::size_t>(perBlock, count - n);
        const off_t offset =
            static_cast<off_t>(h.headerLength) + static_cast<off_t>(n) * static_cast<off_t>(rl);
        // A file shorter than its count: let the pack sort it out.
        if (!readAt(fd.get(), block.data(), take * rl, offset)) return true;
        for (std::size_t i = 0; i < take; ++i) {
            if (block[i * rl] == '*') return true;
        }
        n += static_cast<std::uint32_t>(take);
    }
    return false;
}

namespace {

template <class Work>
bool withExclusiveTable(xbase::DbfTable& table, Work work) {
    data::ControlsFrozen frozen(table);
    const bool wasOpen = table.isOpen();
    const bool wasExclusive = table.exclusive();
    const bool keepOpen = wasOpen && wasExclusive;
    const auto restore = [&] {
        if (keepOpen) return;
        if (table.isOpen()) table.close();
        table.setExclusive(wasExclusive);
        if (wasOpen) table.open();
    };
    if (!keepOpen) {
        if (wasOpen) table.close();
        table.setExclusive(true);
        try {
            table.open();
        } catch (...) {
            try {
                restore();
            } catch (const Error&) {
                // The failed exclusive open is what gets reported.
            }
            throw;
        }
    }
    try {
        work();
    } catch (...) {
        try {
            restore();
        } catch (const Error&) {
        }
        throw;
    }
    restore();
    return true;
}

}  // namespace

bool PackTable(xbase::DbfTable& table, bool doPack, PackOutcome* outcome) {
    PackOutcome done;
    withExclusiveTable(table, [&] {
        if (!doPack) return;
        if (HasDeletedRecords(table)) {
            const std::int64_t before = table.recordCount();
            table.pack();  // rewrites the table and rebuilds its tags
            done.removedRecords = before - table.recordCount();
            done.tagsRebuilt = !table.tagNames().empty();
        } else if (!table.indexCurrent()) {
            table.reindex();  // nothing to remove: the tags alone are rebuilt, unless current
            done.tagsRebuilt = !table.tagNames().empty();
        }
    });
    if (outcome) *outcome = done;
    return true;
}

bool ZapTable(xbase::DbfTable& table) {
    return withExclusiveTable(table, [&] { table.zap(); });
}

}  // namespace lv::core
