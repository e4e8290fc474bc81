#include "exchange/reception/reception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "core/documents/report_functions.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/bank_directory_update.h"
#include "exchange/reception/reception_rules.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/report/model/report_template.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

const char* const kHandlingFailed = "Произошла ошибка при обработке";
const char* const kUnsignedRefused =
    "Файл не является подписанным транспортным файлом банка и не принят";

// The bound of a statement, letter or receipt from the bank's archive. The largest real ones
// (a year of a busy account in RTF) stay well under 32 MB, and the viewer reads a document whole
// into memory. RTF compresses well, but not beyond 200 to 1 for a real document; the ratio is
// only checked past the first megabyte.
const ZipExtractLimit kTextDocumentZipLimit{
    .maxBytes = std::uint64_t{32} << 20, .maxRatio = 200, .ratioFloor = std::uint64_t{1} << 20};

// Writes a new file that must not exist yet (O_EXCL): lv::Error when it does or the write fails;
// a file that was begun is removed again.
void createFileExclusive(const fs::path& path, std::string_view bytes) {
    const int fd = fileOps().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        throw Error(e == EEXIST
                        ? "Файл " + path.filename().string() + " уже существует"
                        : "Не могу создать файл " + path.string() + ": " + std::strerror(e));
    }
    int failure;
    {
        FileDescriptor closer(fd);
        failure = writeAll(fd, bytes);
        if (failure == 0 && fileOps().fsync(fd) != 0) failure = errno;
    }
    if (failure != 0) {
        std::error_code ec;
        fs::remove(path, ec);
        throw Error("Не могу записать файл " + path.string() + ": " + std::strerror(failure));
    }
}

// The bank directory updates report into the received list.
class SummaryUpdateView : public BankUpdateView {
  public:
    explicit SummaryUpdateView(SessionSummary& s) : s_(s) {}
    void setStatus(const std::string& text) override { s_.setStatus(text); }
    void setGauge(int percent) override { s_.setGauge(percent); }
    int addItem(const std::string& caption, ItemGlyph glyph, ItemColor color) override {
        return s_.addItem(SummaryPanel::Received, -1, colour(color), caption, this->glyph(glyph));
    }
    void setItem(int item, const std::optional<std::string>& caption,
                 const std::optional<std::string>& hint, std::optional<ItemGlyph> glyph,
                 std::optional<ItemColor> color) override {
        s_.setItemState(SummaryPanel::Received, item, {}, SummaryAction::None,
                        colour(color.value_or(ItemColor::Normal)), hint.value_or(""),
                        caption.value_or(""), this->glyph(glyph.value_or(ItemGlyph::InWork)));
    }

  private:
    static SummaryColour colour(ItemColor c) {
        switch (c) {
            case ItemColor::Green:
                return SummaryColour::Green;
            case ItemColor::Red:
                return SummaryColour::Red;
            case ItemColor::Normal:
                break;
        }
        return SummaryColour::Black;
    }
    static SummaryGlyph glyph(ItemGlyph g) {
        switch (g) {
            case ItemGlyph::Good:
                return SummaryGlyph::Good;
            case ItemGlyph::Bad:
                return SummaryGlyph::Bad;
            case ItemGlyph::InWork:
                break;
        }
        return SummaryGlyph::InWork;
    }
    SessionSummary& s_;
};

std::vector<fs::path> filesOf(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec)) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string mailboxCode(xbase::DbfTable& sprMain) {
    data::OpenForScope open(sprMain);
    sprMain.first();
    return sprMain.isEmpty() ? std::string() : trimmed(sprMain.text("KODB"));
}

// The kinds whose files the handlers before the scan own.
bool ownedByEarlierHandlers(std::string_view name) {
    const std::string ext = upperAscii(name.substr(name.size() - 2));
    return ext == "90" || ext == "91" || ext == "99";
}

Date fileDate(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    std::tm tm{};
    const time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    const std::optional<Date> d = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return d ? *d : Date();
}

class Reception {
  public:
    explicit Reception(ReceptionContext& ctx) : ctx_(ctx), s_(ctx.summary) {}

    void run() {
        const fs::path priem = ctx_.layout.priemDir;
        std::error_code ec;
        if (priem.empty() || !fs::is_directory(priem, ec)) return;
        s_.beginReceivedList(static_cast<int>(filesOf(priem).size()));

        status("Поиск файла смены реквизитов");
        registrationFiles();
        updateBankDirectory();

        const std::string kodb = mailboxCode(ctx_.bankDocuments.sprMain);
        for (const fs::path& file : filesOf(priem)) {
            const std::string name = file.filename().string();
            if (!isOwnReceivedFile(name, kodb) || ownedByEarlierHandlers(name)) continue;
            handleFile(file);
        }
        for (const char* tmp : {"tmp.tmp", "tmp1.tmp"}) {
            if (auto f = findExisting(priem, tmp)) fs::remove(*f, ec);
        }
    }

  private:
    void status(const std::string& text) {
        s_.setStatus(text);
        s_.setGauge(0);
    }

    // A requisites change that fails must not stop the reception: the files beside it are
    // applied all the same. The step keeps its file aside itself; what it raises is shown here.
    void registrationFiles() {
        if (!ctx_.processRegistrationFiles) return;
        std::string err;
        try {
            ctx_.processRegistrationFiles();
            return;
        } catch (const ReceivedFileKeptAside& e) {
            err = e.what();
        } catch (const Error& e) {
            err = e.what();
            log("Файл смены реквизитов не обработан: " + err);
        }
        const int row = s_.addItem(SummaryPanel::Received, -1, SummaryColour::Red,
                                   "Обновление реквизитов", SummaryGlyph::Bad);
        s_.setItemState(SummaryPanel::Received, row, {}, SummaryAction::None, SummaryColour::Red,
                        kHandlingFailed, err, SummaryGlyph::Bad);
    }

    void updateBankDirectory() {
        // The question before an update goes to the window's message box, when there is one.
        class View : public SummaryUpdateView {
          public:
            View(SessionSummary& s, const std::function<bool(const std::string&)>& ask)
                : SummaryUpdateView(s), ask_(ask) {}
            bool confirm(const std::string& question) override { return ask_ && ask_(question); }

          private:
            const std::function<bool(const std::string&)>& ask_;
        } view(s_, ctx_.confirmBankUpdate);
        BankUpdateContext bctx{ctx_.layout, ctx_.bank,
                               [this](const fs::path& src, const fs::path& dst) {
                                   if (!ctx_.decode) throw Error("Декодер не настроен");
                                   ctx_.decode(src, dst);
                               },
                               view, ctx_.now};
        // With key tables the external coder vouched for the files; with GOST keys nothing did.
        bctx.confirmUpdates = ctx_.cryptoMode != core::CryptoMode::KeyTables;
        bctx.keepAside = [this](const fs::path& file, const std::string& reason) {
            keepAside(file, reason);
        };
        status("Поиск обновлений справочника банка");
        try {
            UpdateBankDirectoryChanges(bctx);
        } catch (const Error& e) {
            log("Обновление справочника банка не выполнено: " + std::string(e.what()));
        }
        status("Поиск полного обновления справочника банка");
        try {
            UpdateBankDirectoryFull(bctx);
        } catch (const Error& e) {
            log("Полное обновление справочника банка не выполнено: " + std::string(e.what()));
        }
    }

    void handleFile(const fs::path& file) {
        const std::string name = file.filename().string();
        const ReceivedKind kind = receivedKind(name);
        bool ok = false;
        std::string err;
        try {
            if (kind == ReceivedKind::Unknown) {
                ctx_.exchangeErrors = true;
                s_.addItem(SummaryPanel::Received, -1, SummaryColour::Red, kindCaption(kind, name),
                           SummaryGlyph::Bad);
                err = "Неизвестный формат файла";
            } else if (isTextDocumentKind(kind)) {
                ok = textDocument(file, kind, err);
            } else {
                ok = handler(file, kind, err);
            }
        } catch (const Error& e) {
            ok = false;
            err = e.what();
        }
        s_.setGauge(100);
        if (ok) {
            std::error_code ec;
            fs::remove(file, ec);
        } else {
            keepAside(file, err);
        }
    }

    // The file to give a handler of kinds 01, 03, 04, 0P: the received transport file, or in
    // mode 1 a file that is not XML decoded into 'work'. Empty with err set when refused.
    std::optional<fs::path> handlerInput(const fs::path& file, const fs::path& work,
                                         std::string& err) {
        if (IsXMLFile(file)) return file;
        if (ctx_.cryptoMode != core::CryptoMode::KeyTables) {
            err = kUnsignedRefused;
            return std::nullopt;
        }
        if (!ctx_.decode) throw Error("Декодер не настроен");
        ctx_.decode(file, work);
        return work;
    }

    bool handler(const fs::path& file, ReceivedKind kind, std::string& err) {
        const std::string name = file.filename().string();
        const int row = s_.addItem(SummaryPanel::Received, -1, SummaryColour::Green,
                                   kindCaption(kind, name), SummaryGlyph::InWork);
        status(kindStatus(kind));
        bool ok = false;
        try {
            TempDir work;
            ok = dispatch(file, kind, work.path(), err);
        } catch (const Error& e) {
            ok = false;
            err = e.what();
        }
        if (ok) {
            const bool bankDocs = kind == ReceivedKind::BankDocuments;
            s_.setItemState(SummaryPanel::Received, row, {},
                            bankDocs ? SummaryAction::ShowBankDocs : SummaryAction::None,
                            SummaryColour::Green, {}, {}, SummaryGlyph::Good);
            if (bankDocs && ctx_.showBankDocuments) {
                afterApplied([this] {
                    if (IniFile(ctx_.layout.mainIni).readInteger("Config", "ShowPl", 0) == 1) {
                        ctx_.showBankDocuments();
                    }
                });
            }
        } else {
            s_.setItemState(SummaryPanel::Received, row, {}, SummaryAction::None,
                            SummaryColour::Red, kHandlingFailed, err, SummaryGlyph::Bad);
        }
        return ok;
    }

    bool dispatch(const fs::path& file, ReceivedKind kind, const fs::path& work, std::string& err) {
        switch (kind) {
            case ReceivedKind::FreeDocs:
                return ReceiveFreeDocs(ctx_.freeDocsFromBank, ctx_.keys, file, ctx_.freeDocs, err);
            case ReceivedKind::CurrencyDocs:
                return ReceiveCurrencyDocs(ctx_.curFromBank, ctx_.keys, file, ctx_.today, err);
            case ReceivedKind::PrintForm:
                return printForm(file, work, err);
            default:
                break;
        }
        const auto input = handlerInput(file, work / "tmp.tmp", err);
        if (!input) return false;
        switch (kind) {
            case ReceivedKind::BankDocuments:
                return ProcessBankDocuments(ctx_.bankDocuments, ctx_.keys, *input, err);
            case ReceivedKind::Confirmation:
                return ProcessConfirmation(ctx_.answers, ctx_.keys, *input, err);
            case ReceivedKind::Refusal:
                return ProcessRefusal(ctx_.answers, ctx_.keys, *input, err);
            default:
                return false;
        }
    }

    bool printForm(const fs::path& file, const fs::path& work, std::string& err) {
        const fs::path plain = work / "tmp.tmp";
        if (IsXMLFile(file) && ctx_.cryptoMode != core::CryptoMode::KeyTables) {
            if (!DecryptTextDocument(file, plain, ctx_.keys, err)) return false;
        } else if (ctx_.cryptoMode == core::CryptoMode::KeyTables) {
            if (!ctx_.decode) throw Error("Декодер не настроен");
            ctx_.decode(file, plain);
        } else {
            err = kUnsignedRefused;
            return false;
        }
        const std::string formName = file.stem().string() + ".frf";
        try {
            // The form prints with the program's report functions; one it does not know would
            // only fail when the first order is printed, with the old form already gone.
            const report::ReportTemplate form =
                report::ReportTemplate::parse(readFile(plain), formName);
            report::FunctionTable functions;
            core::NoBanks banks;
            core::registerReportFunctions(functions, banks);
            form.check(functions);
        } catch (const Error& e) {
            err = "Новая форма платежки не принята, оставлена прежняя: " + std::string(e.what());
            return false;
        }
        createFolders(ctx_.layout.docDir);
        writeFileAtomic(resolvePath(ctx_.layout.docDir, formName), readFile(plain));
        IniFile docIni(ctx_.layout.docIni);
        docIni.writeString("Config", "Plategka", formName);
        docIni.save(ctx_.layout.docIni);
        return true;
    }

    // What follows a file that was applied (opening a list or the viewer) must not turn it into
    // a failure: the file is deleted as applied, and applying it again would store it twice.
    void afterApplied(const std::function<void()>& step) {
        try {
            step();
        } catch (const Error& e) {
            log("Ошибка после обработки файла: " + std::string(e.what()));
        }
    }

    // A text document is decrypted and unpacked in a private folder first; only a good document
    // takes a number, and it never replaces a stored one.
    bool textDocument(const fs::path& file, ReceivedKind kind, std::string& err) {
        const std::string received = file.filename().string();
        const TextDocFamily family = textDocFamily(kind);
        const Date date = textDocumentDate(received, fileDate(file), ctx_.today());
        const bool rich = isZippedTextKind(kind);
        const std::string caption = family == TextDocFamily::Statement
                                        ? kindCaption(kind, received) + date.toDots()
                                        : kindCaption(kind, received);
        const int row = s_.addItem(SummaryPanel::Received, -1, SummaryColour::Highlight, caption,
                                   SummaryGlyph::InWork);
        status("Расшифровка файла");
        s_.setStatus("Обработка файла: " + received);

        auto fail = [&](const std::string& text) {
            err = text;
            s_.setItemState(SummaryPanel::Received, row, {}, SummaryAction::None,
                            SummaryColour::Red, kHandlingFailed, text, SummaryGlyph::Bad);
            return false;
        };
        std::string name;
        try {
            TempDir work;
            const fs::path plain = work / "plain.tmp";
            if (IsXMLFile(file)) {
                if (!DecryptTextDocument(file, plain, ctx_.keys, err)) return fail(err);
            } else if (ctx_.cryptoMode == core::CryptoMode::KeyTables && ctx_.decode) {
                ctx_.decode(file, plain);
            } else {
                return fail(kUnsignedRefused);
            }
            fs::path document = plain;
            if (rich) {
                document = work / "document.rtf";
                if (!unpackTextDocument(plain, document, err)) return fail(err);
            }
            std::error_code ec;
            if (!fs::exists(document, ec)) return fail(kHandlingFailed);
            status("Упаковка файла");
            if (!storeTextDocument(document, family, date, rich, name, err)) return fail(err);
        } catch (const Error& e) {
            return fail(e.what());
        }
        s_.setItemState(SummaryPanel::Received, row, name, SummaryAction::ShowTextDoc,
                        SummaryColour::Highlight, "Просмотр", {}, SummaryGlyph::Good);
        if (ctx_.showTextDoc) {
            afterApplied([&] {
                if (IniFile(ctx_.layout.mainIni).readInteger("Config", showKey(family), 0) == 1) {
                    ctx_.showTextDoc(name);
                }
            });
        }
        return true;
    }

    // The first entry of the bank's archive, unpacked under the bound of a statement.
    static bool unpackTextDocument(const fs::path& archive, const fs::path& target,
                                   std::string& err) {
        ZipArchive zip(archive, ZipArchive::Mode::Read);
        std::optional<ZipEntry> first;
        for (const ZipEntry& e : zip.entries()) {
            if (!e.isFolder()) {
                first = e;
                break;
            }
        }
        if (!first) {
            err = "Архив документа пуст";
            return false;
        }
        try {
            zip.extract(first->index, target, kTextDocumentZipLimit);
        } catch (const Error& e) {
            err = "Архив документа не распакован: " + std::string(e.what());
            return false;
        }
        return true;
    }

    // Stores the document in TextDocs.z#z under the next free number of its family and day and
    // writes the counter back; 'name' is the stored name. False with err when every number is
    // taken.
    bool storeTextDocument(const fs::path& document, TextDocFamily family, Date date, bool rich,
                           std::string& name, std::string& err) {
        const fs::path docDir = ctx_.layout.docDir;
        createFolders(docDir);
        ZipArchive archive(docDir / kTextDocsArchive, ZipArchive::Mode::Update);
        IniFile mainIni(ctx_.layout.mainIni);
        const std::string key = counterKey(family);
        const int number =
            freeTextDocNumber(archive, family, mainIni.readInteger("Config", key, -1), date, rich);
        if (number < 0) {
            const std::string first = textDocName(family, 0, date, rich);
            const std::string last = textDocName(family, 999, date, rich);
            err = "Документ не сохранен: все номера от " + first + " до " + last + " уже заняты";
            return false;
        }
        name = textDocName(family, number, date, rich);
        const fs::path target = docDir / name;
        // The name in Doc/ is taken exclusively: a file of that name appearing meanwhile (another
        // reception) is never overwritten, and only a file made here is removed again.
        createFileExclusive(target, readFile(document));
        try {
            SetFileDateTime(target, DateTime(date, 12));
            ZipAddOptions options;
            options.date = DateTime(date, 12);
            archive.addFile(target, name, options);
            archive.commit();
        } catch (...) {
            std::error_code ec;
            fs::remove(target, ec);
            throw;
        }
        std::error_code ec;
        fs::remove(target, ec);
        // The document is stored; a counter that cannot be written back only costs a lookup next
        // time, since a name in use is skipped.
        try {
            mainIni.writeInteger("Config", key, number);
            mainIni.save(ctx_.layout.mainIni);
        } catch (const Error& e) {
            log("Счетчик " + key + " не записан: " + std::string(e.what()));
        }
        return true;
    }

    // The number after 'last' whose name (in either form, .txt or .rtf) is neither in the archive
    // nor in Doc/; -1 when all 1000 are in use for this family and day.
    int freeTextDocNumber(const ZipArchive& archive, TextDocFamily family, int last, Date date,
                          bool rich) const {
        std::set<std::string> inDoc;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(ctx_.layout.docDir, ec)) {
            inDoc.insert(upperAscii(e.path().filename().string()));
        }
        int number = nextTextDocCounter(last);
        for (int tried = 0; tried < 1000; ++tried) {
            bool used = false;
            for (const bool form : {rich, !rich}) {
                const std::string candidate = textDocName(family, number, date, form);
                if (archive.find(candidate) || inDoc.count(upperAscii(candidate)) > 0) used = true;
            }
            if (!used) return number;
            number = nextTextDocCounter(number);
        }
        return -1;
    }

    void keepAside(const fs::path& file, const std::string& err) {
        keepReceivedFileAside(ctx_.layout, file, err, ctx_.now());
    }

    void log(const std::string& utf8) { appendReceptionLog(ctx_.layout.logDir, ctx_.now(), utf8); }

    ReceptionContext& ctx_;
    SessionSummary& s_;
};

}  // namespace

void ProcessReceivedFiles(ReceptionContext& ctx) {
    Reception(ctx).run();
}

bool DecryptTextDocument(const fs::path& Source, const fs::path& Target, const TCryptoRec& keys,
                         std::string& ErrText) {
    ErrText.clear();
    TTransportRec transport;
    transport.SourceFile = Source.string();
    transport.TargetFile = Target.string();
    std::string err;
    try {
        if (ReadTransportFile(transport, keys, err)) return true;
    } catch (const Error& e) {
        err = e.what();
    }
    ErrText = decryptError(err);
    return false;
}

int SetFileDateTime(const fs::path& FileName, const DateTime& when) {
    const Date d = when.date();
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    const int secs = when.msecOfDay() / 1000;
    tm.tm_hour = secs / 3600;
    tm.tm_min = secs / 60 % 60;
    tm.tm_sec = secs % 60;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    struct timeval times[2] = {{t, 0}, {t, 0}};
    return ::utimes(FileName.c_str(), times) == 0 ? 0 : errno;
}

}  // namespace lv::exchange
