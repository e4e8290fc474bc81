#pragma once
// The data module TDM: the one owner of the datasets of the shared tables, created before the
// main window and kept for the whole run. Other code reaches the tables through it; each
// operation opens the tables it needs and closes them afterwards. It also checks the users table
// at creation, runs the login and unlock checks, guards the administrator's row and gives the
// display texts of the document fields.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/report_functions.h"
#include "core/settings/directory_layout.h"
#include "core/settings/program_config.h"
#include "core/storage/table_schemas.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

// ---- helpers kept in the data module

// The MD5 digest of the text's bytes in the Windows code page (1251), as 32 upper-case
// hexadecimal digits: the password digest of the users table.
std::string Md5Hex(std::string_view text);

// The first name made from 'pattern' with the counter 0, 1, 2, ... of which nothing exists in
// 'folder' (letter case ignored). The pattern holds one conversion of the counter in the printf
// manner: %d, %u, %x or %X with an optional 0 flag, width and precision ("lv%.6d.tmp",
// "lv_%.4x.xml"); "%%" is a percent sign. Returns the name alone. Throws lv::Error for a
// pattern with any other conversion, and when no free name is found.
std::string FindFreeFileName(const std::filesystem::path& folder, std::string_view pattern);

// ---- display texts

// POMETKA (the sending mark): " »» " for "1", nothing otherwise.
std::string DDokPOMETKAGetText(const data::Value& v);
// SOOB1 of documents to the bank: 1 "Сформирован" ... 7 "Плановая очистка", other values
// "Импортирован", empty for null.
std::string DDokSOOB1GetText(const data::Value& v);
// SOOB1 of the registers of documents from the bank: 1 "Получен" ... 7 "Плановая очистка".
std::string dCurFromBankSOOB1GetText(const data::Value& v);

// The calculated fields of the archive requests (QUERYDOC).
struct QueryDocCalcFields {
    std::string lcToBnkD;    // "Да" when TOBNKD = 1, else "Нет"
    std::string lcFromBnkD;  // likewise FROMBNKD
    std::string lcSprCli;    // likewise SPRCLI
    std::string lcStatus;  // STATUS 0 "Подготовлен", 1 "Отправлен", else empty
};
QueryDocCalcFields dQueryDocCalcFields(const data::Dataset& queryDoc);

// How a form shows a field of the document datasets once they are open.
using FieldTextFn = std::string (*)(const data::Value&);
struct FieldPresentation {
    std::string displayFormat;  // "0.00" for amounts, else empty
    bool currency = false;      // the amount is shown as currency
    std::string editMask;       // in the mask notation of the forms' edit fields, else empty
    FieldTextFn getText = nullptr;
};
enum class PresentationKind {
    Documents,          // DOK, BANKDOK, ADOK, ABDOK, SELFDOK
    CurrencyDocuments,  // CURDOC
    RegisterToBank,     // CURFILES, FREEDOCSTOBANK
    RegisterFromBank,   // CURFROMBANK, FREEDOCSFROMBANK
};
// nullopt for a field shown plainly.
std::optional<FieldPresentation> fieldPresentation(PresentationKind kind,
                                                   std::string_view fieldName);

// ---- users table guards (the administrator cannot be deleted or renamed)

// Throws lv::Error "Этого пользователя нельзя удалять!" for the name ADMIN in any letter case.
void checkUserDeletable(std::string_view userName);
// Throws lv::Error "Этого пользователя нельзя изменять!" when the old name is ADMIN in any
// letter case and the new one differs from it, and refuses to give another row (old name not
// null) the name ADMIN in any letter case.
void checkUserRename(const data::Value& oldName, std::string_view newName);
inline constexpr const char* kAdminNameTakenText =
    "Имя Admin принадлежит администратору и не может быть дано другому пользователю!";

// ---- the login dialog

struct LoginCredentials {
    std::string userName;
    std::string password;
};

// The window that asks for a user name and password (the Qt login dialog; a script in tests).
class LoginWindow {
  public:
    virtual ~LoginWindow() = default;
    // Shows the dialog with the user name filled in; nullopt when it is cancelled.
    virtual std::optional<LoginCredentials> askLogin(const std::string& userName) = 0;
};

inline constexpr int kLoginAttempts = 3;
inline constexpr const char* kIntegrityErrorText =
    "Ошибка целостности!\nНеобходимо переустановить программу. Сообщите разработчику.";
inline constexpr const char* kWrongLoginText = "Неверное имя пользователя или пароль!";

class TDM {
  public:
    explicit TDM(Prompt& prompt);
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Creation: copies the shipped users table from the program's System folder when the
    // workspace lacks it (a failure is ignored), names the users table, the archives and the
    // import tables, and opens the users table once as a test. False when it cannot be read (or
    // lacks the fields U and P): six beeps and the integrity message have been shown and the
    // program must end.
    bool DMCreate(const DirectoryLayout& layout);

    // Binds every table dataset to its file in the layout.
    void AssignTablePaths(const DirectoryLayout& layout);
    const DirectoryLayout& layout() const { return layout_; }

    // One login attempt: true when the users table holds the name with the digest of the
    // password (both compared exactly). Otherwise beeps and shows "Неверное имя пользователя
    // или пароль!"; a table that cannot be read shows its error and refuses. The table is closed
    // afterwards in every case.
    bool RxLoginDialog1CheckUser(const std::string& userName, const std::string& password);
    // The login dialog: up to three attempts, starting with the last logged user of the
    // workspace settings ([Login Dialog] "Last Logged User"), which a successful login updates.
    // True on success (loggedUser() then names the user).
    bool Login(LoginWindow& window);
    const std::string& loggedUser() const { return loggedUser_; }
    // The unlock check of the locked program: the same search, silent; any error refuses.
    bool DBSecurityUnlockApp(const std::string& userName, const std::string& password);

    // Guards of the users table, on its current row: before a deletion, and before U changes
    // from oldValue to the value in the record buffer.
    void DSecurityBeforeDelete() const;
    void DSecurityUChange(const data::Value& oldValue) const;

    // Moves every entry of one zip archive into another (see core/storage/rezip_archive.h): 0 on
    // success, -1 when the source does not exist.
    int RezipArchive(const std::filesystem::path& targetZip, const std::filesystem::path& sourceZip,
                     bool deleteSource);

    // The program's report functions (RUBTOSTR, BANKNAME, ...), the bank ones reading DBank:
    // what every printing operation gives its report (report::Report::setFunctions).
    const report::FunctionTable& reportFunctions() const { return reportFunctions_; }

    // The table datasets, closed until an operation opens them.
    std::vector<xbase::DbfTable*> tables();
    // The dataset of a dBASE table (std::logic_error for a register).
    xbase::DbfTable& table(TableId id);

    // Component names as the rest of the program knows them.
    xbase::DbfTable dSprKlid{{}, "dSprKlid"};
    xbase::DbfTable DBank{{}, "DBank"};
    xbase::DbfTable DDok{{}, "DDok"};
    xbase::DbfTable DSprMain{{}, "DSprMain"};
    xbase::DbfTable DBankDok{{}, "DBankDok"};
    xbase::DbfTable DArxDok{{}, "DArxDok"};
    xbase::DbfTable DSprNazPlt{{}, "DSprNazPlt"};
    xbase::DbfTable DOtkaz{{}, "DOtkaz"};
    xbase::DbfTable DSecurity{{}, "DSecurity"};
    xbase::DbfTable DArxBDok{{}, "DArxBDok"};
    xbase::DbfTable ImportOut{{}, "ImportOut"};
    xbase::DbfTable ImportIn{{}, "ImportIn"};
    xbase::DbfTable DSDok{{}, "DSDok"};
    xbase::DbfTable DSprKlass{{}, "DSprKlass"};
    xbase::DbfTable DSprOsnov{{}, "DSprOsnov"};
    xbase::DbfTable DSprTip{{}, "DSprTip"};
    xbase::DbfTable DSprStat{{}, "DSprStat"};
    xbase::DbfTable Query1{{}, "Query1"};  // no file: nothing opens it
    xbase::DbfTable dCurDoc{{}, "dCurDoc"};
    xbase::DbfTable dCurMain{{}, "dCurMain"};
    xbase::DbfTable dQueryDoc{{}, "dQueryDoc"};
    xbase::DbfTable dArxCurDoc{{}, "dArxCurDoc"};  // closed until a forced move opens it

    // The four registers (XML data packets), each with the orders "NPPFOR" and "DATFOR", both
    // descending.
    data::Register dCurFiles{{}, "dCurFiles"};
    data::Register dCurFromBank{{}, "dCurFromBank"};
    data::Register dFreeDocsToBank{{}, "dFreeDocsToBank"};
    data::Register dFreeDocsFromBank{{}, "dFreeDocsFromBank"};
    std::vector<data::Register*> registers();

    // Their files.
    std::filesystem::path dCurFilesFileName;
    std::filesystem::path dCurFromBankFileName;
    std::filesystem::path dFreeDocsToBankFileName;
    std::filesystem::path dFreeDocsFromBankFileName;

  private:
    bool findUser(const std::string& userName, const std::string& password);

    Prompt& prompt_;
    DirectoryLayout layout_;
    DatasetBankLookup bankLookup_{DBank};
    report::FunctionTable reportFunctions_;
    std::string loggedUser_;
};

}  // namespace lv::core
