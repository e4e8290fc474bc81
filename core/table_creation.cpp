#include "core/table_creation.h"

#include <system_error>

#include "core/templates.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

using enum TableId;

// The name an archive has in the bases folder between its creation and its move.
std::string_view stagingName(TableId id) {
    return id == ABDok ? "ABDOK.DBF" : tableSchema(id).newName;
}

bool present(const fs::path& folder, std::string_view fileName) {
    return findExisting(folder, fileName).has_value();
}

// The rows a new table starts with.
void addInitialRow(const fs::path& path, TableId id) {
    if (id != SprKlass && id != CurMain) return;
    xbase::DbfTable table(path.string(), std::string(tableSchema(id).name));
    table.open();
    table.append();
    if (id == SprKlass) {
        table.setText("KOD", " 0");
        table.setText("TEXT", "не определено (! эту запись не удалять !)");
    } else {
        table.setInteger("CUR", 810);
        table.setText("CURNAME", "Рубль");
        table.setText("CURLAT", "RUB");
    }
    table.post();
    table.close();
}

void createDbf(const fs::path& path, TableId id) {
    xbase::DbfTable::create(path.string(), fieldSpecs(id), xbase::TableFlavor::DBase4);
    addInitialRow(path, id);
}

void createArchive(const DirectoryLayout& layout, TableId id) {
    const TableSchema& s = tableSchema(id);
    removeFileAnyCase(layout.basesDir, s.fileName);
    const fs::path staged = layout.basesDir / stagingName(id);
    createDbf(staged, id);
    moveFile(staged, layout.arhivDir / s.newName);
}

// Creates the table when its file is missing; true when it did.
bool createIfMissing(const DirectoryLayout& layout, TableId id) {
    const TableSchema& s = tableSchema(id);
    const fs::path& folder = tableFolder(layout, id);
    if (present(folder, s.fileName)) return false;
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

std::vector<TableId> tablesOfKind(int kind) {
    switch (kind) {
        case 0: {
            std::vector<TableId> all;
            for (int k : {1, 2, 3, 4, 6, 7, 11, 10, 12, 13, 14, 15, 16}) {
                for (TableId id : tablesOfKind(k)) all.push_back(id);
            }
            return all;
        }
        case 1:
            return {Dok};
        case 2:
            return {SprKlid};
        case 3:
            return {NaznPlt};
        case 4:
            return {BankDok};
        case 6:
            return {ADok};
        case 7:
            return {ABDok};
        case 10:
            return {SelfDok};
        case 11:
            return {SprKlass, SprOsnov, SprTip, SprStat};
        case 12:
            return {Bank};
        case 13:
            return {CurDoc};
        case 14:
            return {CurMain};
        case 15:
            return {QueryDoc};
        case 16:
            return {CurFiles, CurFromBank, FreeDocsToBank, FreeDocsFromBank};
        case 17:
            return {CurFromBank, FreeDocsToBank, FreeDocsFromBank};
        case 18:
            return {FreeDocsToBank, FreeDocsFromBank};
        case 19:
            return {FreeDocsFromBank};
        default:
            return {};
    }
}

std::vector<TableId> createMissingTables(const DirectoryLayout& layout, int kind) {
    std::vector<TableId> created;
    for (TableId id : tablesOfKind(kind)) {
        if (createIfMissing(layout, id)) created.push_back(id);
    }
    return created;
}

const fs::path& tableFolder(const DirectoryLayout& layout, TableId id) {
    return tableSchema(id).folder == TableFolder::Arhiv ? layout.arhivDir : layout.basesDir;
}

fs::path tablePath(const DirectoryLayout& layout, TableId id) {
    const TableSchema& s = tableSchema(id);
    const fs::path& folder = tableFolder(layout, id);
    if (auto found = findExisting(folder, s.fileName)) return *found;
    return folder / s.newName;
}

}  // namespace lv::core
