/*
 * Creates a demo data root by writing xBase tables into its Bases folder, one helper per table.
 * Each helper creates the file from its table's field definitions, opens it, appends and posts its
 * rows, then closes it. makeDemoWorkspace first refuses an empty password and returns early when
 * SprMain.dbf already exists. It then makes new files private, creates Bases and writes the users,
 * refusal-code, bank and partner tables, plus the currency table when asked. SPRMAIN is written
 * last, so its presence marks a finished workspace. File names go through findExisting, so an
 * existing file in another letter case is reused rather than duplicated.
 */
#include "core/startup/demo_workspace.h"

#include <string>
#include <utility>
#include <vector>

#include "core/storage/data_module.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// Writes a single row. The client's bank requisites come from kDemoBanks[0], the client's own
// bank. FTPADR points at the local machine and FTPPORT at 1021, which shownFtpPort keeps as it is.
// KODB becomes the FTP login that readFtpSettings reads.
void writeSprMain(const fs::path& path, const char* account) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::SprMain));
    xbase::DbfTable t(path.string());
    t.open();
    t.append();
    t.setText("INNPL", "7701234560");
    t.setText("KPP", "770101001");
    t.setText("PLAT1", kDemoClientName);
    t.setText("NSCHPL", account);
    const DemoBank& bank = kDemoBanks[0];
    t.setText("MFOPL", bank.bic);
    t.setText("BANKPL", bank.name);
    t.setText("GORPL", bank.city);
    t.setText("REGIONPL", bank.region);
    t.setText("KSRPL", bank.corrAccount);
    t.setText("KODB", "0001");
    t.setInteger("NPP", 0);
    t.setInteger("NPACH", 0);
    t.setInteger("NDOK", 0);
    t.setText("FTPADR", "127.0.0.1");
    t.setInteger("FTPPORT", 1021);
    t.setInteger("TYPECL", 0);
    t.setText("CODEBIC", kDemoBankBik);
    t.post();
    t.close();
}

void writeUsers(const fs::path& path, const std::string& adminPassword) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::Users));
    xbase::DbfTable t(path.string());
    t.open();
    t.append();
    t.setText("U", "Admin");
    // Stores the password's MD5 in hexadecimal, never the password itself; the test logs in as
    // Admin with "demo".
    t.setText("P", Md5Hex(adminPassword));
    t.post();
    t.close();
}

// The currency requisites of the currency demo client: its account is in US dollars.
void writeCurMain(const fs::path& path) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::CurMain));
    xbase::DbfTable t(path.string());
    t.open();
    t.append();
    // 840 is the ISO 4217 numeric code matching "USD".
    t.setInteger("CUR", 840);
    t.setText("CURNAME", "Доллар США");
    t.setText("CURLAT", "USD");
    t.setText("FULLNAME", "Demo Limited Liability Company");
    t.setText("ADRPL", "Tverskaya st. 1");
    t.setText("CITYPL", "Moscow, Russia");
    t.setText("OKPOPL", "12345678");
    t.setText("FIO1", "Иванов И.И.");
    t.setText("TEL1", "+7 495 000-00-01");
    t.setText("FIO2", "Петрова П.П.");
    t.setText("TEL2", "+7 495 000-00-02");
    t.post();
    t.close();
}

// Without an index: the program makes the tags of both tables at its start.
void writeBanks(const fs::path& path) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::Bank));
    xbase::DbfTable t(path.string());
    t.open();
    for (const DemoBank& b : kDemoBanks) {
        t.append();
        t.setText("MFOPL", b.bic);
        t.setText("BANKPL", b.name);
        t.setText("KSRPL", b.corrAccount);
        // The first six BIC digits plus "000": for example, "044599102" gives "044599000".
        t.setText("MFOKSRPL", std::string(b.bic).substr(0, 6) + "000");
        t.setText("GORPL", b.city);
        t.setText("REGIONPL", b.region);
        t.post();
    }
    t.close();
}

void writePartners(const fs::path& path) {
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::SprKlid));
    xbase::DbfTable t(path.string());
    t.open();
    for (const DemoPartner& p : kDemoPartners) {
        t.append();
        t.setText("INNPL", p.inn);
        t.setText("NAMEPL", p.name);
        t.setText("NSCHPL", p.account);
        t.setText("MFOPL", p.bic);
        t.setText("KPPPL", p.kpp);
        t.post();
    }
    t.close();
}

void writeOtkaz(const fs::path& path) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"001", "Неверная электронная подпись"},
        {"002", "Неверные реквизиты получателя"},
        {"003", "Недостаточно средств на счете"},
        {"004", "Документ оформлен с ошибками"},
    };
    xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::Otkaz));
    xbase::DbfTable t(path.string());
    t.open();
    for (const auto& [code, reason] : rows) {
        t.append();
        t.setText("KODOTK", code);
        t.setText("REASON1", reason);
        t.post();
    }
    t.close();
}

}  // namespace

DemoWorkspaceResult makeDemoWorkspace(const fs::path& dataRoot, const std::string& adminPassword,
                                      bool currency) {
    // Thrown before anything is looked up or written.
    if (adminPassword.empty()) throw Error("Пароль администратора не задан.");
    DemoWorkspaceResult result;
    // Both lookups ignore letter case. A found table returns created = false with its path, and
    // nothing is written.
    if (auto bases = findExisting(dataRoot, "Bases")) {
        if (auto existing = findExisting(*bases, "SprMain.dbf")) {
            result.sprMain = *existing;
            return result;
        }
    }
    // The workspace is its user's alone, whatever the umask the tool was started with.
    keepNewFilesPrivate();
    std::error_code ec;
    // Reuses an existing Bases folder in whatever letter case it has; create_directories leaves an
    // existing folder as it is.
    const fs::path bases = findExisting(dataRoot, "Bases").value_or(dataRoot / "Bases");
    fs::create_directories(bases, ec);
    if (ec) throw Error("Не удалось создать папку " + bases.string() + ": " + ec.message());
    // SPRMAIN last: its presence is what marks the workspace complete.
    writeUsers(findExisting(bases, "lv000x.dbf").value_or(bases / "lv000x.dbf"), adminPassword);
    writeOtkaz(findExisting(bases, "OTKAZ.DBF").value_or(bases / "OTKAZ.DBF"));
    // Each pair ties a table to its writer. An existing file under the schema's fileName is
    // reused, otherwise a new file gets the schema's newName.
    for (const auto& [id, write] :
         {std::pair{TableId::Bank, &writeBanks}, std::pair{TableId::SprKlid, &writePartners}}) {
        const TableSchema& schema = tableSchema(id);
        write(findExisting(bases, std::string(schema.fileName))
                  .value_or(bases / std::string(schema.newName)));
    }
    if (currency) {
        const TableSchema& schema = tableSchema(TableId::CurMain);
        writeCurMain(findExisting(bases, std::string(schema.fileName))
                         .value_or(bases / std::string(schema.newName)));
    }
    // Reaching here means no SprMain was found, so the file is named exactly.
    result.sprMain = bases / "SprMain.dbf";
    writeSprMain(result.sprMain, currency ? kDemoCurrencyAccount : kDemoClientAccount);
    // Set only once every table is written. An exception earlier leaves no SprMain, so a later
    // call does not take the folder for a finished workspace.
    result.created = true;
    return result;
}

}  // namespace lv::core
