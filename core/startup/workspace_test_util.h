#pragma once
// Small workspaces for the tests of the start-up units: a program folder and a data root made by
// InitPaths, with the shipped tables (SPRMAIN, the users table) written as real DBF files.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/init_paths.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_schemas.h"
#include "platform/base/date.h"
#include "platform/base/fileio.h"
#include "platform/base/money.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"

namespace lv::core::testing {

inline void writeUsers(const std::filesystem::path& path,
                       const std::vector<std::pair<std::string, std::string>>& userPasswords) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::Users));
    xbase::DbfTable t(path.string());
    t.open();
    for (const auto& [user, password] : userPasswords) {
        t.append();
        t.setText("U", user);
        t.setText("P", Md5Hex(password));
        t.post();
    }
    t.close();
}

struct SprMainRow {
    std::string nschpl = "40702810000000000001";
    std::string plat1 = "  ООО Ромашка  ";
    std::string kodb = "0042";
    Date datwh;
};

inline void writeSprMain(const std::filesystem::path& basesDir, const SprMainRow& row) {
    const std::string path = (basesDir / "SprMain.dbf").string();
    xbase::DbfTable::create(path, fieldDefinitions(TableId::SprMain));
    xbase::DbfTable t(path);
    t.open();
    t.append();
    t.setText("NSCHPL", row.nschpl);
    t.setText("PLAT1", row.plat1);
    t.setText("KODB", row.kodb);
    t.setDate("DATWH", row.datwh);
    t.setInteger("NPACH", 7);
    t.setInteger("NDOK", 12);
    t.post();
    t.close();
}

// Appends a document to a table of the DOK family: NPP, the state SOOB1, the recipient
// "Получатель <npp>" and a sum of npp roubles and one kopeck.
inline void addDoc(xbase::DbfTable& t, int npp, const std::string& soob1) {
    data::OpenForScope open(t);
    t.append();
    t.setInteger("NPP", npp);
    t.setText("SOOB1", soob1);
    t.setText("POL1", "Получатель " + std::to_string(npp));
    t.setMoney("SUMDOK", Money::fromKopecks(100 * npp + 1));
    t.post();
}

// A program folder "prog" whose own folder is the data root, with Bases/ holding SPRMAIN and a
// users table (Admin / "secret").
struct Workspace {
    explicit Workspace(const SprMainRow& row = {}) {
        std::filesystem::create_directories(tmp / "prog" / "Bases");
        writeSprMain(tmp / "prog" / "Bases", row);
        writeUsers(tmp / "prog" / "Bases" / "lv000x.dbf",
                   {{"Admin", "secret"}, {"Петров", "пароль"}});
        layout = InitPaths({tmp / "prog", "LV", {}});
    }
    TempDir tmp;
    DirectoryLayout layout;
};

// Every file under the folder, by path relative to it, with its bytes.
inline std::map<std::string, std::string> fileContents(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            files[std::filesystem::relative(e.path(), root).string()] = readFile(e.path());
        }
    }
    return files;
}

// What is wrong with the index file beside the table ("DOK.CDX" for "DOK.DBF"): empty when it
// exists and each of its tags holds exactly one key for every record of the table, else one
// line per fault ("no index file", "NPP: 3 keys for 5 records").
inline std::string indexProblems(const std::filesystem::path& table) {
    const std::filesystem::path cdx = xbase::indexFileFor(table.string());
    const auto found = findExisting(cdx.parent_path(), cdx.filename().string());
    if (!found) return "no index file " + cdx.filename().string();
    std::uint32_t records = 0;
    {
        xbase::DbfTable t(table.string());
        t.setReadOnly(true);
        t.open();
        records = static_cast<std::uint32_t>(t.recordCount());
        t.close();
    }
    std::string problems;
    const auto file = xbase::CdxFile::open(found->string(), false);
    const auto tags = file->tags();
    if (tags.empty()) problems += "no tags\n";
    for (const auto& tag : tags) {
        std::vector<std::uint32_t> recnos;
        for (const auto& e : file->entries(tag.name)) recnos.push_back(e.recno);
        std::sort(recnos.begin(), recnos.end());
        bool each = recnos.size() == records;
        for (std::size_t i = 0; each && i < recnos.size(); ++i) each = recnos[i] == i + 1;
        if (!each) {
            problems += tag.name + ": " + std::to_string(recnos.size()) + " keys for " +
                        std::to_string(records) + " records\n";
        }
    }
    return problems;
}

}  // namespace lv::core::testing
