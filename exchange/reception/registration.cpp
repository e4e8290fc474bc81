#include "exchange/reception/registration.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/external_coder.h"
#include "exchange/keys/key_medium.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/reception_log.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

namespace fs = std::filesystem;

// ---- the history log

RegHistory::RegHistory(fs::path logDir, std::function<DateTime()> now)
    : path_(std::move(logDir) / kRegHistoryLogName), now_(std::move(now)) {
    // If a log with that name already exists, path_ takes the found path and its whole text is
    // loaded. New lines are then appended to the old content, and write() rewrites the file with
    // both.
    if (const auto existing = findExisting(path_.parent_path(), kRegHistoryLogName)) {
        path_ = *existing;
        text_ = readFile(*existing);
    }
}

void RegHistory::stamped(std::string_view text) {
    // The time comes from the clock passed at construction, so callers decide what "now" is.
    line(now_().format() + ' ' + std::string(text));
}

void RegHistory::line(std::string_view text) {
    // Each line is converted from UTF-8 to CP1251 and ended with CRLF. text_ therefore holds the
    // whole log in that code page, and nothing reaches the disk until write().
    text_ += fromUtf8(text, CodePage::Cp1251);
    text_ += "\r\n";
}

void RegHistory::write() {
    // A failure to create the folder is ignored here, so it shows up as the error from
    // writeFileAtomic. written_ is set only after the write succeeds, and MediumRun::finish relies
    // on it to avoid a second closing line.
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    writeFileAtomic(path_, text_);
    written_ = true;
}

// ---- checks

namespace {

// A scratch file in the incoming folder that receives the decoded DBF. It is removed before
// decoding, after reading, and again when processing of a file ends or fails.
constexpr const char* kTmpName = "tmp.tmp";
constexpr const char* kGostOnlySigned =
    "В режиме ключей ГОСТ принимается только подписанный банком файл реквизитов (XML)";

// A plain ASCII test that does not depend on the locale, so the bytes of Cyrillic letters in UTF-8
// always fail it.
bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string inQuotes(std::string_view s) {
    return '"' + std::string(s) + '"';
}

}  // namespace

bool isUnregisteredAccount(std::string_view account) {
    // Trimming first makes DBF values padded with spaces compare equal. Two forms count as
    // unregistered: the core constant and the all-zero account with "810" in characters 6 to 8.
    const std::string a = trimmed(account);
    return a == core::kUnregisteredAccount || a == "00000810000000000000";
}

bool isPlaceholderAccount(std::string_view account) {
    // The same zero pattern carrying the currency codes 840 or 978 also counts as a placeholder.
    // checkAccount relies on this to treat such a file account as "no real account".
    const std::string a = trimmed(account);
    return isUnregisteredAccount(a) || a == "00000840000000000000" || a == "00000978000000000000";
}

bool validMailboxCode(std::string_view code) {
    // Requires exactly four ASCII letters or digits and does no trimming, so callers trim first.
    // For example, "A1b2" passes, while "A1b" and " A1b" fail.
    return code.size() == 4 && std::all_of(code.begin(), code.end(), isAsciiAlnum);
}

bool validFtpPort(std::string_view port) {
    const std::string p = trimmed(port);
    // An empty port means "none given" and is accepted.
    if (p.empty()) return true;
    // Allowing at most five digits, and nothing else, keeps std::stoi away from signs, spaces and
    // int overflow. "8080" passes; "0" and "70000" pass this test but fail the range check.
    if (p.size() > 5 ||
        !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = std::stoi(p);
    return n >= 1 && n <= 65535;
}

bool validFtpHost(std::string_view host) {
    const std::string h = trimmed(host);
    // An empty host is accepted as "none given".
    if (h.empty()) return true;
    if (h.size() > 253) return false;
    for (const std::string_view label : split(h, '.')) {
        // Labels are the pieces between dots. An empty label (as in "a..b") is refused, and each
        // label must be 1 to 63 letters, digits or hyphens with no hyphen at either end.
        // "ftp.bank.ru" passes, "-ftp.ru" fails.
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!isAsciiAlnum(c) && c != '-') return false;
        }
    }
    return true;
}

// ---- reading a requisites file

namespace {

// A requisites file as read: the record, and for the DBF form the fields it has, by name.
struct RequisitesFile {
    // rec holds the values read. For the XML form, has() reports every field as present. For the
    // DBF form, only the fields in dbfFields count, which lets has() tell an absent field from an
    // empty one.
    TK90Rec rec;
    bool xml = false;
    std::map<std::string, std::string> dbfFields;
    bool has(const std::string& field) const { return xml || dbfFields.count(field) > 0; }
};

// The fields of the DBF form, read when present.
constexpr std::array<const char*, 18> kDbfFields = {
    "KODB",    "INNPL", "KPP",   "PLAT1", "PLAT2",    "NSCHPL", "SERNOM", "SETADR", "BANKPL",
    "BANKPL1", "MFOPL", "KSRPL", "GORPL", "REGIONPL", "OKATO",  "FTPPSW", "FTPADR", "FTPPORT",
};

void removeRegistrationFile(const fs::path& p) {
    // Errors are swallowed, so removing a file that does not exist is not a failure; this is meant
    // for cleanup.
    std::error_code ec;
    fs::remove(p, ec);
}

RequisitesFile readDbfForm(RegistrationContext& ctx, const fs::path& file) {
    // The Cleanup object removes the scratch file on every way out, exceptions included. The
    // removal just below clears any leftover from an earlier run before the coder writes the file.
    const fs::path tmp = ctx.layout.priemDir / kTmpName;
    struct Cleanup {
        fs::path p;
        ~Cleanup() { removeRegistrationFile(p); }
    } cleanup{tmp};
    removeRegistrationFile(tmp);
    createFolders(ctx.layout.priemDir);
    // A context without a decoder cannot read the DBF form; the thrown Error reaches the caller as
    // a file error.
    if (!ctx.decode) throw Error("Внешний кодировщик не настроен");
    ctx.decode(file, tmp);
    RequisitesFile r;
    xbase::DbfTable table(tmp.string());
    table.setReadOnly(true);
    table.open();
    table.first();
    // Only the first record is used. An empty table is an error, and the table is closed before
    // throwing so that Cleanup can delete the file.
    if (table.eof()) {
        table.close();
        throw Error("Файл реквизитов " + file.filename().string() + " не содержит записей");
    }
    for (const char* f : kDbfFields) {
        // Only the fields the table has are stored. The rest stay absent, so later writes skip
        // them rather than blanking SPRMAIN.
        if (table.hasField(f)) r.dbfFields[f] = table.text(f);
    }
    table.close();
    // Absent fields read as empty strings. The record still gets a value, but has() remains false
    // for them.
    auto get = [&](const char* f) {
        const auto it = r.dbfFields.find(f);
        return it == r.dbfFields.end() ? std::string() : it->second;
    };
    TK90Rec& k = r.rec;
    k.PayerCode = get("KODB");
    k.PayerINN = get("INNPL");
    k.PayerKPP = get("KPP");
    // Each two-part DBF value (PLAT1+PLAT2 here, and BANKPL+BANKPL1 below) is joined into one
    // record field.
    k.PayerName = get("PLAT1") + get("PLAT2");
    k.PayerAcc = get("NSCHPL");
    k.SerNom = get("SERNOM");
    k.SetAdr = get("SETADR");
    k.NameRayerBank = get("BANKPL") + get("BANKPL1");
    k.BICPayerBank = get("MFOPL");
    k.CorAccPayerBank = get("KSRPL");
    k.CityPayerBank = get("GORPL");
    k.RegionPayerBank = get("REGIONPL");
    k.PayerOkato = get("OKATO");
    k.FtpPsw = get("FTPPSW");
    k.FtpAdr = get("FTPADR");
    k.FtpPort = get("FTPPORT");
    return r;
}

// Reads either form and checks what it may set; throws lv::Error with the cause.
RequisitesFile readRequisites(RegistrationContext& ctx, const RequisitesKeys& keys,
                              const fs::path& file) {
    RequisitesFile r;
    // The XML form is parsed and verified by ParseRequisites with the program's encryption key and
    // the bank's signature key. Its error text becomes the thrown Error.
    if (IsXMLFile(file)) {
        TTransportRec transport;
        transport.SourceFile = file.string();
        TCryptoRec crypto;
        crypto.CryptKey = keys.cryptKeyHex;
        crypto.SignKey = keys.bankKeyHex;
        std::string err;
        if (!ParseRequisites(transport, crypto, r.rec, err)) throw Error(err);
        r.xml = true;
    } else {
        // In GOST mode any non-XML file is refused before the coder is run.
        if (keys.cryptoMode == core::CryptoMode::Gost) throw Error(kGostOnlySigned);
        r = readDbfForm(ctx, file);
    }
    // The mailbox code is checked only when the form carries KODB, which the XML form always does.
    // Port and host are always checked, and empty values pass.
    if (r.has("KODB") && !validMailboxCode(trimmed(r.rec.PayerCode))) {
        throw Error("Неверный код почтового ящика в файле реквизитов: " +
                    inQuotes(r.rec.PayerCode));
    }
    if (!validFtpPort(r.rec.FtpPort)) {
        throw Error("Неверный порт FTP в файле реквизитов: " + inQuotes(r.rec.FtpPort));
    }
    if (!validFtpHost(r.rec.FtpAdr)) {
        throw Error("Неверный адрес FTP в файле реквизитов: " + inQuotes(r.rec.FtpAdr));
    }
    return r;
}

// The value lines of a file read, the password hidden.
void logValues(RegHistory& log, const TK90Rec& r) {
    // The labels match those in LogRequisites, so the values from the file and the SPRMAIN entries
    // before and after can be compared line by line.
    log.line("П/я = " + r.PayerCode);
    log.line("Наименование = " + r.PayerName);
    log.line("ИНН = " + r.PayerINN);
    log.line("КПП = " + r.PayerKPP);
    log.line("Счет = " + r.PayerAcc);
    log.line("Банк = " + r.NameRayerBank);
    log.line("БИК = " + r.BICPayerBank);
    log.line("К/счет = " + r.CorAccPayerBank);
    log.line("Город = " + r.CityPayerBank);
    log.line("Регион = " + r.RegionPayerBank);
    log.line("FTP IP = " + r.FtpAdr);
    log.line("Порт = " + r.FtpPort);
    log.line("BINK = " + r.SetAdr);
    // A password is never logged. A non-blank one shows as kHiddenPassword and a blank one as
    // nothing.
    log.line(std::string("Хеш = ") + (trimmed(r.FtpPsw).empty() ? "" : kHiddenPassword));
}

std::string text(data::Dataset& ds, std::string_view field) {
    // A field missing from the table logs as empty instead of failing, so the log works with any
    // SPRMAIN layout.
    return ds.hasField(field) ? ds.text(field) : std::string();
}

// Characters [from, from + count) of a UTF-8 text (from 0).
std::string utf8Mid(std::string_view s, std::size_t from, std::size_t count) {
    // Works in characters, not bytes: skip is the byte length of the first `from` characters. For
    // a 40-character name, from 35 and count 125 give characters 35 to 39; a text shorter than
    // `from` gives "".
    const std::size_t skip = utf8Prefix(s, from).size();
    return std::string(utf8Prefix(s.substr(skip), count));
}

}  // namespace

bool ReadRequisitesFile(RegistrationContext& ctx, const RequisitesKeys& keys,
                        const fs::path& fileName, TK90Rec& Rec) {
    // Rec is assigned only on success. Only lv::Error is caught and shown; any other exception
    // passes to the caller.
    try {
        Rec = readRequisites(ctx, keys, fileName).rec;
        return true;
    } catch (const Error& e) {
        ctx.prompt.error("Ошибка",
                         std::string("Ошибка чтения файла смены реквизитов :\n") + e.what());
        return false;
    }
}

// Reads the record sprMain is positioned on, so the caller must have opened the table and moved to
// the wanted record.
void LogRequisites(RegHistory& log, data::Dataset& sprMain, const std::string& title) {
    log.stamped(title);
    log.line("П/я = " + text(sprMain, "KODB"));
    log.line("Наименование = " + text(sprMain, "PLAT1"));
    log.line("ИНН = " + text(sprMain, "INNPL"));
    log.line("КПП = " + text(sprMain, "KPP"));
    log.line("Счет = " + text(sprMain, "NSCHPL"));
    log.line("Банк = " + text(sprMain, "BANKPL") + text(sprMain, "BANKPL1"));
    log.line("БИК = " + text(sprMain, "MFOPL"));
    log.line("К/счет = " + text(sprMain, "KSRPL"));
    log.line("Город = " + text(sprMain, "GORPL"));
    log.line("Регион = " + text(sprMain, "REGIONPL"));
    log.line("FTP IP = " + text(sprMain, "FTPADR"));
    log.line("Порт = " + text(sprMain, "FTPPORT"));
    log.line("BINK = " + text(sprMain, "BINK"));
    log.line(std::string("Хеш = ") +
             (trimmed(text(sprMain, "FTPPSW")).empty() ? "" : kHiddenPassword));
    log.line("----------- завершение детализации ---------------------");
}

// ---- applying a requisites file

namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

// The fields of SPRMAIN a file writes, with their values; the DBF form writes only what it has.
Writes requisitesWrites(const RequisitesFile& f, bool replaceMailbox) {
    const TK90Rec& r = f.rec;
    Writes w;
    // A pair is added only when the file carries its source field. The vector's order is the order
    // in which the values are written.
    auto put = [&](const char* field, const char* source, std::string value) {
        if (f.has(source)) w.emplace_back(field, std::move(value));
    };
    auto dbf = [&](const char* field) {
        const auto it = f.dbfFields.find(field);
        return it == f.dbfFields.end() ? std::string() : it->second;
    };
    put("INNPL", "INNPL", r.PayerINN);
    put("PLAT1", "PLAT1", r.PayerName);
    put("KPP", "KPP", r.PayerKPP);
    put("SERNOM", "SERNOM", trimmed(r.SerNom));
    // The bank's name: 35 characters in BANKPL, the rest in BANKPL1 (what its width holds).
    put("BANKPL", "BANKPL", f.xml ? utf8Mid(r.NameRayerBank, 0, 35) : dbf("BANKPL"));
    // The XML form splits the one bank name by characters. A 50-character name puts 35 characters
    // into BANKPL and 15 into BANKPL1, while the DBF form copies its two fields as stored.
    put("BANKPL1", "BANKPL1", f.xml ? utf8Mid(r.NameRayerBank, 35, 125) : dbf("BANKPL1"));
    put("MFOPL", "MFOPL", r.BICPayerBank);
    put("GORPL", "GORPL", r.CityPayerBank);
    put("KSRPL", "KSRPL", r.CorAccPayerBank);
    // REGIONPL is always cleared, whichever form the file has and whatever it holds.
    w.emplace_back("REGIONPL", std::string());
    put("FTPADR", "FTPADR", trimmed(r.FtpAdr));
    put("FTPPORT", "FTPPORT", trimmed(r.FtpPort));
    put("OKATO", "OKATO", r.PayerOkato);
    put("NSCHPL", "NSCHPL", r.PayerAcc);
    // BINK in SPRMAIN is filled from the file's SETADR field.
    put("BINK", "SETADR", r.SetAdr);
    put("FTPPSW", "FTPPSW", r.FtpPsw);
    // The mailbox code is written only when the caller allows it and the file carries KODB.
    if (replaceMailbox && f.has("KODB")) w.emplace_back("KODB", trimmed(r.PayerCode));
    return w;
}

// The values written to CURMAIN's CUR, CURLAT and CURNAME fields.
struct Currency {
    int code;
    const char* latin;
    const char* name;
};

// CURMAIN after the account: its characters 6 to 8 name the currency.
void updateCurMain(data::Dataset& curMain, const std::string& account) {
    // substr(5, 3) takes characters 6 to 8. For "40702810...", "810" gives rubles, and a code that
    // trims to "1" also counts as rubles. Any other code, or an account shorter than six
    // characters, leaves CURMAIN unchanged.
    const std::string code = account.size() > 5 ? trimmed(account.substr(5, 3)) : std::string();
    std::optional<Currency> c;
    if (code == "810" || code == "1") c = Currency{810, "RUB", "Рубль"};
    if (code == "840") c = Currency{840, "USD", "Доллар США"};
    if (code == "978") c = Currency{978, "EUR", "Евро"};
    if (!c) return;
    data::OpenForScope open(curMain);
    curMain.first();
    // Only the first record is kept: it is appended when the table is empty and edited otherwise.
    if (curMain.eof()) {
        curMain.append();
    } else {
        curMain.edit();
    }
    try {
        curMain.setInteger("CUR", c->code);
        curMain.setText("CURLAT", c->latin);
        curMain.setText("CURNAME", c->name);
        curMain.post();
    } catch (...) {
        // A failed write cancels the pending edit before the exception goes on, so the table is
        // not left in edit mode.
        curMain.cancel();
        throw;
    }
}

}  // namespace

std::optional<AppliedRequisites> ProcessRegistrationFiles(RegistrationContext& ctx,
                                                          const RequisitesKeys& keys,
                                                          SessionSummary* window) {
    std::error_code ec;
    // The function returns nullopt, with no log and no window row, when there is no incoming
    // folder, SPRMAIN is empty or no file is named after the current KODB.
    if (!fs::is_directory(ctx.layout.priemDir, ec)) return std::nullopt;
    data::Dataset& spr = ctx.tables.sprMain;
    data::OpenForScope openSpr(spr);
    spr.first();
    if (spr.eof()) return std::nullopt;
    const std::string kodb = trimmed(spr.text("KODB"));
    // The pattern is built from the current mailbox code, so a file named for another code is
    // never picked. Only the first match is handled per call; the others wait for later calls.
    const auto files = listMatching(ctx.layout.priemDir, kodb + "????.k90");
    if (files.empty()) return std::nullopt;
    const fs::path& file = files.front();
    const std::string path = file.string();

    // The history opens only once a file is found, so calls with nothing to do leave no trace in
    // it.
    RegHistory log(ctx.layout.logDir, ctx.now);
    log.separator();
    log.stamped("Начало процедуры автоматической регистрации");
    int row = 0;
    if (window) {
        window->setStatus("Обработка обновления реквизитов");
        window->setGauge(0);
        row = window->addItem(SummaryPanel::Received, -1, SummaryColour::Highlight,
                              "Обновление реквизитов", SummaryGlyph::InWork);
    }
    // A file that cannot be applied goes into ErrorFiles/ with its line in Log/Priem.log: left in
    // the incoming folder it would fail every later reception (and every start) the same way.
    auto fail = [&](const std::string& message) {
        // fail never returns. It writes the log, marks the row red, removes the scratch file and
        // moves the file aside, then throws. The code after each catch below therefore runs only
        // on success.
        log.write();
        if (window) {
            window->setItemState(SummaryPanel::Received, row, "", SummaryAction::None,
                                 SummaryColour::Red, message, "", SummaryGlyph::Bad);
        }
        removeRegistrationFile(ctx.layout.priemDir / kTmpName);
        keepReceivedFileAside(ctx.layout, file, message, ctx.now());
        throw ReceivedFileKeptAside(message);
    };

    // The form is checked here only to word the log lines; readRequisites decides again for
    // itself.
    const bool xml = IsXMLFile(file);
    log.line((xml ? "Обработка XML файла " : "Обработка DBF файла ") + path);
    RequisitesFile req;
    try {
        req = readRequisites(ctx, keys, file);
    } catch (const Error& e) {
        log.line((xml ? "Ошибка разбора XML файла " : "Ошибка разбора DBF файла ") + path + ": " +
                 e.what());
        fail(e.what());
    }
    log.stamped("Расшифровка файла регистрации - " + path);
    logValues(log, req.rec);

    AppliedRequisites applied;
    try {
        // Editing starts before the "before" entries are logged, and LogRequisites reads this
        // positioned record.
        spr.edit();
        LogRequisites(log, spr, "Детализация SPRMAIN до изменений");
        const std::string current = trimmed(spr.text("NSCHPL"));
        // A conflict is a workspace that already holds a real account different from the file's.
        // An unregistered workspace accepts any file account; a registered one whose account
        // matches receives the full set of writes.
        const bool conflict =
            !isUnregisteredAccount(current) && current != trimmed(req.rec.PayerAcc);
        if (conflict) {
            // Even then, post() still runs and the "after" entries and the returned values come
            // from the unchanged record.
            log.line("Локальный справочник не изменяется");
        } else {
            log.line("Полная замена локального справочника");
            // KODB is replaced only while the workspace still has the unregistered mailbox code.
            // Fields that SPRMAIN lacks are skipped.
            for (const auto& [field, value] : requisitesWrites(req, kodb == kUnregisteredMailbox)) {
                if (spr.hasField(field)) spr.setText(field, value);
            }
        }
        spr.post();
        LogRequisites(log, spr, "Детализация SPRMAIN ПОСЛЕ изменений");
        // The values are read back from the posted record, so they reflect whichever branch ran.
        // CURMAIN follows the final account.
        applied.clientCode = trimmed(spr.text("KODB"));
        applied.caption = std::string(core::kMainCaption) + " (" + trimmed(spr.text("PLAT1")) + ')';
        updateCurMain(ctx.tables.curMain, trimmed(spr.text("NSCHPL")));
    } catch (const Error& e) {
        // Only lv::Error is handled. The edit is cancelled so the record is not left half-changed
        // before the file is moved aside.
        if (spr.isEditing()) spr.cancel();
        log.stamped("Реквизиты не изменены. ОШИБКА - " + std::string(e.what()));
        fail(e.what());
    }
    log.stamped("Завершение процедуры автоматической регистрации");
    log.write();

    // The registration file is deleted only after the log is written and everything has been
    // applied.
    removeRegistrationFile(file);
    removeRegistrationFile(ctx.layout.priemDir / kTmpName);
    if (window) {
        window->setItemState(SummaryPanel::Received, row, "", SummaryAction::None,
                             SummaryColour::Green, "", "", SummaryGlyph::Good);
    }
    return applied;
}

// ---- in the program

RegistrationContext registrationContext(core::TDM& dm, Prompt& prompt) {
    RegistrationContext ctx{.layout = dm.layout(),
                            .tables = {dm.DSprMain, dm.dCurMain},
                            .decode = {},
                            .prompt = prompt};
    // The decoder captures dm by reference, so the context must not outlive it. The coder settings
    // are read again on each decode, from the current SPRMAIN.
    ctx.decode = [&dm](const fs::path& source, const fs::path& target) {
        ExternalCoder(readCoderSettings(dm.layout(), dm.DSprMain), source, target, true);
    };
    return ctx;
}

RequisitesKeys programRequisitesKeys() {
    // The keys are taken from the process-wide key globals at the time of the call.
    const KeyGlobals& g = keyGlobals();
    return {g.CryptoMode, g.CryptKeyHex, g.BankKeyHex};
}

std::optional<AppliedRequisites> ProcessReceivedRequisites(core::TDM& dm, Prompt& prompt,
                                                           SessionSummary* window) {
    RegistrationContext ctx = registrationContext(dm, prompt);
    return ProcessRegistrationFiles(ctx, programRequisitesKeys(), window);
}

// ---- the registration dialog's run

namespace {

constexpr const char* kClosing = "Завершение процедуры ручной регистрации (из пункта меню)";

std::string withSlash(std::string folder) {
    // The folder is made to end in '/' so that concatenations like "Дискета " + folder_ read as a
    // folder; an empty folder stays empty.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::optional<fs::path> registrationFile(const std::string& folder) {
    const auto found = listMatching(folder, "1111????.k90");
    if (found.empty()) return std::nullopt;
    return found.front();
}

// One run of the dialog's "Продолжить": the medium's registration file, checked step by step
// against the medium's keys and the workspace, is copied into the incoming folder, and the keys
// become the program's. Each step either lets the run go on or ends it with its verdict (after
// its own message and history line). A file or table that fails ends the run with "Ошибка
// регистрации"; a programming error is not caught here.
class MediumRun {
  public:
    // log_ is built here and loads any existing history, so this run's lines are appended to it.
    MediumRun(RegistrationContext& ctx, const std::string& folder, const RegistrationServices& s)
        : ctx_(ctx), s_(s), folder_(withSlash(folder)), log_(ctx.layout.logDir, ctx.now) {}

    RegResult run() {
        try {
            // Only lv::Error is caught. Its line is logged and the history written before the
            // dialog appears; any other exception leaves without finish().
            const RegResult r = steps();
            finish();
            return r;
        } catch (const Error& e) {
            log_.stamped(std::string("Ошибка регистрации: ") + e.what());
            finish();
            ctx_.prompt.error("Ошибка", std::string("Ошибка регистрации: ") + e.what());
            return RegResult::No;
        }
    }

  private:
    // A step's verdict: empty while the run goes on.
    using Verdict = std::optional<RegResult>;

    RegResult steps() {
        // The order matters because each step uses fields set by earlier ones: the crypto mode and
        // bank-key path before checkBankKey and decodeFile, keyNumber_ before confirm, and kodb_
        // before the rename and copy. The first step that returns a verdict ends the run.
        for (const auto step :
             {&MediumRun::readWorkspace, &MediumRun::findRegistrationFile,
              &MediumRun::readTransportKeys, &MediumRun::readKeyNumber, &MediumRun::checkBankKey,
              &MediumRun::decodeFile, &MediumRun::checkAccount, &MediumRun::confirm,
              &MediumRun::renameMailboxFile, &MediumRun::copyIntoIncoming}) {
            if (const Verdict verdict = (this->*step)()) return *verdict;
        }
        // The keys are committed only after every step has passed.
        commit();
        return RegResult::Ok;
    }

    void finish() {
        // written() makes this idempotent. commit() calls it before checkIncoming, so a history
        // opened afterwards, which loads the file, already holds this run's lines.
        if (log_.written()) return;
        log_.stamped(kClosing);
        log_.write();
    }
    // Stay is used for things missing from the medium: the user gets a warning and the dialog
    // stays open.
    RegResult stay(const std::string& message, const std::string& logLine) {
        log_.stamped(logLine);
        ctx_.prompt.warning("Внимание", message);
        return RegResult::Stay;
    }

    // 1: the client's mailbox code and account as the workspace has them.
    Verdict readWorkspace() {
        log_.separator();
        log_.stamped("Начало процедуры ручной регистрации (из пункта меню)");
        {
            data::Dataset& spr = ctx_.tables.sprMain;
            // The inner braces close SPRMAIN again before the run goes on. If the table is empty,
            // kodb_ and account_ stay empty.
            data::OpenForScope open(spr);
            spr.first();
            if (!spr.eof()) {
                kodb_ = trimmed(spr.text("KODB"));
                account_ = trimmed(spr.text("NSCHPL"));
            }
        }
        // registered_ decides whether the account must match (checkAccount) and whether the
        // mailbox file is renamed (renameMailboxFile).
        registered_ = !isUnregisteredAccount(account_);
        log_.stamped("Исходные параметры:");
        log_.stamped("п/я=" + kodb_ + " счет=" + account_);
        return std::nullopt;
    }

    // 2
    Verdict findRegistrationFile() {
        const auto found = registrationFile(folder_);
        if (!found) {
            return stay("Дискета не содержит файла регистрации",
                        "Дискета " + folder_ + " не содержит файла регистрации");
        }
        regFile_ = *found;
        log_.stamped("Найден файл регистрации - " + regFile_.string());
        return std::nullopt;
    }

    // 3: the keys of a transport file.
    Verdict readTransportKeys() {
        // GOST mode applies when the medium says so; otherwise the mode comes from the services.
        // For a DBF file no keys are read here, and readRequisites later refuses such a file in
        // GOST mode.
        keys_.cryptoMode =
            inspectMedium(folder_, {}).gostSet ? core::CryptoMode::Gost : s_.cryptoMode;
        if (!IsXMLFile(regFile_)) return std::nullopt;
        const auto crypt = findExisting(folder_, "CCryptoP.key");
        if (!crypt) {
            return stay("Дискета не содержит ключей шифрования",
                        "Дискета " + folder_ + " не содержит ключей шифрования");
        }
        keys_.cryptKeyHex = LoadFileToString(*crypt);
        // Only the bank key's path is kept here. Its content is loaded in checkBankKey, once the
        // manifest vouches for it.
        bankKey_ = findExisting(folder_, "BWriteP.key");
        if (!bankKey_) {
            return stay("Дискета не содержит ключей подписи банка",
                        "Дискета " + folder_ + " не содержит ключей подписи банка");
        }
        return std::nullopt;
    }

    // 4: the operator's key number from keyinfo.dbf.
    Verdict readKeyNumber() {
        const auto info = findExisting(folder_, "keyinfo.dbf");
        if (!info) {
            return stay("Дискета не содержит информацию о ключах",
                        "Дискета " + folder_ + " не содержит информацию о ключах \"keyinfo.dbf\"");
        }
        xbase::DbfTable table(info->string());
        table.setReadOnly(true);
        table.open();
        table.first();
        // The first record of keyinfo.dbf is read, and an empty table counts as key type -1. Only
        // type 0 or 2 sets the number from IDKLUCH.
        const std::int64_t keyType = table.eof() ? -1 : table.integer("KEYTYPE");
        if (keyType == 0 || keyType == 2) keyNumber_ = static_cast<int>(table.integer("IDKLUCH"));
        table.close();
        // A key number still below zero ends the run with No, not Stay.
        if (keyNumber_ >= 0) return std::nullopt;
        log_.stamped("Дискета " + folder_ + " не содержит ключей оператора \"KEYTYPE (0 или 2)\"");
        ctx_.prompt.error("Ошибка",
                          "Носитель не содержит ключей оператора!!!\nДальнейшее "
                          "выполнение НЕ ВОЗМОЖНО!!!");
        return RegResult::No;
    }

    // The bank's key only as far as the medium's manifest vouches for it.
    Verdict checkBankKey() {
        // With no bank key (the DBF form), there is nothing to check.
        if (!bankKey_) return std::nullopt;
        const auto manifest = findExisting(folder_, "Key.Sec");
        // A missing Key.Sec, or one that does not vouch for the key file's name, ends the run, and
        // bankKeyHex stays unset.
        if (!manifest || !ManifestVouchesFor(*manifest, bankKey_->filename().string())) {
            log_.stamped("Дискета " + folder_ +
                         " : ключ подписи банка не подтвержден файлом Key.Sec");
            ctx_.prompt.error("Ошибка", "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!");
            return RegResult::No;
        }
        keys_.bankKeyHex = LoadFileToString(*bankKey_);
        return std::nullopt;
    }

    // 5
    Verdict decodeFile() {
        // ReadRequisitesFile has already shown its own error dialog, so only the history line is
        // added here.
        if (!ReadRequisitesFile(ctx_, keys_, regFile_, rec_)) {
            log_.stamped("Не могу прочитать файл регистрации - " + regFile_.string());
            return RegResult::No;
        }
        log_.stamped("Расшифровка файла регистрации - " + regFile_.string());
        logValues(log_, rec_);
        if (!registered_) log_.line("Первичная установка ");
        return std::nullopt;
    }

    // 6: a registered client keeps its account.
    Verdict checkAccount() {
        fileAccount_ = trimmed(rec_.PayerAcc);
        // A file account that is empty or a placeholder such as "00000840000000000000" never
        // conflicts. Only a registered workspace whose real account differs ends the run.
        fileReal_ = !fileAccount_.empty() && !isPlaceholderAccount(fileAccount_);
        if (!registered_ || !fileReal_ || fileAccount_ == account_) return std::nullopt;
        ctx_.prompt.error("Ошибка", "Попытка зарегистрировать счет " + fileAccount_ + "вместо " +
                                        account_ + ".\nОперация прервана!");
        log_.line("Ошибка при попытке зарегистрировать счет " + fileAccount_ + "вместо " +
                  account_ + ". Операция прервана!");
        return RegResult::No;
    }

    // 7
    Verdict confirm() {
        std::string x;
        // The question names the file's real account, otherwise the workspace's account when it is
        // registered, and otherwise no account.
        if (fileReal_) {
            x = " для счета " + fileAccount_;
        } else if (registered_) {
            x = " для счета " + account_;
        }
        const std::string number = std::to_string(keyNumber_);
        const PromptButton answer =
            ctx_.prompt.ask(PromptIcon::Question, "Внимание",
                            "Вы действительно хотите зарегистрировать ключ № " + number + x + " ?",
                            PromptButton::Yes | PromptButton::No);
        // Any answer other than Yes, including closing the dialog, ends the run with No.
        if (answer != PromptButton::Yes) {
            log_.line("Отказ от регистрации ключа № " + number + x);
            return RegResult::No;
        }
        log_.line("Подтверждение регистрации ключа № " + number + x);
        return std::nullopt;
    }

    // 9: the file as <KODB>????.k90 into the incoming folder.
    Verdict copyIntoIncoming() {
        // The medium is searched again here, and the first match is the file that gets copied.
        const auto found = registrationFile(folder_);
        if (!found) {
            return stay("Дискета не содержит файла регистрации!",
                        "Дискета " + folder_ + " не содержит файла регистрации!");
        }
        const std::string name = found->filename().string();
        // name.substr(4) keeps everything after "1111", so the copy carries the name
        // ProcessRegistrationFiles searches for with this KODB.
        const fs::path target = ctx_.layout.priemDir / (kodb_ + name.substr(4));
        std::error_code ec;
        fs::create_directories(ctx_.layout.priemDir, ec);
        // A folder that cannot be created throws, and run() reports it as "Ошибка регистрации".
        if (ec) {
            throw Error("Не удалось создать папку " + ctx_.layout.priemDir.string() + ": " +
                        ec.message());
        }
        copyFile(*found, target);
        log_.line("Копируем " + found->string() + " в " + target.string());
        return std::nullopt;
    }

    // 10, 11: the keys become the program's only now that the registration stands.
    void commit() {
        if (s_.commitKeys) {
            // The folder, both key texts and the operator key number are handed over together, and
            // only on success.
            s_.commitKeys({folder_, keys_.cryptKeyHex, keys_.bankKeyHex, keyNumber_});
        }
        finish();
        // Skipped on first start. An Error from the incoming check is only shown, and the run
        // still returns Ok.
        if (!s_.firstStart && s_.checkIncoming) {
            // The registration stands; a file that cannot be applied now stays in the incoming
            // folder for the next reception.
            try {
                s_.checkIncoming();
            } catch (const Error& e) {
                ctx_.prompt.error("Ошибка", e.what());
            }
        }
    }

    // 8: a registered client's mailbox file on the medium named after its mailbox code.
    Verdict renameMailboxFile() {
        if (!registered_) return std::nullopt;
        const std::string& kodb = kodb_;
        const auto found = listMatching(folder_, "kod????.dbf");
        if (found.empty()) {
            return stay("Дискета не содержит кода почтового ящика!",
                        "Дискета не содержит кода почтового ящика!");
        }
        const fs::path old = found.front();
        const std::string oldName = old.filename().string();
        // Characters 4 to 7 of the name are compared with the mailbox code: "kod1234.dbf" with
        // KODB "1234" is left as it is.
        if (oldName.substr(3, 4) == kodb) return std::nullopt;
        const std::string newName = "kod" + kodb + ".dbf";
        std::vector<std::pair<fs::path, fs::path>> renames{{old, fs::path(folder_) / newName}};
        // A copy with the same name under DOUBLE/ is renamed to match.
        if (const auto dbl = findExisting(folder_, "DOUBLE/" + oldName)) {
            renames.emplace_back(*dbl, dbl->parent_path() / newName);
        }
        // The renames run in order, and the first one that fails ends the run with No.
        for (const auto& [from, to] : renames) {
            std::error_code ec;
            fs::rename(from, to, ec);
            if (ec) {
                log_.line("Ошибка при переименовании " + from.string() + " в " + to.string());
                ctx_.prompt.warning("Внимание",
                                    "Ошибка регистрации: Не могу записать код почтового ящика "
                                    "на ключевой носитель!");
                return RegResult::No;
            }
            log_.line("Файл переименован: " + from.string() + " в " + to.string());
        }
        return std::nullopt;
    }

    // References to the caller's context and services, which must outlive the run.
    RegistrationContext& ctx_;
    const RegistrationServices& s_;
    std::string folder_;
    RegHistory log_;
    // What the steps find, in their order.
    std::string kodb_, account_;
    bool registered_ = false;
    fs::path regFile_;
    RequisitesKeys keys_;
    // Set only for the XML form, once the medium holds a bank signature key.
    std::optional<fs::path> bankKey_;
    // Stays -1 unless keyinfo.dbf yields an operator key.
    int keyNumber_ = -1;
    TK90Rec rec_;
    std::string fileAccount_;
    bool fileReal_ = false;
};

}  // namespace

RegResult RegisterFromMedium(RegistrationContext& ctx, const std::string& folder,
                             const RegistrationServices& services) {
    // Each call builds a fresh MediumRun, so no state carries over from one dialog run to the
    // next.
    return MediumRun(ctx, folder, services).run();
}

}  // namespace lv::exchange
