/*
 * Implements the data module's free helpers and the TDM class: password digests, free file names
 * from printf-like patterns, state texts and field presentations of the document datasets, the
 * administrator guards of the users table, and table binding and login. DMCreate names the users
 * table and test-opens it; AssignTablePaths binds every dBASE dataset and register to its file.
 * Login and the unlock check both go through findUser, which holds the users table open for one
 * scan and compares column P with the MD5 digest of the password.
 */
#include "core/storage/data_module.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "core/storage/rezip_archive.h"
#include "core/storage/table_creation.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// The state number of a SOOB1 value: nullopt for null or blank, 0 for what is not a number.
std::optional<long> stateNumber(const data::Value& v) {
    if (v.isNull()) return std::nullopt;
    // Non-text values, such as numeric fields, are read as integers directly.
    if (v.kind() != data::Value::Kind::Text) return static_cast<long>(v.asInteger());
    const std::string text = v.asText();
    const std::string_view s = trim(text);
    if (s.empty()) return std::nullopt;
    long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Anything not wholly a number, such as "3a" or "+3", counts as 0, which stateText shows as
    // "Импортирован".
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return n;
}

std::string stateText(const data::Value& v, const char* const (&names)[7]) {
    const auto n = stateNumber(v);
    if (!n) return {};
    // Only 1 to 7 index the names; 0, negatives and numbers above 7 all give "Импортирован", in
    // either direction.
    if (*n >= 1 && *n <= 7) return names[*n - 1];
    return "Импортирован";
}

constexpr const char* kToBankStates[7] = {"Сформирован", "Отправлен", "Проведён",        "Отказ",
                                          "Из архива",   "Плохой",    "Плановая очистка"};
constexpr const char* kFromBankStates[7] = {
    "Получен",   "Обработан", "Выгружен в файл", "Отказ от обработки",
    "Из архива", "Плохой",    "Плановая очистка"};

// One "%..." conversion of a file-name pattern.
struct CounterFormat {
    // Literal text before the conversion, with "%%" already reduced to "%".
    std::string prefix;
    std::string suffix;
    // False when the pattern has no conversion; the name is then the prefix alone.
    bool hasCounter = false;
    bool zeroPad = false;
    // Width pads the whole number on the left; precision pads the digits with zeros first.
    int width = 0;
    int precision = 0;
    // 10 for d and u, 16 for x and X.
    int base = 10;
    bool upper = false;
};

[[noreturn]] void badPattern(std::string_view pattern) {
    throw Error("Неверный шаблон имени файла: " + std::string(pattern));
}

int readDigits(std::string_view pattern, std::size_t& i) {
    int n = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        n = n * 10 + (pattern[i] - '0');
        // Checked after each digit, so any number above 64 throws, e.g. "%65d" or "%.100d".
        if (n > 64) badPattern(pattern);
        ++i;
    }
    return n;
}

CounterFormat parsePattern(std::string_view pattern) {
    CounterFormat f;
    // Literal characters go to the prefix until the conversion is read, then to the suffix.
    std::string* out = &f.prefix;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out->push_back(pattern[i]);
            continue;
        }
        // A lone '%' at the end is rejected.
        if (++i >= pattern.size()) badPattern(pattern);
        if (pattern[i] == '%') {
            out->push_back('%');
            continue;
        }
        // A second conversion is rejected: a pattern holds one counter at most.
        if (f.hasCounter) badPattern(pattern);
        // The 0 flag is recognised only right after '%'; other flags such as '-' reach the switch
        // and throw.
        if (pattern[i] == '0') {
            f.zeroPad = true;
            ++i;
        }
        // No digits give width 0, meaning no padding.
        f.width = readDigits(pattern, i);
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            f.precision = readDigits(pattern, i);
        }
        if (i >= pattern.size()) badPattern(pattern);
        switch (pattern[i]) {
            case 'd':
            case 'u':
                break;
            case 'x':
                f.base = 16;
                break;
            case 'X':
                f.base = 16;
                f.upper = true;
                break;
            default:
                badPattern(pattern);
        }
        f.hasCounter = true;
        out = &f.suffix;
    }
    return f;
}

std::string formatCounter(const CounterFormat& f, unsigned long n) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, f.base);
    std::string digits(buf, end);
    if (f.upper) digits = upperAscii(digits);
    // Precision first: "%.6d" with 42 gives "000042".
    if (static_cast<int>(digits.size()) < f.precision) {
        digits.insert(0, static_cast<std::size_t>(f.precision) - digits.size(), '0');
    }
    if (static_cast<int>(digits.size()) < f.width) {
        // A precision turns the 0 flag off: "%08.3d" with 5 gives five spaces then "005", while
        // "%08d" gives "00000005".
        const char pad = f.zeroPad && f.precision == 0 ? '0' : ' ';
        digits.insert(0, static_cast<std::size_t>(f.width) - digits.size(), pad);
    }
    return f.prefix + digits + f.suffix;
}

}  // namespace

// ---- helpers

std::string Md5Hex(std::string_view text) {
    // The UTF-8 text is converted to code page 1251 before hashing, so a Cyrillic password is
    // digested over its single-byte form.
    return md5Hex(fromUtf8(text, CodePage::Cp1251));
}

std::string FindFreeFileName(const fs::path& folder, std::string_view pattern) {
    const CounterFormat f = parsePattern(pattern);
    // At most 2^20 (1,048,576) counter values are tried before giving up.
    constexpr unsigned long kLimit = 1UL << 20;
    for (unsigned long i = 0; i < kLimit; ++i) {
        // For "lv%.6d.tmp" the candidates are lv000000.tmp, lv000001.tmp and so on.
        std::string name = f.hasCounter ? formatCounter(f, i) : f.prefix;
        if (!findExisting(folder, name)) return name;
        // Without a counter there is one candidate only, so a taken name throws at once.
        if (!f.hasCounter) break;
    }
    throw Error("Нет свободного имени по шаблону " + std::string(pattern) + " в папке " +
                folder.string());
}

// ---- display texts

std::string DDokPOMETKAGetText(const data::Value& v) {
    // Null and any text other than "1" give an empty string.
    return !v.isNull() && v.asText() == "1" ? " »» " : "";
}

std::string DDokSOOB1GetText(const data::Value& v) {
    return stateText(v, kToBankStates);
}

std::string dCurFromBankSOOB1GetText(const data::Value& v) {
    return stateText(v, kFromBankStates);
}

QueryDocCalcFields dQueryDocCalcFields(const data::Dataset& q) {
    auto yesNo = [&](std::string_view field) {
        // Any value other than 1 gives "Нет".
        return q.value(field).asInteger() == 1 ? "Да" : "Нет";
    };
    QueryDocCalcFields c;
    c.lcToBnkD = yesNo("TOBNKD");
    c.lcFromBnkD = yesNo("FROMBNKD");
    c.lcSprCli = yesNo("SPRCLI");
    // STATUS values other than 0 and 1 leave lcStatus empty.
    switch (q.value("STATUS").asInteger()) {
        case 0:
            c.lcStatus = "Подготовлен";
            break;
        case 1:
            c.lcStatus = "Отправлен";
            break;
        default:
            break;
    }
    return c;
}

std::optional<FieldPresentation> fieldPresentation(PresentationKind kind,
                                                   std::string_view fieldName) {
    // A 20-digit account shown in groups of 5, 3, 1, 4 and 7.
    static constexpr const char* kAccountMask = "!ccccc\\ ccc\\ c\\ cccc\\ ccccccc;0; ";
    // The name is upper-cased first, so "sumdok" and "SumDok" match as well.
    const std::string f = upperUtf8(fieldName);
    FieldPresentation p;
    // Each kind returns a presentation only for its listed fields, and nullopt for every other
    // field.
    switch (kind) {
        case PresentationKind::Documents:
            if (f == "SUMDOK") {
                p.displayFormat = "0.00";
            } else if (f == "NSCHPL" || f == "KSRPL" || f == "NSCHPOL" || f == "KSRPOL") {
                p.editMask = kAccountMask;
            } else if (f == "POLE105") {
                p.editMask = "!99999999999;1; ";
            } else if (f == "POMETKA") {
                p.getText = &DDokPOMETKAGetText;
            } else if (f == "SOOB1") {
                p.getText = &DDokSOOB1GetText;
            } else {
                return std::nullopt;
            }
            return p;
        case PresentationKind::CurrencyDocuments:
            if (f == "SUMDOK") {
                p.displayFormat = "0.00";
                p.currency = true;
            } else if (f == "NSCHPL" || f == "KSRPL" || f == "CLACC") {
                p.editMask = kAccountMask;
            } else if (f == "POMETKA") {
                p.getText = &DDokPOMETKAGetText;
            } else if (f == "SOOB1") {
                p.getText = &DDokSOOB1GetText;
            } else {
                return std::nullopt;
            }
            return p;
        case PresentationKind::RegisterToBank:
        case PresentationKind::RegisterFromBank:
            if (f != "SOOB1") return std::nullopt;
            // Registers present only SOOB1; the direction picks the set of state names.
            p.getText = kind == PresentationKind::RegisterToBank ? &DDokSOOB1GetText
                                                                 : &dCurFromBankSOOB1GetText;
            return p;
    }
    // Reached only for a kind value outside the enumerators.
    return std::nullopt;
}

// ---- users table guards

void checkUserDeletable(std::string_view userName) {
    if (isAdminName(userName)) throw Error("Этого пользователя нельзя удалять!");
}

void checkUserRename(const data::Value& oldName, std::string_view newName) {
    // A row whose old name is null is not checked, so it may be given any name here.
    if (oldName.isNull()) return;
    const std::string old = oldName.asText();
    // Setting U to its current value passes, so the administrator's row is not blocked by an
    // unchanged name.
    if (newName == old) return;
    if (isAdminName(old)) throw Error("Этого пользователя нельзя изменять!");
    // Another spelling of the administrator's name would pass for the administrator.
    if (isAdminName(newName)) throw Error(kAdminNameTakenText);
}

// ---- TDM

TDM::TDM(Prompt& prompt) : prompt_(prompt) {
    // bankLookup_ reads DBank; DBank is declared before it, so it exists when the lookup is built.
    registerReportFunctions(reportFunctions_, bankLookup_);
    // Every register gets the same two orders, keyed on NPPFOR and DATFOR.
    for (data::Register* r : registers()) {
        r->addIndex({"NPPFOR", "NPPFOR", true});
        r->addIndex({"DATFOR", "DATFOR", true});
    }
}

bool TDM::DMCreate(const DirectoryLayout& layout) {
    layout_ = layout;
    // 1. A workspace without users gets the table shipped with the program.
    try {
        const auto shipped = findExisting(layout.systemDir, "lv000x.dbf");
        // Copied only when the workspace has no users table, so an existing one and its passwords
        // are never overwritten.
        if (shipped && !findExisting(layout.basesDir, "lv000x.dbf")) {
            copyFile(*shipped, tablePath(layout, TableId::Users));
        }
    } catch (const Error&) {
        // The check below reports a workspace left without a users table.
    }
    // 2. The tables named at creation.
    DSecurity.setPath(tablePath(layout, TableId::Users).string());
    // Only these datasets are named here; the others get their files from AssignTablePaths.
    DArxDok.setPath(tablePath(layout, TableId::ADok).string());
    DArxBDok.setPath(tablePath(layout, TableId::ABDok).string());
    ImportIn.setPath(layout.creditFileName);
    ImportOut.setPath(layout.debetFileName);
    // 3. The users table must open and hold the user names and password digests.
    bool usable = false;
    try {
        DSecurity.open();
        // A table that opens but lacks U or P is treated like one that cannot be read.
        usable = DSecurity.hasField("U") && DSecurity.hasField("P");
        DSecurity.close();
    } catch (const Error&) {
        // Closes the table when the error came after it opened, so it is not left open for later
        // operations.
        if (DSecurity.isOpen()) DSecurity.close();
    }
    if (usable) return true;
    for (int i = 0; i < 6; ++i) prompt_.beep();
    prompt_.error("Ошибка", kIntegrityErrorText);
    return false;
}

void TDM::AssignTablePaths(const DirectoryLayout& layout) {
    layout_ = layout;
    // Registers are skipped here because table() throws for them; they are bound below through
    // their own file-name members.
    for (const TableSchema& s : tableSchemas()) {
        if (s.storage == TableStorage::Dbf) table(s.id).setPath(tablePath(layout, s.id).string());
    }
    dCurFilesFileName = tablePath(layout, TableId::CurFiles);
    dCurFromBankFileName = tablePath(layout, TableId::CurFromBank);
    dFreeDocsToBankFileName = tablePath(layout, TableId::FreeDocsToBank);
    dFreeDocsFromBankFileName = tablePath(layout, TableId::FreeDocsFromBank);
    dCurFiles.setPath(dCurFilesFileName);
    dCurFromBank.setPath(dCurFromBankFileName);
    dFreeDocsToBank.setPath(dFreeDocsToBankFileName);
    dFreeDocsFromBank.setPath(dFreeDocsFromBankFileName);
}

int TDM::RezipArchive(const std::filesystem::path& targetZip,
                      const std::filesystem::path& sourceZip, bool deleteSource) {
    // Forwards to the free function; the return codes are its own.
    return core::RezipArchive(targetZip, sourceZip, deleteSource);
}

std::vector<data::Register*> TDM::registers() {
    return {&dCurFiles, &dCurFromBank, &dFreeDocsToBank, &dFreeDocsFromBank};
}

// Throws for the four register ids, which have no dBASE dataset.
xbase::DbfTable& TDM::table(TableId id) {
    switch (id) {
        case TableId::Dok:
            return DDok;
        case TableId::ADok:
            return DArxDok;
        case TableId::BankDok:
            return DBankDok;
        case TableId::ABDok:
            return DArxBDok;
        case TableId::SelfDok:
            return DSDok;
        case TableId::SprKlid:
            return dSprKlid;
        case TableId::NaznPlt:
            return DSprNazPlt;
        case TableId::SprKlass:
            return DSprKlass;
        case TableId::SprOsnov:
            return DSprOsnov;
        case TableId::SprTip:
            return DSprTip;
        case TableId::SprStat:
            return DSprStat;
        case TableId::Bank:
            return DBank;
        case TableId::CurDoc:
            return dCurDoc;
        case TableId::CurMain:
            return dCurMain;
        case TableId::QueryDoc:
            return dQueryDoc;
        case TableId::ACurDoc:
            return dArxCurDoc;
        case TableId::SprMain:
            return DSprMain;
        case TableId::Otkaz:
            return DOtkaz;
        case TableId::Users:
            return DSecurity;
        case TableId::CurFiles:
        case TableId::CurFromBank:
        case TableId::FreeDocsToBank:
        case TableId::FreeDocsFromBank:
            break;
    }
    // Also reached by an id outside the enumerators.
    throw std::logic_error("not a dBASE table");
}

std::vector<xbase::DbfTable*> TDM::tables() {
    // Twenty-one datasets plus dArxCurDoc, 22 in all; the four registers are not in the list.
    std::vector<xbase::DbfTable*> all = {
        &dSprKlid,  &DBank,     &DDok,     &DSprMain,  &DBankDok, &DArxDok,  &DSprNazPlt,
        &DOtkaz,    &DSecurity, &DArxBDok, &ImportOut, &ImportIn, &DSDok,    &DSprKlass,
        &DSprOsnov, &DSprTip,   &DSprStat, &Query1,    &dCurDoc,  &dCurMain, &dQueryDoc};
    all.push_back(&dArxCurDoc);
    return all;
}

bool TDM::findUser(const std::string& userName, const std::string& password) {
    // The password is digested once before the scan, not per row.
    const std::string digest = Md5Hex(password);
    data::OpenForScope scope(DSecurity);
    const int u = DSecurity.requireField("U");
    const int p = DSecurity.requireField("P");
    // Rows are scanned in table order; the first whose U equals the name exactly and whose P
    // equals the digest ends the search, and rows with a null U are skipped.
    for (DSecurity.first(); !DSecurity.eof(); DSecurity.next()) {
        const data::Value name = DSecurity.value(u);
        if (!name.isNull() && name.asText() == userName && DSecurity.value(p).asText() == digest) {
            return true;
        }
    }
    return false;
}

bool TDM::RxLoginDialog1CheckUser(const std::string& userName, const std::string& password) {
    bool allow = false;
    try {
        allow = findUser(userName, password);
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        return false;
    }
    if (!allow) {
        prompt_.beep();
        prompt_.error("Ошибка", kWrongLoginText);
    }
    return allow;
}

bool TDM::Login(LoginWindow& window) {
    IniFile ini;
    try {
        ini.load(layout_.docIni);
    } catch (const Error&) {
        // An unreadable settings file only loses the remembered name.
    }
    std::string name = ini.readString("Login Dialog", "Last Logged User");
    // Each refused attempt counts; after kLoginAttempts refusals, or on cancel, the login fails.
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        const auto given = window.askLogin(name);
        if (!given) return false;
        // The name last typed is offered again, so after a wrong password the user need not retype
        // it.
        name = given->userName;
        if (RxLoginDialog1CheckUser(given->userName, given->password)) {
            loggedUser_ = given->userName;
            // The settings file is rewritten only when the remembered name differs from the one
            // just logged in.
            if (ini.valueExists("Login Dialog", "Last Logged User") &&
                ini.readString("Login Dialog", "Last Logged User") == loggedUser_) {
                return true;
            }
            try {
                ini.writeString("Login Dialog", "Last Logged User", loggedUser_);
                ini.save(layout_.docIni);
            } catch (const Error&) {
                // Remembering the name is a convenience; the login stands.
            }
            return true;
        }
    }
    return false;
}

bool TDM::DBSecurityUnlockApp(const std::string& userName, const std::string& password) {
    try {
        // Unlike the login, a refusal here shows no message and no beep.
        return findUser(userName, password);
    } catch (const Error&) {
        return false;
    }
}

void TDM::DSecurityBeforeDelete() const {
    // A row with a null name is not guarded.
    const data::Value name = DSecurity.value("U");
    if (!name.isNull()) checkUserDeletable(name.asText());
}

void TDM::DSecurityUChange(const data::Value& oldValue) const {
    const data::Value now = DSecurity.value("U");
    // A null new value is checked as an empty name.
    checkUserRename(oldValue, now.isNull() ? std::string() : now.asText());
}

}  // namespace lv::core
