/*
 * Updates the local bank directory table from files in the receive folder, either by applying
 * numbered change files (.k91) or by replacing the table from a full update (.k99). Both paths
 * hold the table exclusively through HeldDirectory, which closes the caller's dataset and reopens
 * it afterwards. Each file is decoded with ctx.decode into a temporary folder, and every step goes
 * into the log, which UpdateLog writes once at the end. Change files are applied in name order to
 * an in-memory Directory and the table is rewritten once with its tags rebuilt; a full update
 * first copies the table to Bank.old and restores it if replacement fails after the table has
 * changed.
 */
#include "exchange/bank_directory_update.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/data_module.h"
#include "core/table_schemas.h"
#include "exchange/external_coder.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/table_writer.h"
#include "platform/zip/zip_archive.h"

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
        // An existence check that fails leaves the text empty, so a new log is started.
        if (fs::exists(path_, ec)) text_ = readFile(path_);
    }
    void blank() { text_ += "\r\n"; }
    void line(const std::string& utf8) {
        // Each line is stamped with ctx.now, converted from UTF-8 to CP1251 and ended with CRLF.
        text_ += fromUtf8(now_().format() + ' ' + utf8, CodePage::Cp1251);
        text_ += "\r\n";
    }
    // Nothing reaches the disk before write, which replaces the whole file; lines from a session
    // that throws before write are lost.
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
    // Iteration stops at the first directory error and returns the files found so far; extension()
    // includes the dot, so `ext` is passed as ".k91".
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (equalNoCase(it->path().extension().string(), ext)) out.push_back(it->path());
    }
    // Sorting by filename makes files with a common prefix come in change-number order, because
    // the four digits have a fixed width.
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return out;
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

std::string keyOf(const data::Value& v) {
    // Keys are trimmed and upper-cased, so " ab12cd34" and "AB12CD34" index to the same entry.
    return upperUtf8(trim(v.asText()));
}

const core::TableSchema& bankSchema() {
    // The schema pointer is looked up once; if it is null, every call throws.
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
        // Without a VKEY field keyField_ stays -1 and every row gets the empty key.
        keyField_ = structure_.fieldIndex("VKEY");
        // A key maps to a set of row indices, so duplicate keys are kept and find returns the
        // lowest index.
        for (std::size_t i = 0; i < rows_.size(); ++i) byKey_[key(i)].insert(i);
    }

    const xbase::DbfStructure& structure() const { return structure_; }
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
        // The set is ordered, so begin() is the earliest row in table order; keys whose rows were
        // all removed leave an empty set and give nullopt.
        auto it = byKey_.find(upperKey);
        if (it == byKey_.end() || it->second.empty()) return std::nullopt;
        return *it->second.begin();
    }
    // An appended row is indexed at once, so a later E or D row in the same file can find it.
    std::size_t append(std::string record) {
        rows_.push_back(std::move(record));
        live_.push_back(true);
        byKey_[key(rows_.size() - 1)].insert(rows_.size() - 1);
        return rows_.size() - 1;
    }
    std::string& record(std::size_t row) { return rows_[row]; }
    // After the key of a row changed or before it goes.
    void unindex(std::size_t row) { byKey_[key(row)].erase(row); }
    // record() gives raw bytes, so a change to a row's key bytes must be bracketed by unindex and
    // reindex for find to stay right.
    void reindex(std::size_t row) { byKey_[key(row)].insert(row); }
    // A removed row keeps its slot, so other row indices stay valid; only liveRecords and counts
    // leave it out.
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
    // Opens a second table on the caller's file with exclusive access, after the caller's dataset
    // is closed and the view is marked busy.
    explicit HeldDirectory(BankUpdateContext& ctx)
        : ctx_(ctx), wasOpen_(ctx.bank.isOpen()), table_(ctx.bank.path()) {
        ctx_.view.busy(true);
        ctx_.bank.close();
        // A failed open would skip the destructor, so reopen runs here before rethrowing and the
        // caller's state is restored.
        try {
            table_.setExclusive(true);
            table_.open();
        } catch (...) {
            reopen();
            throw;
        }
    }
    ~HeldDirectory() {
        // Errors from close are swallowed so that reopen always runs.
        try {
            table_.close();
        } catch (...) {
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
            // The dataset is reopened only if it was open before and is not open now; busy is
            // cleared even if reopening fails.
            if (wasOpen_ && !ctx_.bank.isOpen()) ctx_.bank.open();
        } catch (...) {
        }
        ctx_.view.busy(false);
    }
    BankUpdateContext& ctx_;
    bool wasOpen_;
    xbase::DbfTable table_;
};

void writeDirectory(const std::string& path, const Directory& d) {
    const auto records = d.liveRecords();
    // Only live records are written, with the tags from the BANK.DBF schema rebuilt.
    xbase::writeTable(path, d.structure(), records, xbase::IndexAfterWrite::Rebuilt,
                      bankSchema().tags);
}

// The fields an added row takes from the update row, in table order.
constexpr std::string_view kAddedFields[] = {"VKEY",  "REAL",  "UER",      "BANKPL", "BANKPL1",
                                             "MFOPL", "KSRPL", "MFOKSRPL", "GORPL",  "REGIONPL",
                                             "IS871", "IS890", "IS161",    "IS169",  "IS_EL"};

std::string quoted(const std::string& v) {
    // Quotes in the log make leading and trailing spaces of a key visible.
    return '"' + v + '"';
}

// Applies the rows of one decoded change file to the directory, logging each; K counts from 1.
// Returns the rows read. An exception leaves `d` partly changed: the caller drops it.
std::int64_t applyChanges(xbase::DbfTable& upd, Directory& d, UpdateLog& log,
                          const std::function<void(std::int64_t)>& progress) {
    // Fields missing from the update give index -1, which updValue turns into a null value.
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
        // The trimmed key must be exactly 8 UTF-8 characters, so "1234567" is logged and skipped;
        // a skipped row still counts in k and in progress.
        if (utf8Length(trim(v)) != 8) {
            log.line(head + " VKEY=" + q + " НЕДОПУСТИМАЯ ДЛИНА КЛЮЧА!!!");
        } else if (action == "A") {
            // An added record starts as spaces of full record length, so fields absent from either
            // table stay blank; an existing key is not checked, so a duplicate is added behind it.
            std::string rec(static_cast<std::size_t>(d.structure().recordLength), ' ');
            for (std::string_view name : kAddedFields) {
                const auto* f = d.field(name);
                const int from = upd.fieldIndex(name);
                if (f && from >= 0) xbase::encodeField(*f, upd.value(from), rec.data());
            }
            d.append(std::move(rec));
            log.line(head + " VKEY=" + q + " MFOPL=" + updValue(mfoField).asText());
        } else if (action == "E") {
            // Edits copy every update field except VKEY and POMETKA that the directory also has; a
            // null value keeps the old content.
            const auto row = d.find(upperUtf8(trim(v)));
            if (row) {
                log.line(head + " VKEY=" + q + " MFOPL=" + d.value(*row, dirMfo).asText());
                // The record is edited as a copy and assigned back; the key bytes are not touched,
                // so no reindex is needed.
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
                // find matches the trimmed, upper-cased key, so the stored text may differ from
                // the update's: stored "abcdefgh" against "ABCDEFGH" logs OLDVKEY=abcdefgh!!!.
                const std::string old = d.value(*row, dirKey).asText();
                if (old != v) line += " OLDVKEY=" + old + "!!!";
                log.line(line);
                d.remove(*row);
            } else {
                log.line(head + " VKEY=" + q + " ЗАПИСЬ НЕ НАЙДЕНА!!!");
            }
        }
        // Rows with another action mark change nothing but are still counted and reported.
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
    // With no error folder the file stays in place and is refused again on the next run.
    if (!ctx.layout.errorFilesDir.empty()) {
        try {
            fs::create_directories(ctx.layout.errorFilesDir);
            moveFile(file, ctx.layout.errorFilesDir / name);
        } catch (const std::exception&) {
            // Left in place: refused again next time, never applied.
        }
    }
}

}  // namespace

std::optional<std::int64_t> changeFileNumber(std::string_view name) {
    // Takes names of exactly 12 characters ending in .k91 in any case with digits at positions 4
    // to 7: "BNKI0042.K91" gives 42 and "BNKI00A2.k91" gives nullopt. The first four characters
    // are not checked.
    if (name.size() != 12 || !equalNoCase(name.substr(8), ".k91")) return std::nullopt;
    const std::string_view digits = name.substr(4, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    // Four digits always fit, so from_chars cannot fail here.
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

BankUpdateContext bankUpdateContext(const core::DirectoryLayout& layout, core::TDM& dm,
                                    BankUpdateView& view) {
    BankUpdateContext ctx{.layout = layout, .bank = dm.DBank, .decode = {}, .view = view};
    // The decoder captures layout and dm by reference, so the returned context must not outlive
    // them.
    ctx.decode = [&layout, &dm](const fs::path& source, const fs::path& target) {
        ExternalCoder(readCoderSettings(layout, dm.DSprMain), source, target, true);
    };
    return ctx;
}

void UpdateBankDirectoryChanges(BankUpdateContext& ctx) {
    const auto files = filesWithExtension(ctx.layout.priemDir, ".k91");
    // Without change files the function returns before taking the table or touching the log.
    if (files.empty()) return;

    UpdateLog log(ctx);
    std::optional<HeldDirectory> held;
    std::optional<Directory> dir;
    std::vector<fs::path> applied;  // deleted once the directory holding them is written
    bool changed = false;
    try {
        held.emplace(ctx);
        dir.emplace(held->table());
        // l is the last change already in the table; each file is compared with it. For example,
        // with l = 41, file 0041 is deleted as applied, 0042 is applied and l becomes 42, and 0044
        // is then deleted as a gap.
        std::int64_t l = dir->lastChange();
        log.blank();
        log.line("Число записей до обновления в локальном справочнике  - " +
                 std::to_string(dir->count()));
        log.line("№ последнего обновления в локальном справочнике  - " + std::to_string(l));

        bool warned = false;
        for (const auto& file : files) {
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
                // The warning about a gap is shown once per run, however many files are skipped.
                if (!warned) {
                    warned = true;
                    ctx.view.warning(
                        "Версия локального справочника устарела. Запросите полное "
                        "обновление справочника БИК из банка!");
                }
                continue;
            }
            // The next change: applied on a copy, kept only when every row went in.
            Directory before = *dir;
            try {
                TempDir tmp;
                const fs::path decoded = tmp / "tmp.dbf";
                ctx.decode(file, decoded);
                xbase::DbfTable upd(decoded.string());
                upd.setReadOnly(true);
                upd.open();
                const std::int64_t rows = upd.recordCount();
                log.line("Обновление справочника банков № " + nnnn + " записей - " +
                         std::to_string(rows));
                applyChanges(upd, *dir, log, [&](std::int64_t k) {
                    // The gauge shows rows done as a percentage: 3 of 12 rows gives 25, and an
                    // empty file gives 100.
                    ctx.view.setGauge(rows > 0 ? static_cast<int>(k * 100 / rows) : 100);
                });
                upd.close();
            } catch (const std::exception& e) {
                // The later files are left untouched in the folder for a later run.
                dir = std::move(before);
                ctx.view.setItem(item, std::nullopt, e.what(), ItemGlyph::Bad, ItemColor::Red);
                log.line("Обновление справочника банков № " + nnnn + " не подгружено. ОШИБКА - " +
                         e.what());
                break;  // the later changes need this one
            }
            // l now requires the next file to be exactly n + 1.
            l = *n;
            applied.push_back(file);
            changed = true;
            ctx.view.setItem(item, std::nullopt, std::nullopt, ItemGlyph::Good, std::nullopt);
        }
        // The table is written once for all files; the applied files are deleted only after that
        // write, so a failed write leaves them to be applied again.
        if (changed) writeDirectory(held->path(), *dir);
        for (const auto& f : applied) removeQuietly(f);
    } catch (const std::exception& e) {
        log.line("Справочник НЕ обновлен. ОШИБКА - " + std::string(e.what()));
        ctx.view.warning(e.what());
        // Dropping the directory skips the "after update" count line.
        dir.reset();
    }
    if (dir) {
        log.line("Число записей после обновления в локальном справочнике  - " +
                 std::to_string(dir->count()));
    }
    // The caller's dataset is reopened before the log is written.
    held.reset();
    log.write();
}

namespace {

// The archive's Bank.dbf (any letter case, no folder part) unpacked into `target`.
void unpackBankTable(const fs::path& zipPath, const fs::path& target, std::uint64_t limit) {
    std::optional<ZipArchive> zip;
    try {
        zip.emplace(zipPath, ZipArchive::Mode::Read);
    } catch (const std::exception& e) {
        throw Error(std::string("Ошибка распаковки архива: ") + e.what());
    }
    std::optional<ZipEntry> entry;
    for (const auto& e : zip->entries()) {
        // The entry name must be exactly Bank.dbf in any case, so an entry inside a folder inside
        // the archive does not match.
        if (equalNoCase(e.name, "Bank.dbf")) {
            entry = e;
            break;
        }
    }
    if (!entry) throw Error("Нарушена целостность!");
    // The size is checked before extraction against the entry's stated size and again on the
    // extracted file; limit >> 20 shows megabytes, so 52428800 appears as 50.
    if (entry->size > limit) {
        throw Error("Ошибка распаковки архива: Bank.dbf больше " + std::to_string(limit >> 20) +
                    " МБ");
    }
    try {
        zip->extract(entry->index, target);
    } catch (const std::exception& e) {
        throw Error(std::string("Ошибка распаковки архива: ") + e.what());
    }
    std::error_code ec;
    if (fs::file_size(target, ec) > limit) {
        throw Error("Ошибка распаковки архива: Bank.dbf больше " + std::to_string(limit >> 20) +
                    " МБ");
    }
}

// Writes every row of `source` into a new directory at `path` (fields by name), tags rebuilt.
std::uint32_t replaceDirectory(const std::string& path, const xbase::DbfStructure& structure,
                               xbase::DbfTable& source, bool allowEmpty) {
    xbase::TableWriter w(path, structure, xbase::IndexAfterWrite::Rebuilt, bankSchema().tags);
    // commit is reached only when the row count passes the check, so an empty result with
    // allowEmpty false throws first.
    const std::uint32_t n = w.addAll(source);
    if (n == 0 && !allowEmpty) throw Error("Полученный справочник банков не содержит записей");
    w.commit();
    return n;
}

}  // namespace

void UpdateBankDirectoryFull(BankUpdateContext& ctx) {
    const auto files = filesWithExtension(ctx.layout.priemDir, ".k99");
    if (files.empty()) return;
    // Only the first .k99 file by name is processed; any others stay for later runs.
    const fs::path& file = files.front();

    ctx.view.setStatus("Обработка файла: " + file.filename().string());
    ctx.view.setGauge(0);
    const int item = ctx.view.addItem("Полное обновление справочника банков", ItemGlyph::InWork,
                                      ItemColor::Normal);
    UpdateLog log(ctx);
    const fs::path oldCopy = ctx.layout.basesDir / "Bank.old";
    // -1 marks that the table was never taken, and the last log line prints it as 0.
    std::int64_t countAfter = -1;
    try {
        HeldDirectory held(ctx);
        const std::string bankPath = held.path();
        const xbase::DbfStructure structure = held.table().structure();
        std::int64_t before = 0;
        // Records are counted by walking the table, the same way the old count is reported to the
        // log.
        for (held.table().first(); !held.table().eof(); held.table().next()) ++before;
        countAfter = before;
        log.blank();
        log.line(
            "ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей до обновления в локальном "
            "справочнике  - " +
            std::to_string(before));
        // The copy is made before decoding; if copying throws, the outer catch logs the error and
        // nothing is restored.
        copyFile(bankPath, oldCopy);
        try {
            TempDir tmp;
            const fs::path zipPath = tmp / "Bank.zip";
            const fs::path unpacked = tmp / "Bank.dbf";
            ctx.decode(file, zipPath);
            unpackBankTable(zipPath, unpacked, ctx.maxUnpackedSize);
            xbase::DbfTable source(unpacked.string());
            source.setReadOnly(true);
            source.open();
            countAfter = replaceDirectory(bankPath, structure, source, false);
            source.close();
            // The update file and Bank.old are removed only after the new table has been
            // committed.
            removeQuietly(file);
            ctx.view.setGauge(100);
            ctx.view.setItem(item, std::nullopt, "Справочник банков обновлен", ItemGlyph::Good,
                             ItemColor::Green);
            log.line("Обновление завершено успешно.");
            removeQuietly(oldCopy);
        } catch (...) {
            // The table is replaced only by a complete new one; should that have happened, the
            // copy of the old one goes back.
            if (fs::exists(oldCopy) && readFile(oldCopy) != readFile(bankPath)) {
                // The old table is restored only if Bank.old exists and differs from the current
                // file, meaning the replacement already took place; empty is allowed there, and
                // the error is rethrown afterwards.
                xbase::DbfTable old(oldCopy.string());
                old.setReadOnly(true);
                old.open();
                countAfter = replaceDirectory(bankPath, structure, old, true);
            }
            throw;
        }
    } catch (const std::exception& e) {
        log.line(std::string("Справочник НЕ обновлен. ОШИБКА - ") + e.what());
        ctx.view.setGauge(100);
        ctx.view.setItem(item, "Справочник не обновлен!", e.what(), ItemGlyph::Bad, ItemColor::Red);
    }
    // The final count is logged on success and on failure alike.
    log.line(
        "ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ обновления в локальном "
        "справочнике  - " +
        std::to_string(std::max<std::int64_t>(countAfter, 0)));
    log.write();
}

}  // namespace lv::exchange
