#include "core/startup/new_workspace.h"

#include <exception>
#include <string>
#include <system_error>

#include "core/startup/startup.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

void makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Error("не удалось создать папку " + folder.string() + ": " + ec.message());
}

fs::path folderIn(const fs::path& root, const char* name) {
    const fs::path folder = resolvePath(root, name);
    makeFolder(folder);
    return folder;
}

fs::path requireExisting(const fs::path& dir, std::string_view name) {
    const auto found = findExisting(dir, name);
    if (!found) throw Error("нет файла " + (dir / name).string());
    return *found;
}

// Copies `from` as `name` into `folder`, the file of that name in any letter case replaced.
void copyReplacing(const fs::path& from, const fs::path& folder, std::string_view name) {
    removeFileAnyCase(folder, name);
    copyFile(from, folder / name);
}

// The row of the copied SPRMAIN cleared and set to the values of a client that has not
// registered yet.
void resetClientRow(const fs::path& sprMain) {
    xbase::DbfTable t(sprMain.string(), "NewSprMain");
    t.setExclusive(true);
    t.open();
    t.first();
    if (t.isEmpty()) {
        t.append();
    } else {
        t.edit();
    }
    for (int i = 0; i < t.fieldCount(); ++i) t.setValue(i, data::Value());
    t.setText("NSCHPL", kUnregisteredAccount);
    t.setText("KODB", kNewWorkspaceBankCode);
    t.setText("CODETYPE", "2");
    t.setDate("DATWH", *Date::fromYmd(kNewWorkspaceDayYear, 1, 1));
    t.setInteger("PORT", 2);
    t.setInteger("NPP", 0);
    t.setInteger("NPACH", 0);
    t.setInteger("NDOK", 0);
    t.setInteger("BAUD", 38400);
    t.post();
    t.close();
}

}  // namespace

bool CreateWorkspace(const fs::path& source, const fs::path& target, Prompt& prompt) {
    try {
        // The new workspace is its user's alone, whatever the umask the program was started with.
        keepNewFilesPrivate();
        makeFolder(target);
        const fs::path bink = folderIn(target, "Bink");
        if (const auto from = findExisting(source, "Bink")) {
            for (const fs::path& file : listMatching(*from, "*")) {
                copyFile(file, bink / file.filename());
            }
        }
        folderIn(target, "OutBound");

        const fs::path bases = folderIn(target, "Bases");
        const fs::path sourceBases = requireExisting(source, "Bases");
        copyReplacing(requireExisting(sourceBases, tableSchema(TableId::SprMain).fileName), bases,
                      "sprmain.dbf");
        resetClientRow(bases / "sprmain.dbf");
        copyReplacing(requireExisting(sourceBases, tableSchema(TableId::Otkaz).fileName), bases,
                      "otkaz.dbf");
        copyReplacing(requireExisting(sourceBases, tableSchema(TableId::Users).fileName), bases,
                      "lv000x.dbf");

        folderIn(target, "Log");
        const fs::path arhiv = folderIn(target, "Arhiv");
        // A workspace that has not exchanged with the bank yet has no journal to pass on.
        if (const auto journal = findExisting(source, "Arhiv/log.sec")) {
            copyReplacing(*journal, arhiv, "log.sec");
        }
    } catch (const Error& e) {
        prompt.error("Ошибка", std::string("Ошибка копирования данных! ") + e.what());
        return false;
    }
    return true;
}

}  // namespace lv::core
