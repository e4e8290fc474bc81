#include "exchange/reception/bank_directory_update.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/storage/data_module.h"
#include "core/storage/table_schemas.h"
#include "exchange/keys/external_coder.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/table_writer.h"
#include "platform/zip/zip_archive.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "BnkIzm.log";

// Log/BnkIzm.log: read whole, extended in memory, written whole.
class UpdateLog {
  public:
    explicit UpdateLog(const BankUpdateContext& ctx)
        : path_(ctx.layout.logDir / kLogName), now_(ctx.now) {
        std::error_code ec;
        if (fs::exists(path_, ec)) text_ = readFile(path_);
    }
    void blank() { text_ += "\r\n"; }
    void line(const std::string& utf8) {
        text_ += fromUtf8(now_().format() + ' ' + utf8, CodePage::Cp1251);
        text_ += "\r\n";
    }
    void write() {
        std::error_code ec;
        fs::create_directories(path_.parent_path(), ec);
        writeFileAtomic(path_, text_);
    }

  private:
    fs::path path_;
    std::function<DateTime()> now_;
    std::string text_;
};

// The files of the folder whose extension is `ext` in any letter case, sorted by name.
std::vector<fs::path> filesWithExtension(const fs::path& folder, std::string_view ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (equalNoCase(it->path().extension().string(), ext)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return out;
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

std::string keyOf(const data::Value& v) {
    return upperUtf8(trim(v.asText()));
}

const core::TableSchema& bankSchema() {
    static const core::TableSchema* s = core::schemaOfFile("BANK.DBF");
    if (!s) throw Error("Нет описания таблицы BANK.DBF");
    return *s;
}

// The directory's records held in memory, the deleted ones left out, with a lookup by key.
class Directory {
  public:
    explicit Directory(xbase::DbfTable& table) : structure_(table.structure()) {
        for (table.first(); !table.eof(); table.next()) {
            rows_.emplace_back(table.recordData(),
                               static_cast<std::size_t>(structure_.recordLength));
        }
        live_.assign(rows_.size(), true);
        keyField_ = structure_.fieldIndex("VKEY");
        for (std::size_t i = 0; i < rows_.size(); ++i) byKey_[key(i)].insert(i);
    }

    // Records of the directory's layout (deletion flag and fields as on disk).
    Directory(const xbase::DbfStructure& structure, std::vector<std::string> records)
        : structure_(structure), rows_(std::move(records)) {
        live_.assign(rows_.size(), true);
        keyField_ = structure_.fieldIndex("VKEY");
        for (std::size_t i = 0; i < rows_.size(); ++i) byKey_[key(i)].insert(i);
    }

    const xbase::DbfStructure& structure() const { return structure_; }
    std::size_t size() const { return rows_.size(); }
    bool live(std::size_t row) const { return live_[row]; }
    const xbase::DbfField* field(std::string_view name) const {
        const int i = structure_.fieldIndex(name);
        return i < 0 ? nullptr : &structure_.fields[static_cast<std::size_t>(i)];
    }
    std::int64_t count() const { return liveCount_(); }
    data::Value value(std::size_t row, const xbase::DbfField* f) const {
        return f ? xbase::decodeField(*f, rows_[row].data()) : data::Value();
    }
    // The largest NOIZM of the live rows, 0 when none has one.
    std::int64_t lastChange() const {
        const auto* f = field("NOIZM");
        std::int64_t l = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (live_[i] && f) l = std::max(l, value(i, f).asInteger());
        }
        return l;
    }
    // The first live row with the key (letter case ignored).
    std::optional<std::size_t> find(const std::string& upperKey) const {
        auto it = byKey_.find(upperKey);
        if (it == byKey_.end() || it->second.empty()) return std::nullopt;
        return *it->second.begin();
    }
    std::size_t append(std::string record) {
        rows_.push_back(std::move(record));
        live_.push_back(true);
        byKey_[key(rows_.size() - 1)].insert(rows_.size() - 1);
        return rows_.size() - 1;
    }
    std::string& record(std::size_t row) { return rows_[row]; }
    const std::string& record(std::size_t row) const { return rows_[row]; }
    // After the key of a row changed or before it goes.
    void unindex(std::size_t row) { byKey_[key(row)].erase(row); }
    void reindex(std::size_t row) { byKey_[key(row)].insert(row); }
    void remove(std::size_t row) {
        unindex(row);
        live_[row] = false;
    }
    std::vector<std::string> liveRecords() const {
        std::vector<std::string> out;
        out.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (live_[i]) out.push_back(rows_[i]);
        }
        return out;
    }

  private:
    std::int64_t liveCount_() const {
        return static_cast<std::int64_t>(std::count(live_.begin(), live_.end(), true));
    }
    std::string key(std::size_t row) const {
        return keyField_ < 0
                   ? std::string()
                   : keyOf(value(row, &structure_.fields[static_cast<std::size_t>(keyField_)]));
    }

    xbase::DbfStructure structure_;
    std::vector<std::string> rows_;
    std::vector<bool> live_;
    int keyField_ = -1;
    std::unordered_map<std::string, std::set<std::size_t>> byKey_;
};

// The caller's dataset closed while the directory is held exclusively; reopened afterwards.
class HeldDirectory {
  public:
    explicit HeldDirectory(BankUpdateContext& ctx)
        : ctx_(ctx), wasOpen_(ctx.bank.isOpen()), table_(ctx.bank.path()) {
        ctx_.view.busy(true);
        ctx_.bank.close();
        try {
            table_.setExclusive(true);
            table_.open();
        } catch (...) {
            reopen();
            throw;
        }
    }
    ~HeldDirectory() {
        try {
            table_.close();
        } catch (...) {  // a destructor: nothing may leave it
        }
        reopen();
    }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    xbase::DbfTable& table() { return table_; }
    std::string path() const { return ctx_.bank.path(); }

  private:
    void reopen() noexcept {
        try {
            if (wasOpen_ && !ctx_.bank.isOpen()) ctx_.bank.open();
        } catch (...) {  // noexcept: called from the destructor
        }
        ctx_.view.busy(false);
    }
    BankUpdateContext& ctx_;
    bool wasOpen_;
    xbase::DbfTable table_;
};

void writeDirectory(const std::string& path, const Directory& d) {
    const auto records = d.liveRecords();
    xbase::writeTable(path, d.structure(), records, xbase::IndexAfterWrite::Rebuilt,
                      bankSchema().tags);
}

std::string quoted(const std::string& v) {
    return '"' + v + '"';
}

// Bases/Bank.old, in whatever letter case it exists.
fs::path backupPath(const BankUpdateContext& ctx) {
    return resolvePath(ctx.layout.basesDir, "Bank.old");
}

// Writes the new directory and keeps the one it replaces as Bank.old. The old bytes are read
// first and become Bank.old only once the new directory is in place, so an update that fails
// leaves the earlier backup as it was. A backup that cannot be written does not undo the update
// (the directory is already replaced): the log says so.
void replaceKeepingBackup(const BankUpdateContext& ctx, const std::string& bankPath,
                          const Directory& d, UpdateLog& log) {
    const std::string before = readFile(bankPath);
    writeDirectory(bankPath, d);
    try {
        writeFileAtomic(backupPath(ctx), before);
    } catch (const Error& e) {
        log.line("Копия прежнего справочника (Bank.old) не сохранена: " + std::string(e.what()));
    }
}

// A file that is not applied goes to the error-files folder: through the reception when it
// gave its keepAside (so that the file's line lands in its log), otherwise moved there under a
// free name. Left in place when even that fails: never applied, refused again next time.
void keepAside(BankUpdateContext& ctx, const fs::path& file, const std::string& reason) {
    if (ctx.keepAside) {
        ctx.keepAside(file, reason);
        return;
    }
    if (ctx.layout.errorFilesDir.empty()) return;
    try {
        createFolders(ctx.layout.errorFilesDir);
        const std::string name = file.filename().string();
        fs::path target = ctx.layout.errorFilesDir / name;
        const auto taken = [&] {
            return CallLibrary("Не удалось проверить файл " + target.string(),
                               [&] { return fs::exists(target); });
        };
        for (int n = 1; taken(); ++n) {
            target = ctx.layout.errorFilesDir / (name + '.' + std::to_string(n));
        }
        moveFile(file, target);
    } catch (const Error&) {
    }
}

// Why the directory's row cannot stand; empty when it can. The BIC is 9 digits; the
// correspondent account is empty (a settlement centre, a closed bank) or 20 digits whose control
// key holds for the BIC. A correspondent account's key is reckoned with the settlement centre's
// number ("0" and the BIC's digits 5-6): the key of the account at the centre's own BIC, whose
// last three digits are "000".
std::string rowFault(const Directory& d, std::size_t row) {
    const std::string bic = trimmed(d.value(row, d.field("MFOPL")).asText());
    if (bic.size() != 9 || !rubdocs::allDigits(bic)) {
        return "БИК \"" + bic + "\" должен состоять из 9 цифр";
    }
    const std::string account = trimmed(d.value(row, d.field("KSRPL")).asText());
    if (account.empty()) return {};
    if (account.size() != 20 || !rubdocs::allDigits(account)) {
        return "корсчет \"" + account + "\" должен состоять из 20 цифр";
    }
    if (!rubdocs::AccountKeyMatches(bic.substr(0, 6) + "000", account)) {
        return "корсчет " + account + " не соответствует БИК " + bic +
               " (неверный контрольный ключ)";
    }
    return {};
}

// Throws the fault of the first bad row: `rows` are the rows to check with the number each has
// in the received file.
void checkRows(const Directory& d, const std::vector<std::pair<std::size_t, std::int64_t>>& rows) {
    const auto* keyField = d.field("VKEY");
    for (const auto& [row, number] : rows) {
        if (!d.live(row)) continue;
        const std::string fault = rowFault(d, row);
        if (fault.empty()) continue;
        throw Error("строка " + std::to_string(number) +
                    " (VKEY=" + quoted(d.value(row, keyField).asText()) + "): " + fault);
    }
}

// A row's bank data for comparing: every field but the change number, blanks at the end
// dropped.
std::string rowContent(const Directory& d, std::size_t row) {
    std::string out;
    for (const auto& f : d.structure().fields) {
        if (equalNoCase(f.name, "NOIZM")) continue;
        out += trimRight(d.value(row, &f).asText());
        out += '\x1f';
    }
    return out;
}

// The banks added, changed and removed from `before` to `after`: rows matched by VKEY (letter
// case ignored), a row without a key by its BIC; rows of a key that are equal in both are
// unchanged, the rest pair up as changed and the remainder is added or removed.
BankUpdateCounts compareDirectories(const Directory& before, const Directory& after) {
    struct Side {
        std::multiset<std::string> before, after;
    };
    std::unordered_map<std::string, Side> byKey;
    auto matchKey = [](const Directory& d, std::size_t row) {
        const std::string k = keyOf(d.value(row, d.field("VKEY")));
        return k.empty() ? "\x01" + trimmed(d.value(row, d.field("MFOPL")).asText()) : k;
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before.live(i)) byKey[matchKey(before, i)].before.insert(rowContent(before, i));
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after.live(i)) byKey[matchKey(after, i)].after.insert(rowContent(after, i));
    }
    BankUpdateCounts c;
    for (auto& [key, side] : byKey) {
        std::int64_t same = 0;
        for (auto it = side.before.begin(); it != side.before.end();) {
            auto found = side.after.find(*it);
            if (found != side.after.end()) {
                side.after.erase(found);
                it = side.before.erase(it);
                ++same;
            } else {
                ++it;
            }
        }
        const auto b = static_cast<std::int64_t>(side.before.size());
        const auto a = static_cast<std::int64_t>(side.after.size());
        c.changed += std::min(a, b);
        c.added += a - std::min(a, b);
        c.removed += b - std::min(a, b);
    }
    return c;
}

std::string countsText(const BankUpdateCounts& c) {
    return "добавлено банков - " + std::to_string(c.added) + ", изменено - " +
           std::to_string(c.changed) + ", удалено - " + std::to_string(c.removed);
}

// Asks for the update when the context wants it; logs the question's counts and the answer.
// True: apply it.
bool confirmed(BankUpdateContext& ctx, const std::string& update, const BankUpdateCounts& c,
               UpdateLog& log) {
    if (!ctx.confirmUpdates) return true;
    log.line(update + ": " + countsText(c));
    const bool yes = ctx.view.confirm(bankUpdateQuestion(update, c));
    if (!yes) log.line(update + " отклонено пользователем. НЕ ПРИМЕНЕНО.");
    return yes;
}

const char* const kDeclined = "Обновление справочника банков отклонено пользователем";

// The fields an added row takes from the update row, in table order.
constexpr std::string_view kAddedFields[] = {"VKEY",  "REAL",  "UER",      "BANKPL", "BANKPL1",
                                             "MFOPL", "KSRPL", "MFOKSRPL", "GORPL",  "REGIONPL",
                                             "IS871", "IS890", "IS161",    "IS169",  "IS_EL"};

// Applies the rows of one decoded change file to the directory, logging each; K counts from 1.
// `touched` gets the directory rows added or edited, each with its K. Returns the rows read. An
// exception leaves `d` partly changed: the caller drops it.
std::int64_t applyChanges(xbase::DbfTable& upd, Directory& d, UpdateLog& log,
                          std::vector<std::pair<std::size_t, std::int64_t>>& touched,
                          const std::function<void(std::int64_t)>& progress) {
    const int actionField = upd.fieldIndex("POMETKA");
    const int keyField = upd.fieldIndex("VKEY");
    const int mfoField = upd.fieldIndex("MFOPL");
    const auto& updDefs = upd.fieldDefs();
    const auto* dirMfo = d.field("MFOPL");
    const auto* dirBank = d.field("BANKPL");
    const auto* dirKey = d.field("VKEY");
    auto updValue = [&](int f) { return f < 0 ? data::Value() : upd.value(f); };

    std::int64_t k = 0;
    for (upd.first(); !upd.eof(); upd.next()) {
        ++k;
        const std::string action = trimmed(updValue(actionField).asText());
        const std::string v = updValue(keyField).asText();
        const std::string q = quoted(v);
        const std::string head = std::to_string(k) + ' ' + action;
        if (utf8Length(trim(v)) != 8) {
            log.line(head + " VKEY=" + q + " НЕДОПУСТИМАЯ ДЛИНА КЛЮЧА!!!");
        } else if (action == "A") {
            std::string rec(static_cast<std::size_t>(d.structure().recordLength), ' ');
            for (std::string_view name : kAddedFields) {
                const auto* f = d.field(name);
                const int from = upd.fieldIndex(name);
                if (f && from >= 0) xbase::encodeField(*f, upd.value(from), rec.data());
            }
            touched.emplace_back(d.append(std::move(rec)), k);
            log.line(head + " VKEY=" + q + " MFOPL=" + updValue(mfoField).asText());
        } else if (action == "E") {
            const auto row = d.find(upperUtf8(trim(v)));
            if (row) {
                log.line(head + " VKEY=" + q + " MFOPL=" + d.value(*row, dirMfo).asText());
                std::string rec = d.record(*row);
                for (std::size_t i = 0; i < updDefs.size(); ++i) {
                    const std::string& name = updDefs[i].name;
                    // The key never changes, and the action mark is not data of the directory.
                    if (equalNoCase(name, "VKEY") || equalNoCase(name, "POMETKA")) continue;
                    const auto* f = d.field(name);
                    const data::Value val = upd.value(static_cast<int>(i));
                    if (f && !val.isNull()) xbase::encodeField(*f, val, rec.data());
                }
                d.record(*row) = std::move(rec);
                touched.emplace_back(*row, k);
            } else {
                std::string line = head + " VKEY=" + q;
                const data::Value mfo = updValue(mfoField);
                if (!mfo.isNull()) line += " MFOPL=" + mfo.asText();
                log.line(line + " ЗАПИСЬ НЕ НАЙДЕНА!!!");
            }
        } else if (action == "D") {
            const auto row = d.find(upperUtf8(trim(v)));
            if (row) {
                std::string line = head + " VKEY=" + q +
                                   " MFOPL=" + d.value(*row, dirMfo).asText() +
                                   " BANKPL=" + trimmed(d.value(*row, dirBank).asText());
                const std::string old = d.value(*row, dirKey).asText();
                if (old != v) line += " OLDVKEY=" + old + "!!!";
                log.line(line);
                d.remove(*row);
            } else {
                log.line(head + " VKEY=" + q + " ЗАПИСЬ НЕ НАЙДЕНА!!!");
            }
        }
        progress(k);
    }
    return k;
}

void refuseFile(BankUpdateContext& ctx, const fs::path& file, UpdateLog& log) {
    const std::string name = file.filename().string();
    const int item =
        ctx.view.addItem("Недопустимое имя файла обновления справочника банков: " + name,
                         ItemGlyph::Bad, ItemColor::Red);
    ctx.view.setItem(item, std::nullopt, "Файл " + name + " не обработан", std::nullopt,
                     std::nullopt);
    log.line("Файл " + name + " не является обновлением справочника банков! ОТКЛОНЕН.");
    keepAside(ctx, file, "Недопустимое имя файла обновления справочника банков");
}

}  // namespace

std::string bankUpdateQuestion(const std::string& update, const BankUpdateCounts& c) {
    return update +
           " получено без подписи банка.\n\n"
           "Банков добавится: " +
           std::to_string(c.added) + "\nБанков изменится: " + std::to_string(c.changed) +
           "\nБанков удалится: " + std::to_string(c.removed) +
           "\n\nПрименить обновление к справочнику банков?";
}

std::optional<std::int64_t> changeFileNumber(std::string_view name) {
    if (name.size() != 12 || !equalNoCase(name.substr(8), ".k91")) return std::nullopt;
    const std::string_view digits = name.substr(4, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

void UpdateBankDirectoryChanges(BankUpdateContext& ctx) {
    const auto files = filesWithExtension(ctx.layout.priemDir, ".k91");
    if (files.empty()) return;

    UpdateLog log(ctx);
    std::optional<HeldDirectory> held;
    std::optional<Directory> dir;
    std::vector<fs::path> applied;  // deleted once the directory holding them is written
    bool changed = false;
    try {
        held.emplace(ctx);
        dir.emplace(held->table());
        std::int64_t l = dir->lastChange();
        log.blank();
        log.line("Число записей до обновления в локальном справочнике  - " +
                 std::to_string(dir->count()));
        log.line("№ последнего обновления в локальном справочнике  - " + std::to_string(l));

        bool warned = false;
        for (std::size_t fileIndex = 0; fileIndex < files.size(); ++fileIndex) {
            const fs::path& file = files[fileIndex];
            const std::string name = file.filename().string();
            const auto n = changeFileNumber(name);
            if (!n) {
                refuseFile(ctx, file, log);
                continue;
            }
            const std::string nnnn = name.substr(4, 4);
            ctx.view.setStatus("Обработка файла: " + name);
            ctx.view.setGauge(0);
            const int item = ctx.view.addItem("Обновление справочника банков № " + nnnn,
                                              ItemGlyph::InWork, ItemColor::Green);
            const std::string number = std::to_string(*n);
            if (*n <= l) {
                removeQuietly(file);
                ctx.view.setItem(
                    item, "Изменение №" + number + " уже учтено",
                    "Изменение №" + number + " уже имеется в локальном справочнике банков!",
                    ItemGlyph::Good, std::nullopt);
                log.line("Обновление справочника банков № " + nnnn +
                         "уже учтено в локальном справочнике! ПРОПУЩЕНО.");
                continue;
            }
            if (*n > l + 1) {
                removeQuietly(file);
                const std::string hint = "Изменение №" + number + " не подгружено";
                const std::string head = "Обновление справочника банков № " + number;
                if (l != 0) {
                    const std::string need = std::to_string(l + 1);
                    ctx.view.setItem(
                        item, "Пропущено изменение с №" + need + " в локальном справочнике банков!",
                        hint, ItemGlyph::Bad, std::nullopt);
                    log.line(head + " не подгружено: необходимо изменение №" + need +
                             "! ПРОПУЩЕНО.");
                } else {
                    ctx.view.setItem(item, "Версия локального справочника устарела", hint,
                                     ItemGlyph::Bad, std::nullopt);
                    log.line(head +
                             " не подгружено: версия локального справочника устарела! "
                             "ПРОПУЩЕНО.");
                }
                if (!warned) {
                    warned = true;
                    ctx.view.warning(
                        "Версия локального справочника устарела. Запросите полное "
                        "обновление справочника БИК из банка!");
                }
                continue;
            }
            // The next change: applied on a copy, kept only when every row went in, every row
            // it wrote passes the checks and the user (where asked) agreed.
            const std::string update = "Обновление справочника банков № " + nnnn;
            Directory before = *dir;
            std::string refusal;
            try {
                TempDir tmp;
                const fs::path decoded = tmp / "tmp.dbf";
                ctx.decode(file, decoded);
                xbase::DbfTable upd(decoded.string());
                upd.setReadOnly(true);
                upd.open();
                const std::int64_t rows = upd.recordCount();
                log.line(update + " записей - " + std::to_string(rows));
                std::vector<std::pair<std::size_t, std::int64_t>> touched;
                applyChanges(upd, *dir, log, touched, [&](std::int64_t k) {
                    ctx.view.setGauge(rows > 0 ? static_cast<int>(k * 100 / rows) : 100);
                });
                upd.close();
                checkRows(*dir, touched);
                if (!confirmed(ctx, update + " (файл " + name + ")",
                               compareDirectories(before, *dir), log)) {
                    refusal = kDeclined;
                }
            } catch (const Error& e) {
                refusal = e.what();
                log.line(update + " не подгружено. ОШИБКА - " + refusal);
            }
            if (!refusal.empty()) {
                dir = std::move(before);
                ctx.view.setItem(item, std::nullopt, refusal, ItemGlyph::Bad, ItemColor::Red);
                keepAside(ctx, file, refusal);
                // The later changes need this one: they wait for a later reception.
                for (std::size_t rest = fileIndex + 1; rest < files.size(); ++rest) {
                    log.line("Файл " + files[rest].filename().string() +
                             " оставлен в Priem до следующего приема: ему нужно изменение №" +
                             number + ", которое не применено.");
                }
                break;
            }
            l = *n;
            applied.push_back(file);
            changed = true;
            ctx.view.setItem(item, std::nullopt, std::nullopt, ItemGlyph::Good, std::nullopt);
        }
        if (changed) replaceKeepingBackup(ctx, held->path(), *dir, log);
        for (const auto& f : applied) removeQuietly(f);
    } catch (const Error& e) {
        log.line("Справочник НЕ обновлен. ОШИБКА - " + std::string(e.what()));
        ctx.view.warning(e.what());
        dir.reset();
    }
    if (dir) {
        log.line("Число записей после обновления в локальном справочнике  - " +
                 std::to_string(dir->count()));
    }
    held.reset();
    log.write();
}

namespace {

// The archive's Bank.dbf (any letter case, no folder portion) unpacked into `target`, stopped as
// soon as it outgrows the context's bounds.
void unpackBankTable(const fs::path& zipPath, const fs::path& target,
                     const BankUpdateContext& ctx) {
    std::optional<ZipArchive> zip;
    try {
        zip.emplace(zipPath, ZipArchive::Mode::Read);
    } catch (const Error& e) {
        throw Error(std::string("Ошибка распаковки архива: ") + e.what());
    }
    std::optional<ZipEntry> entry;
    for (const auto& e : zip->entries()) {
        if (equalNoCase(e.name, "Bank.dbf")) {
            entry = e;
            break;
        }
    }
    if (!entry) throw Error("Нарушена целостность!");
    try {
        zip->extract(
            entry->index, target,
            ZipExtractLimit{.maxBytes = ctx.maxUnpackedSize, .maxRatio = ctx.maxUnpackRatio});
    } catch (const Error& e) {
        throw Error(std::string("Ошибка распаковки архива: ") + e.what());
    }
}

// Every row of `source` in the directory's layout (fields by name), in the file's order.
std::vector<std::string> recordsOf(xbase::DbfTable& source, const xbase::DbfStructure& structure) {
    const xbase::FieldMap map(source.structure(), structure);
    std::vector<std::string> out;
    for (source.first(); !source.eof(); source.next()) out.push_back(map.map(source.recordData()));
    return out;
}

}  // namespace

void UpdateBankDirectoryFull(BankUpdateContext& ctx) {
    const auto files = filesWithExtension(ctx.layout.priemDir, ".k99");
    if (files.empty()) return;
    const fs::path& file = files.front();
    const std::string name = file.filename().string();

    ctx.view.setStatus("Обработка файла: " + name);
    ctx.view.setGauge(0);
    const int item = ctx.view.addItem("Полное обновление справочника банков", ItemGlyph::InWork,
                                      ItemColor::Normal);
    UpdateLog log(ctx);
    std::int64_t countAfter = -1;
    std::string refusal;
    try {
        HeldDirectory held(ctx);
        const Directory before(held.table());
        countAfter = before.count();
        log.blank();
        log.line(
            "ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей до обновления в локальном "
            "справочнике  - " +
            std::to_string(before.count()));
        std::optional<Directory> after;
        {
            TempDir tmp;
            const fs::path zipPath = tmp / "Bank.zip";
            const fs::path unpacked = tmp / "Bank.dbf";
            ctx.decode(file, zipPath);
            unpackBankTable(zipPath, unpacked, ctx);
            xbase::DbfTable source(unpacked.string());
            source.setReadOnly(true);
            source.open();
            after.emplace(before.structure(), recordsOf(source, before.structure()));
            source.close();
        }
        if (after->count() == 0) throw Error("Полученный справочник банков не содержит записей");
        std::vector<std::pair<std::size_t, std::int64_t>> rows;
        for (std::size_t i = 0; i < after->size(); ++i) {
            rows.emplace_back(i, static_cast<std::int64_t>(i) + 1);
        }
        checkRows(*after, rows);
        if (!confirmed(ctx, "Полное обновление справочника банков (файл " + name + ")",
                       compareDirectories(before, *after), log)) {
            refusal = kDeclined;
        } else {
            replaceKeepingBackup(ctx, held.path(), *after, log);
            countAfter = after->count();
            removeQuietly(file);
            ctx.view.setGauge(100);
            ctx.view.setItem(item, std::nullopt, "Справочник банков обновлен", ItemGlyph::Good,
                             ItemColor::Green);
            log.line("Обновление завершено успешно.");
        }
    } catch (const Error& e) {
        refusal = e.what();
        log.line("Справочник НЕ обновлен. ОШИБКА - " + refusal);
    }
    if (!refusal.empty()) {
        ctx.view.setGauge(100);
        ctx.view.setItem(item, "Справочник не обновлен!", refusal, ItemGlyph::Bad, ItemColor::Red);
        keepAside(ctx, file, refusal);
    }
    log.line(
        "ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ обновления в локальном "
        "справочнике  - " +
        std::to_string(std::max<std::int64_t>(countAfter, 0)));
    log.write();
}

}  // namespace lv::exchange
