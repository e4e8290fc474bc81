/*
 * Decides which tables a creation kind covers and creates each one whose file is missing. It also
 * resolves every file kept beside a table, either to an existing file in any letter case or to the
 * name a new file gets. createMissingTables walks tablesOfKind and hands each id to
 * createIfMissing. That function checks presence through findExisting, then writes a register from
 * its template, stages an archive through the bases folder, or creates a dBASE IV table in place.
 * addInitialRow gives SPRKLASS and CURMAIN their first row once the empty table exists, and
 * tableFile uses the same lookup so created files are found again under the name they got.
 */
#include "core/storage/table_creation.h"

#include <system_error>

#include "core/storage/templates.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

using enum TableId;

// The creation kinds of the registers: 16 creates all four of them, 19 the last.
constexpr int kFirstRegisterKind = 16;
// The recursion in tablesOfKind stops here: kind 19 yields only its own table.
constexpr int kLastRegisterKind = 19;

// True when findExisting finds a file of that name in the folder; the tests show "Dok.dbf"
// counting for "DOK.DBF".
bool present(const fs::path& folder, std::string_view fileName) {
    return findExisting(folder, fileName).has_value();
}

// The rows a new table starts with.
void addInitialRow(const fs::path& path, TableId id) {
    // Only these two tables start with a row; every other new table stays empty after create.
    if (id != SprKlass && id != CurMain) return;
    xbase::DbfTable table(path.string(), std::string(tableSchema(id).name));
    table.open();
    // The row is written by append, the setters and post; close releases the table before the
    // caller goes on.
    table.append();
    if (id == SprKlass) {
        table.setText("KOD", " 0");
        table.setText("TEXT", "не определено (! эту запись не удалять !)");
    } else {
        // These three values form the ruble row the header promises; the other CURMAIN fields stay
        // blank.
        table.setInteger("CUR", 810);
        table.setText("CURNAME", "Рубль");
        table.setText("CURLAT", "RUB");
    }
    table.post();
    table.close();
}

void createDbf(const fs::path& path, TableId id) {
    // The table must exist on disk before addInitialRow opens it to add its row.
    xbase::DbfTable::create(path.string(), fieldDefinitions(id), xbase::TableFlavor::DBase4);
    addInitialRow(path, id);
}

void createArchive(const DirectoryLayout& layout, TableId id) {
    const TableSchema& s = tableSchema(id);
    // A leftover file of the table's name in the bases folder is removed first; the test shows
    // both "abdok.dbf" and "AbDok.DBF" going before ABDOK is staged.
    removeFileAnyCase(layout.basesDir, s.fileName);
    const fs::path staged = layout.basesDir / s.transitName;
    // The archive is built under its transit name in the bases folder and only then moved into the
    // archive folder under its new name.
    createDbf(staged, id);
    moveFile(staged, layout.arhivDir / s.newName);
}

// Creates the table when its file is missing; true when it did.
bool createIfMissing(const DirectoryLayout& layout, TableId id) {
    const TableSchema& s = tableSchema(id);
    const fs::path& folder = tableFolder(layout, id);
    // An existing file of the name in any letter case is left untouched and reported as not
    // created.
    if (present(folder, s.fileName)) return false;
    // Registers are tested first: they are written from their template and are not dBASE tables.
    if (s.storage == TableStorage::Register) {
        saveTemplateToFile(s.name, folder / s.newName);
    } else if (s.folder == TableFolder::Arhiv) {
        createArchive(layout, id);
    } else {
        createDbf(folder / s.newName, id);
    }
    return true;
}

}  // namespace

// Kind 0 expands the listed kinds by recursion, in that order (11 before 10). Kinds 17 to 19 are
// absent because 16 already takes them, so the result holds 19 ids.
std::vector<TableId> tablesOfKind(int kind) {
    std::vector<TableId> ids;
    if (kind == 0) {
        for (int k : {1, 2, 3, 4, 6, 7, 11, 10, 12, 13, 14, 15, 16}) {
            for (TableId id : tablesOfKind(k)) ids.push_back(id);
        }
        return ids;
    }
    // Otherwise the tables whose schema names this kind, in schema order; a kind no schema names
    // (5, 8, 9, 20) yields an empty list.
    for (const TableSchema& s : tableSchemas()) {
        if (s.creationKind == kind) ids.push_back(s.id);
    }
    // A kind of the registers takes the registers of the kinds after it as well.
    if (kind >= kFirstRegisterKind && kind < kLastRegisterKind) {
        for (TableId id : tablesOfKind(kind + 1)) ids.push_back(id);
    }
    return ids;
}

// An error thrown by one table ends the loop; tables created before it stay on disk and the list
// is not returned.
std::vector<TableId> createMissingTables(const DirectoryLayout& layout, int kind) {
    std::vector<TableId> created;
    for (TableId id : tablesOfKind(kind)) {
        if (createIfMissing(layout, id)) created.push_back(id);
    }
    return created;
}

// Only archive-folder tables resolve to arhivDir; all others to basesDir.
const fs::path& tableFolder(const DirectoryLayout& layout, TableId id) {
    return tableSchema(id).folder == TableFolder::Arhiv ? layout.arhivDir : layout.basesDir;
}

fs::path tablePath(const DirectoryLayout& layout, TableId id) {
    return tableFile(layout, id, TableFile::Table);
}

fs::path tableFile(const DirectoryLayout& layout, TableId id, TableFile file) {
    const TableSchema& s = tableSchema(id);
    const fs::path& folder = tableFolder(layout, id);
    // The folder, the name it is looked up by, and the exact name a new file gets.
    const auto named = [](const fs::path& in, std::string_view lookup, const std::string& fresh) {
        // An existing file in any letter case wins; otherwise the fresh name is joined to the
        // folder though no such file exists.
        if (auto found = findExisting(in, lookup)) return *found;
        return in / fresh;
    };
    // The rebuild's files: a base name ("#DOK") and an extension; none for a table never rebuilt.
    const auto upgradeFile = [&](const fs::path& in, std::string_view base, std::string_view ext) {
        // An empty base means the table has no such rebuild file, and the empty path tells the
        // caller so.
        if (base.empty()) return fs::path();
        const std::string name = std::string(base) + std::string(ext);
        return named(in, name, name);
    };
    switch (file) {
        case TableFile::Table:
            return named(folder, s.fileName, std::string(s.newName));
        case TableFile::Index:
            // Derived from the table's resolved path, so the index sits in the same folder whether
            // or not the table exists yet.
            return xbase::indexFileFor(tablePath(layout, id).string());
        case TableFile::DayStaging: {
            // The stem of the lookup name plus ".NDY": ABDOK.DBF gives ABDOK.NDY, and an existing
            // "adok.ndy" is returned as it is spelled.
            const std::string staging = fs::path(s.fileName).stem().string() + ".NDY";
            return named(folder, staging, staging);
        }
        case TableFile::UpgradeCopy:
            // The upgrade name already carries its extension ("zDOK.DBF") and sits in the bases
            // folder, even for an archive table.
            return upgradeFile(layout.basesDir, s.upgradeCopy, "");
        case TableFile::OldTable:
            return upgradeFile(folder, s.oldCopy, ".DBF");
        case TableFile::OldIndex:
            return upgradeFile(folder, s.oldCopy, ".CDX");
        case TableFile::Transit:
            // Looked up by the table's own file name in the bases folder, so a leftover is found
            // in any case; otherwise the transit name is used.
            return s.transitName.empty()
                       ? fs::path()
                       : named(layout.basesDir, s.fileName, std::string(s.transitName));
    }
    // Reached only for a value outside the enumerators, giving an empty path.
    return {};
}

}  // namespace lv::core
