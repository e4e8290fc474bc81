/*
 * Loads, checks and saves the settings dialog's values. These are spread over the SPRMAIN and
 * CURMAIN datasets, LVMain.ini [Config], the documents' ini file and the mail program's files in
 * the Modem folder. Tables of fields (kSprMainFields, kIniFields, kCurrencyFields) drive both the
 * reading and the writing, so a field added to one table is read and written alike. SaveConfig
 * validates everything and prepares the mail files before writing anything. It then writes each
 * store in turn, registering an undo step after each success, so a failure puts back what was
 * already written. Separate pairs of functions handle the proxy and dial-up settings, and
 * ImportFromRegistryStore fills values from an older settings file.
 */
#include "core/settings/program_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>
#include <variant>

#include "core/settings/mailer_files.h"
#include "core/settings/password_scramble.h"
#include "core/settings/settings.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::core {

namespace fs = std::filesystem;

// Index i here, in kFolderKeys and in currentFolders names the same folder, so the three must stay
// in one order.
const std::array<const char*, kFolderCount> kFolderCaptions = {
    "Базы", "Документы", "Архив", "Передача", "Прием", "Модем",
};
const std::array<const char*, 4> kClientKinds = {
    "Юридическое лицо",
    "Физическое лицо",
    "Индивидуальный предпр.",
    "Кредитная организация",
};
// Offered modem speeds, fastest first. LoadConfig falls back to 9600 when BAUD is missing or null.
const std::array<int, 7> kBaudRates = {38400, 19200, 9600, 4800, 2400, 1200, 600};

namespace {

// Merges several lambdas into one visitor, so std::visit picks the overload matching the variant's
// alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

constexpr const cfg::TextKey* kFolderKeys[kFolderCount] = {
    &cfg::PathBases, &cfg::PathDoc,   &cfg::PathArhiv,
    &cfg::PathPered, &cfg::PathPriem, &cfg::PathModem,
};

// The Modem entry is binkDir, the folder where SaveConfig looks for the mail program's files.
std::array<fs::path, kFolderCount> currentFolders(const DirectoryLayout& l) {
    return {l.basesDir, l.docDir, l.arhivDir, l.peredDir, l.priemDir, l.binkDir};
}

// The CURMAIN fields of the currency page, in the order of ConfigValues.
struct CurrencyField {
    const char* name;
    std::string ConfigValues::*member;
};
// The same list drives loading, the snapshot taken before a save and the write. An undo therefore
// restores exactly the fields that were written.
constexpr CurrencyField kCurrencyFields[] = {
    {"FULLNAME", &ConfigValues::fullName}, {"ADRPL", &ConfigValues::adrPl},
    {"CITYPL", &ConfigValues::cityPl},     {"OKPOPL", &ConfigValues::okpoPl},
    {"FIO1", &ConfigValues::fio1},         {"TEL1", &ConfigValues::tel1},
    {"FIO2", &ConfigValues::fio2},         {"TEL2", &ConfigValues::tel2},
};

std::string textOf(const data::Dataset& ds, const char* field) {
    // A field the table lacks reads as empty. Right-trimming drops the padding of fixed-width text
    // fields.
    return ds.hasField(field) ? trimmedRight(ds.text(field)) : std::string();
}

long long integerOf(const data::Dataset& ds, const char* field, long long otherwise) {
    // Both a missing field and a null value give the caller's fallback, e.g. 9600 for BAUD.
    return ds.hasField(field) && !ds.isNull(field) ? ds.integer(field) : otherwise;
}

bool showsCurrencyPage(const data::Dataset& curMain) {
    // No CUR field or no row hides the page. Otherwise CUR " 840 " trims to "840" and shows it,
    // while "810" or "1" hide it.
    if (!curMain.hasField("CUR") || curMain.isEmpty()) return false;
    const std::string cur = trimmed(curMain.text("CUR"));
    return cur != "810" && cur != "1";
}

// Steps to put back, run in reverse order unless the work completed.
class Undo {
  public:
    // Steps run newest first, so later changes are undone before the ones they may depend on. Each
    // failure is swallowed so that every remaining step still gets its turn.
    ~Undo() {
        if (done_) return;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {  // put back what can be; the save reports its own failure
            }
        }
    }
    // SaveConfig adds a step only after the change it reverses has succeeded.
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void complete() { done_ = true; }

  private:
    std::vector<std::function<void()>> steps_;
    bool done_ = false;
};

// A file's content and permission bits before a save, to put back.
struct FileSnapshot {
    fs::path path;
    std::optional<std::string> bytes;
    mode_t mode = 0600;

    explicit FileSnapshot(fs::path p) : path(std::move(p)) {
        std::error_code ec;
        const bool present = fs::exists(path, ec);
        // An existence check that fails aborts instead of guessing, because a wrong "absent" would
        // make restore() delete the file.
        if (ec) throw Error("Не удалось прочитать файл " + path.string() + ": " + ec.message());
        if (present) {
            bytes = readFile(path);
            mode = replacementFileMode(path);
        }
    }
    void restore() const {
        if (bytes) {
            writeFileAtomic(path, *bytes, mode);
        } else {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};

// A file written beside its place, renamed over it by commit(); removed when not committed.
class StagedFile {
  public:
    // The temporary file sits in the target's own folder, so the rename in commit() stays on one
    // file system and replaces the target in one step. The bytes are flushed and the file closed
    // before any commit.
    StagedFile(const fs::path& target, std::string_view bytes)
        : target_(target),
          temp_(target.parent_path(), '.' + target.filename().string() + '.', ".tmp") {
        temp_.write(bytes);  // mkstemp: 0600 from the start
        temp_.sync();
        temp_.close();
    }
    // keep() is reached only after a successful rename. If rename fails, the TempFile keeps
    // ownership of the temporary file.
    void commit() {
        if (fileOps().rename(temp_.path().c_str(), target_.c_str()) != 0) {
            throw Error("Не удалось записать файл " + target_.string());
        }
        temp_.keep();
    }
    const fs::path& target() const { return target_; }

  private:
    fs::path target_;
    TempFile temp_;
};

// The SPRMAIN fields a save writes, each from its value of the dialog, in the order written.
struct SprMainField {
    const char* name;
    std::variant<std::string ConfigValues::*, int ConfigValues::*, long long ConfigValues::*,
                 Date ConfigValues::*>
        value;
};
// The pointer's type selects the setter used in writeSprMainRow: text, integer (int or long long)
// or date. Undo snapshots these same field names.
const SprMainField kSprMainFields[] = {
    {"CODEBIC", &ConfigValues::codeBic},   {"TYPECL", &ConfigValues::typeCl},
    {"DATWH", &ConfigValues::datwh},       {"NPP", &ConfigValues::npp},
    {"NPACH", &ConfigValues::npach},       {"TELBANK", &ConfigValues::telBank},
    {"BAUD", &ConfigValues::baud},         {"PORT", &ConfigValues::port},
    {"FTPADR", &ConfigValues::ftpHost},    {"FTPPORT", &ConfigValues::ftpPort},
    {"CODETYPE", &ConfigValues::codeType}, {"OKATO", &ConfigValues::okato},
    {"MASTER1", &ConfigValues::master1},   {"MASTER2", &ConfigValues::master2},
};

void writeSprMainRow(data::Dataset& t, const ConfigValues& values) {
    // Only a credit organisation keeps a BIC code of its own.
    ConfigValues v = values;
    // Type 3 is "Кредитная организация" in kClientKinds. Any other type stores an empty CODEBIC.
    if (v.typeCl != 3) v.codeBic.clear();
    t.first();
    // An empty table gets its single row appended, otherwise the first row is edited. The row is
    // posted only after all fields are set.
    if (t.isEmpty()) {
        t.append();
    } else {
        t.edit();
    }
    for (const SprMainField& f : kSprMainFields) {
        std::visit(Overloaded{[&](std::string ConfigValues::*m) { t.setText(f.name, v.*m); },
                              [&](int ConfigValues::*m) { t.setInteger(f.name, v.*m); },
                              [&](long long ConfigValues::*m) { t.setInteger(f.name, v.*m); },
                              [&](Date ConfigValues::*m) { t.setDate(f.name, v.*m); }},
                   f.value);
    }
    t.post();
}

// How the dialog reads a switch: with its own default and "= 1" (most of them); as the program
// reads it (NeedSrokPlt); or not at all (UseFTP is the other side of UseBink).
enum class Shown { Dialog, Program, Derived };

// A switch of LVMain.ini [Config] shown as a box.
struct Switch {
    const cfg::FlagKey* key;
    bool ConfigValues::*box;
    bool inverted = false;  // the box shows the opposite of what is stored
    Shown shown = Shown::Dialog;
};
// A number the dialog shows as a choice of 0 or 1 (anything but 1 reads as 0).
struct ZeroOrOne {
    const cfg::IntKey* key;
    int ConfigValues::*value;
};
// A text, stored without surrounding blanks.
struct Text {
    const cfg::TextKey* key;
    std::string ConfigValues::*value;
};
using IniField = std::variant<Switch, ZeroOrOne, Text>;

// The [Config] keys of LVMain.ini every user's save writes, in the order written: a key new to
// the file is added at its end, so the order is a piece of the file's bytes.
const IniField kIniFields[] = {
    Switch{&cfg::NeedSrokPlt, &ConfigValues::noSrokPlt, true, Shown::Program},
    Switch{&cfg::ZIP, &ConfigValues::zip},
    Switch{&cfg::Import, &ConfigValues::import},
    Switch{&cfg::PlatFromBank, &ConfigValues::platFromBank},
    Switch{&cfg::SantCard, &ConfigValues::santCard},
    Switch{&cfg::OneC, &ConfigValues::oneC},
    Switch{&cfg::SelfDocs, &ConfigValues::selfDocs},
    Switch{&cfg::ShowKeys, &ConfigValues::showKeys},
    Switch{&cfg::NDSNalog, &ConfigValues::ndsNalog},
    Switch{&cfg::ShowReestr, &ConfigValues::showReestr},
    Switch{&cfg::ShowFreeDocs, &ConfigValues::showFreeDocs},
    Switch{&cfg::StartIndex, &ConfigValues::startIndex},
    Switch{&cfg::SaldoQuery, &ConfigValues::saldoQuery},
    Switch{&cfg::Preview, &ConfigValues::preview},
    Switch{&cfg::BankAll, &ConfigValues::bankAll},
    Switch{&cfg::KliDAll, &ConfigValues::kliDAll},
    Switch{&cfg::PrevPlt, &ConfigValues::fastPlt, true},
    Switch{&cfg::PrevBnk, &ConfigValues::fastBnk, true},
    Switch{&cfg::PrevTxt, &ConfigValues::fastTxt, true},
    Switch{&cfg::MultiSelect, &ConfigValues::multiSelect},
    Switch{&cfg::ShowP, &ConfigValues::showP},
    Switch{&cfg::ShowV, &ConfigValues::showV},
    Switch{&cfg::ShowK, &ConfigValues::showK},
    Switch{&cfg::ShowPl, &ConfigValues::showPl},
    Switch{&cfg::ShowD, &ConfigValues::showD},
    Switch{&cfg::AutoLink, &ConfigValues::autoLink},
    Switch{&cfg::UseBink, &ConfigValues::useBink},
    Switch{&cfg::UseFTP, &ConfigValues::useFtp, false, Shown::Derived},
    Switch{&cfg::UseProxy, &ConfigValues::useProxy},
    Switch{&cfg::UseNat, &ConfigValues::useNat},
    Switch{&cfg::Passive, &ConfigValues::passive},
    Text{&cfg::FtpCaFile, &ConfigValues::ftpCaFile},
    Switch{&cfg::FtpSystemCa, &ConfigValues::ftpSystemCa},
    Switch{&cfg::FtpOldTls, &ConfigValues::ftpOldTls},
    Text{&cfg::FtpServerKey, &ConfigValues::ftpServerKey},
    ZeroOrOne{&cfg::TypeKey, &ConfigValues::typeKey},
    Switch{&cfg::ClearFreeDocs, &ConfigValues::clearFreeDocs},
};

void readIniFields(const ConfigFile& ini, ConfigValues& v) {
    for (const IniField& field : kIniFields) {
        std::visit(
            Overloaded{[&](const Switch& s) {
                           if (s.shown == Shown::Derived) return;
                           const bool stored = s.shown == Shown::Program ? ini.flag(*s.key)
                                                                         : ini.dialogFlag(*s.key);
                           // The box is the stored flag XOR inverted. Stored PrevPlt = true gives
                           // fastPlt = false.
                           v.*s.box = stored != s.inverted;
                       },
                       [&](const ZeroOrOne& n) { v.*n.value = ini.integer(*n.key) == 1 ? 1 : 0; },
                       [&](const Text& t) { v.*t.value = ini.text(*t.key); }},
            field);
    }
    // UseFTP is never read back: it always shows the opposite of UseBink, whatever the file holds.
    v.useFtp = !v.useBink;
}

void writeIniFields(ConfigFile& ini, const ConfigValues& v) {
    for (const IniField& field : kIniFields) {
        // The Derived UseFTP box is written like any other, and inversion is applied the same way
        // as when reading, so an unchanged box writes back its stored value.
        std::visit(Overloaded{[&](const Switch& s) { ini.setFlag(*s.key, v.*s.box != s.inverted); },
                              [&](const ZeroOrOne& n) { ini.setInteger(*n.key, v.*n.value); },
                              [&](const Text& t) { ini.setText(*t.key, trimmed(v.*t.value)); }},
                   field);
    }
}

// Puts fields back into the row (the undo of a posted save).
void putBack(data::Dataset& t, const std::vector<std::pair<std::string, data::Value>>& old) {
    data::OpenForScope open(t);
    t.first();
    // A row removed in the meantime leaves nothing to put back.
    if (t.isEmpty()) return;
    t.edit();
    for (const auto& [field, value] : old) t.setValue(field, value);
    t.post();
}

void cancelQuietly(data::Dataset& t) {
    try {
        // Leaves an edit that failed before posting, so the dataset is not left in edit state.
        if (t.isOpen() && t.isEditing()) t.cancel();
    } catch (const Error&) {  // the failure being reported matters more
    }
}

}  // namespace

bool isAdminName(std::string_view name) {
    // Trims and upper-cases, so " admin " counts as the administrator.
    return upperUtf8(trim(name)) == "ADMIN";
}

std::string shownFolder(const fs::path& folder) {
    return folder.string();
}

ConfigValues LoadConfig(const ConfigStores& stores, const std::string& user) {
    const DirectoryLayout& l = stores.layout;
    ConfigValues v;
    v.admin = isAdminName(user);

    data::Dataset& t = stores.sprMain;
    {
        data::OpenForScope open(t);
        t.first();
        v.plat1 = textOf(t, "PLAT1");
        v.inn = textOf(t, "INNPL");
        v.kpp = textOf(t, "KPP");
        v.account = textOf(t, "NSCHPL");
        v.bic = textOf(t, "MFOPL");
        v.corrAccount = textOf(t, "KSRPL");
        // The bank name is kept in two fields and shown joined with nothing between them.
        v.bank = textOf(t, "BANKPL") + textOf(t, "BANKPL1");
        const std::string gorpl = textOf(t, "GORPL");
        const std::string_view head = utf8Prefix(gorpl, 2);
        // "г." is prefixed unless GORPL already starts with it, in either case. GORPL "Тверь" with
        // an empty REGIONPL gives "г.Тверь, ".
        v.region = (head == "г." || head == "Г." ? std::string() : std::string("г.")) + gorpl +
                   ", " + textOf(t, "REGIONPL");
        v.okato = trimmed(textOf(t, "OKATO"));
        v.master1 = textOf(t, "MASTER1");
        v.master2 = textOf(t, "MASTER2");
        v.typeCl = static_cast<int>(integerOf(t, "TYPECL", 0));
        // Out-of-range types fall back to 0, the first of the four kClientKinds.
        if (v.typeCl < 0 || v.typeCl > 3) v.typeCl = 0;
        v.codeBic = textOf(t, "CODEBIC");
        // With no row there is no date to read, so the value stays a null Date, which CheckConfig
        // later refuses.
        v.datwh = t.isEmpty() ? Date() : t.date("DATWH");
        v.npp = integerOf(t, "NPP", 0);
        v.npach = integerOf(t, "NPACH", 0);
        v.telBank = textOf(t, "TELBANK");
        v.baud = static_cast<int>(integerOf(t, "BAUD", 9600));
        v.port = static_cast<int>(integerOf(t, "PORT", 1));
        // Ports outside 1..4 show as port 1.
        if (v.port < 1 || v.port > 4) v.port = 1;
        v.ftpHost = shownFtpHost(t.isEmpty() ? data::Value() : t.value("FTPADR"), l.mainIni);
        v.ftpPort = shownFtpPort(t.isEmpty() ? data::Value() : t.value("FTPPORT"));
        // The stored protection, so that a save keeps it.
        const std::string codeType = trimmed(textOf(t, "CODETYPE"));
        // Anything other than "1" or "3", including an empty field, shows and is saved as "2".
        v.codeType = codeType == "1" || codeType == "3" ? codeType : std::string("2");
    }

    const std::array<fs::path, kFolderCount> folders = currentFolders(l);
    for (int i = 0; i < kFolderCount; ++i) v.folders[i] = shownFolder(folders[i]);

    const ConfigFile ini(l.mainIni);
    v.codeCommand = ini.text(cfg::CodeCommand);
    v.deCodeCommand = ini.text(cfg::DeCodeCommand);
    readIniFields(ini, v);

    // NDS is read from the documents' ini file, not from LVMain.ini.
    v.nds = ConfigFile(l.docIni).integer(cfg::NDS);

    data::Dataset& c = stores.curMain;
    // Any Error reading CURMAIN hides the currency page, so SaveConfig will not touch that table.
    try {
        data::OpenForScope open(c);
        c.first();
        v.currencyPage = showsCurrencyPage(c);
        if (!c.isEmpty()) {
            for (const CurrencyField& f : kCurrencyFields) v.*f.member = textOf(c, f.name);
            v.curName = textOf(c, "CURNAME");
            v.curLat = textOf(c, "CURLAT");
        }
    } catch (const Error&) {
        v.currencyPage = false;  // no currency requisites: nothing to show or save there
    }
    return v;
}

// Checks run in a fixed order and only the first problem is returned. OKATO is measured in
// characters: empty passes both checks, and 11 letters pass the length check but fail the digit
// check.
std::optional<ConfigProblem> CheckConfig(const ConfigValues& v) {
    const std::size_t okato = utf8Length(v.okato);
    if (okato != 0 && okato != 11) {
        return ConfigProblem{0, "OKATO", "Поле \"ОКАТО\" должно быть 11 символов!"};
    }
    if (!std::all_of(v.okato.begin(), v.okato.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return ConfigProblem{0, "OKATO", "Поле \"ОКАТО\" должно состоять из цифр!"};
    }
    if (v.datwh.isNull()) return ConfigProblem{2, "DATWH", "Неверная дата входа!"};
    if (v.npp < 0 || v.npp > 999999) {
        return ConfigProblem{2, "NPP", "Номер документа должен быть от 0 до 999999!"};
    }
    // SPRMAIN.NPACH holds two digits.
    if (v.npach < 0 || v.npach > 99) {
        return ConfigProblem{2, "NPACH", "Номер пачки должен быть от 0 до 99!"};
    }
    if (v.nds < 0 || v.nds > 120) return ConfigProblem{2, "NDS", "НДС должен быть от 0 до 120!"};
    // The FTP port matters only when FTP is used. With the modem, any port value passes.
    if (v.useFtp && (v.ftpPort < 1 || v.ftpPort > 9999)) {
        return ConfigProblem{3, "FTPPORT", "Порт FTP должен быть от 1 до 9999!"};
    }
    return std::nullopt;
}

std::optional<ConfigProblem> CheckFtpCaFile(const DirectoryLayout& layout, const ConfigValues& v) {
    // A certificate file that is not there would only fail the next session.
    const std::string caFile = trimmed(v.ftpCaFile);
    if (!v.useFtp || caFile.empty()) return std::nullopt;
    std::error_code ec;
    // A relative name is looked up under programDir. An absolute one replaces programDir in the /
    // operation.
    if (fs::is_regular_file(layout.programDir / caFile, ec)) return std::nullopt;
    return ConfigProblem{3, "FTPCAFILE", "Файл сертификата \"" + caFile + "\" не найден!"};
}

std::optional<ConfigProblem> CheckFtpServerKey(const ConfigValues& v) {
    const std::string key = trimmed(v.ftpServerKey);
    // Only checked when FTP is used with a key and neither a CA file nor the system CA list. In
    // those cases the key is not checked here.
    if (!v.useFtp || key.empty() || !trimmed(v.ftpCaFile).empty() || v.ftpSystemCa) {
        return std::nullopt;
    }
    auto isBase64 = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=';
    };
    bool ok = false;
    if (key.starts_with("sha256//")) {
        const std::string_view b64 = std::string_view(key).substr(8);
        // 32 bytes in base64 take 44 characters ending in one '='.
        ok = b64.size() == 44 && b64.back() == '=' && std::all_of(b64.begin(), b64.end(), isBase64);
    } else {
        // Colons and spaces are ignored as separators. 32 hex pairs joined by 31 colons count 64
        // digits, and any other character refuses the key.
        std::size_t digits = 0;
        ok = true;
        for (char c : key) {
            if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
                ++digits;
            } else if (c != ':' && c != ' ') {
                ok = false;
            }
        }
        ok = ok && digits == 64;
    }
    if (ok) return std::nullopt;
    return ConfigProblem{3, "FTPSERVERKEY",
                         "Ключ сервера указан неверно: нужен отпечаток SHA-256 сертификата (64 "
                         "шестнадцатеричные цифры) или ключ вида sha256//..., как их сообщает "
                         "банк."};
}

std::string ftpCaFileSetting(const DirectoryLayout& layout, const fs::path& chosen) {
    const fs::path relative =
        chosen.lexically_normal().lexically_relative(layout.programDir.lexically_normal());
    // Inside programDir the path is stored relative: /opt/p/certs/ca.pem under /opt/p gives
    // "certs/ca.pem". A result starting with ".." or empty keeps the chosen path as it is.
    if (relative.empty() || *relative.begin() == "..") return chosen.string();
    return relative.string();
}

// All checks, the folder lookups and the staging of the mail files come before the first write, so
// a refused value leaves every store untouched. Writes then go in order: LVMain.ini, the
// documents' ini, SPRMAIN, CURMAIN, then the mail files.
ConfigSaved SaveConfig(const ConfigStores& stores, const ConfigValues& v) {
    const DirectoryLayout& l = stores.layout;
    if (const auto problem = CheckConfig(v)) throw Error(problem->text);

    // The changed folders (Admin only), checked before anything is written.
    ConfigSaved saved;
    std::vector<std::pair<int, std::string>> changedFolders;
    if (v.admin) {
        const std::array<fs::path, kFolderCount> folders = currentFolders(l);
        for (int i = 0; i < kFolderCount; ++i) {
            const std::string text = trimmed(v.folders[i]);
            // A folder whose text still equals its current shown form is not looked up or written
            // again.
            if (text == shownFolder(folders[i])) continue;
            const std::optional<fs::path> found = findExisting("/", text.substr(1));
            if (text.empty() || text.front() != '/' || !found || !fs::is_directory(*found)) {
                throw Error(std::string("Папка \"") + kFolderCaptions[i] + "\" (" + text +
                            ") не найдена. Настройки не сохранены.");
            }
            // The path returned by findExisting is what is stored in LVMain.ini, not the typed
            // text.
            changedFolders.emplace_back(i, found->string());
        }
    }

    // The mail program's files, prepared beside their places.
    MailerValues mail;
    {
        data::OpenForScope open(stores.sprMain);
        stores.sprMain.first();
        // KODB and BINK come from the stored row. Port, speed and telephone come from the dialog,
        // because the dialog may change them.
        mail = mailerValuesOf(stores.sprMain, MailNetwork(l.mainIni));
    }
    mail.port = v.port;
    mail.baud = v.baud;
    mail.telBank = v.telBank;
    checkMailerValues(mail);
    checkOneLine(v.ftpHost, "Хост");
    checkOneLine(v.ftpCaFile, "Файл сертификата");
    if (const auto problem = CheckFtpCaFile(l, v)) throw Error(problem->text);
    // A workspace without the mail program's folder has no mail program to drive.
    std::error_code ec;
    // An error while checking the folder counts as no mail program. Nothing is then staged or
    // committed.
    const bool mailer = !l.binkDir.empty() && fs::is_directory(l.binkDir, ec);
    const fs::path clientCfg = resolvePath(l.binkDir, "client.cfg");
    const fs::path extmailBat = resolvePath(l.binkDir, "extmail.bat");
    std::optional<StagedFile> stagedCfg;
    std::optional<StagedFile> stagedBat;
    try {
        if (mailer) {
            // Both files are prepared before any store is written. A refused value or a failed
            // write therefore stops the save with nothing changed.
            stagedCfg.emplace(clientCfg, clientCfgBytes(mail));
            stagedBat.emplace(extmailBat, extmailBatBytes(mail.kodb));
        }
    } catch (const Error& e) {
        throw Error(std::string("Настройки не сохранены: не удалось записать файлы почтовой "
                                "программы в папку ") +
                    l.binkDir.string() + ". " + e.what());
    }

    Undo undo;
    try {
        // LVMain.ini and the workspace settings file.
        ConfigFile ini(l.mainIni);
        // The ini content is loaded before the snapshot. The restore step is registered only after
        // save() returns, so it covers only a save that took place.
        const FileSnapshot iniBefore(l.mainIni);
        writeIniFields(ini, v);
        if (v.admin) {
            for (const auto& [index, folder] : changedFolders) {
                ini.setText(*kFolderKeys[index], folder);
                saved.foldersForNextStart.push_back(kFolderCaptions[index]);
            }
            // The data root is recorded whenever any folder changed.
            if (!changedFolders.empty()) ini.setText(cfg::PathRoot, l.dataRoot.string());
            ini.setText(cfg::CodeCommand, trimmed(v.codeCommand));
            ini.setText(cfg::DeCodeCommand, trimmed(v.deCodeCommand));
        }
        ini.save();
        undo.add([iniBefore] { iniBefore.restore(); });

        ConfigFile doc(l.docIni);
        const FileSnapshot docBefore(l.docIni);
        doc.setInteger(cfg::NDS, v.nds);
        writeFileAtomic(l.docIni, doc.ini().serialize());
        undo.add([docBefore] { docBefore.restore(); });

        // SPRMAIN.
        {
            data::Dataset& t = stores.sprMain;
            data::OpenForScope open(t);
            t.first();
            // The old values are taken before writing, for undo. An empty table gives an empty
            // list.
            std::vector<std::pair<std::string, data::Value>> old;
            if (!t.isEmpty()) {
                for (const SprMainField& f : kSprMainFields)
                    old.emplace_back(f.name, t.value(f.name));
            }
            try {
                writeSprMainRow(t, v);
            } catch (...) {
                cancelQuietly(t);
                throw;
            }
            // The lambda holds a reference to the dataset from stores, which outlives this
            // function's Undo.
            undo.add([&t, old] { putBack(t, old); });
        }

        // CURMAIN, when its page is shown.
        if (v.currencyPage) {
            data::Dataset& c = stores.curMain;
            data::OpenForScope open(c);
            c.first();
            if (!c.isEmpty()) {
                std::vector<std::pair<std::string, data::Value>> old;
                for (const CurrencyField& f : kCurrencyFields)
                    old.emplace_back(f.name, c.value(f.name));
                try {
                    c.edit();
                    for (const CurrencyField& f : kCurrencyFields) c.setText(f.name, v.*f.member);
                    c.post();
                } catch (...) {
                    cancelQuietly(c);
                    throw;
                }
                undo.add([&c, old] { putBack(c, old); });
            }
        }

        // The mail program's files into place.
        if (mailer) {
            // Each snapshot is taken immediately before its rename, so undo puts back the file as
            // it was at that moment, or removes a file that did not exist.
            const FileSnapshot cfgBefore(clientCfg);
            stagedCfg->commit();
            undo.add([cfgBefore] { cfgBefore.restore(); });
            const FileSnapshot batBefore(extmailBat);
            stagedBat->commit();
            undo.add([batBefore] { batBefore.restore(); });
            // Flushes the folder entry after both renames.
            syncFolder(l.binkDir);
        }
    } catch (const Error& e) {
        throw Error(std::string("Настройки не сохранены, прежние значения восстановлены. ") +
                    e.what());
    }
    // Reached only when every step succeeded. Any exception before this, Error or not, lets Undo
    // roll back as the stack unwinds.
    undo.complete();

    saved.workDate = v.datwh;
    // The dialog's box is the inverse of NeedSrokPlt, so the result turns it back.
    saved.showSrokPlt = !v.noSrokPlt;
    saved.importEnabled = v.import;
    return saved;
}

fs::path registryStorePath() {
    return userDataHome() / "Сант" / "Ларвит.ini";
}

void ImportFromRegistryStore(const fs::path& store, ConfigValues& v) {
    // A check that fails is reported with this message. A store that is simply absent gets the
    // "not found" message below.
    if (!CallLibrary("Не удалось проверить файл " + store.string(),
                     [&] { return fs::exists(store); })) {
        throw Error("Настройки прежней установки не найдены (" + store.string() + ").");
    }
    const ConfigFile r(store);
    const auto flag = [&r](std::string_view key, bool otherwise) {
        // The flag is true only for a stored 1. The default applies when the key is missing.
        return r.integer(cfg::IntKey{key, otherwise ? 1 : 0}) == 1;
    };
    if (v.admin) {
        // Only the administrator takes over the code commands, as SaveConfig writes them only for
        // the administrator.
        v.codeCommand = r.text(cfg::CodeCommand);
        v.deCodeCommand = r.text(cfg::DeCodeCommand);
    }
    v.import = flag("Import", false);
    v.zip = flag("ZIP", false);
    v.platFromBank = flag("PlatFromBank", false);
    v.santCard = flag("SantCard", false);
    v.oneC = flag("1C", false);
    v.selfDocs = flag("SelfDocs", false);
    v.nds = r.integer(cfg::NDS);
    v.preview = flag("Preview", true);
    v.bankAll = flag("BankAll", false);
    v.kliDAll = flag("KliDAll", true);
    // The Prev keys are stored inverted relative to the fast boxes, as in kIniFields.
    v.fastPlt = !flag("PrevPlt", true);
    v.fastBnk = !flag("PrevBnk", false);
    v.fastTxt = !flag("PrevTxt", false);
    v.multiSelect = flag("MultiSelect", false);
    v.showP = flag("ShowP", false);
    v.showV = flag("ShowV", false);
    v.showK = flag("ShowK", false);
    v.showPl = flag("ShowPl", false);
    v.showD = flag("ShowD", true);
    v.autoLink = flag("AutoLink", true);
    v.useBink = flag("UseBink", true);
    v.useFtp = !v.useBink;
    v.useProxy = flag("UseProxy", false);
    v.passive = flag("Passive", true);
}

ProxyValues LoadProxy(const fs::path& mainIni) {
    const ConfigFile ini(mainIni);
    const ProxySettings p = readProxySettings(ini);
    ProxyValues v;
    v.host = p.host;
    v.user = p.user;
    v.password = p.password;
    v.port = std::to_string(p.port);
    // A stored type outside 0..CustomProxy shows as 0.
    v.type = p.type >= 0 && p.type <= ProxySettings::CustomProxy ? p.type : 0;
    return v;
}

void SaveProxy(const fs::path& mainIni, const ProxyValues& v) {
    const std::optional<std::int32_t> port = parseDelphiInteger(v.port);
    // Nothing is written unless the port parses and the host, user and password each pass
    // checkOneLine.
    if (!port) throw Error("\"" + v.port + "\" не является целым числом");
    checkOneLine(v.host, "Хост");
    checkOneLine(v.user, "Пользователь");
    checkOneLine(v.password, "Пароль");
    ConfigFile ini(mainIni);
    ini.setText(cfg::ProxyHost, v.host);
    ini.setText(cfg::ProxyUser, v.user);
    ini.setText(cfg::ProxyPass, v.password);
    ini.setInteger(cfg::ProxyPort, *port);
    ini.setInteger(cfg::ProxyType, v.type);
    ini.save();
}

DialUpValues LoadDialUp(const fs::path& mainIni) {
    const DialUpSettings d = readDialUpSettings(ConfigFile(mainIni));
    DialUpValues v;
    v.element = d.element;
    v.user = d.user;
    v.password = d.password;
    v.autoConnect = d.autoConnect;
    v.autoDisconnect = d.autoDisconnect;
    v.connectCommand = d.connectCommand;
    v.disconnectCommand = d.disconnectCommand;
    return v;
}

void SaveDialUp(const fs::path& mainIni, const DialUpValues& v) {
    // The password is not checked here because it is stored scrambled, as digits only.
    for (const auto& [value, what] :
         {std::pair{&v.element, "Имя соединения"}, std::pair{&v.user, "Пользователь"},
          std::pair{&v.connectCommand, "Команда подключения"},
          std::pair{&v.disconnectCommand, "Команда отключения"}}) {
        checkOneLine(*value, what);
    }
    // Scrambling comes before opening the ini, so a password over 255 CP1251 bytes throws with the
    // file unchanged.
    const std::string scrambled = ScramblePassword(v.password);
    ConfigFile ini(mainIni);
    ini.setText(cfg::InterElement, v.element);
    ini.setText(cfg::InterUser, v.user);
    ini.setText(cfg::InterPass, scrambled);
    ini.setFlag(cfg::AutoInterConnect, v.autoConnect);
    ini.setFlag(cfg::AutoInterDisConnect, v.autoDisconnect);
    ini.setText(cfg::InterConnectCommand, v.connectCommand);
    ini.setText(cfg::InterDisConnectCommand, v.disconnectCommand);
    ini.save();
}

}  // namespace lv::core
