#include "exchange/session/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/documents/document_state.h"
#include "core/settings/init_paths.h"
#include "core/storage/data_module.h"
#include "core/storage/rezip_archive.h"
#include "core/text/text_helpers.h"
#include "exchange/keys/test_key.h"
#include "exchange/packets/outgoing_builders.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/session/session_files.h"
#include "exchange/session/session_journal.h"
#include "exchange/session/session_mapping.h"
#include "exchange/session/session_record.h"
#include "exchange/session/session_refusals.h"
#include "exchange/session/session_results.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWarningCaption = "Внимание";
constexpr const char* kSessionCaption = "Связь с банком";

// The working copies of DOK and CURDOC in Pered/.
constexpr std::string_view kWorkingCopies[] = {"dok.dbf", "dok.cdx", "CurDoc.dbf", "CurDoc.cdx"};

fs::path sessionRecordPath(const core::DirectoryLayout& l) {
    return l.sessionRecord();
}
fs::path journalPath(const core::DirectoryLayout& l) {
    return l.arhivDir / "Log.sec";
}

std::optional<fs::path> listedOnDisk(const std::string& listed) {
    const fs::path p(listed);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    return findExisting(folder, p.filename().string());
}

void removeListed(const std::string& listed) {
    if (const auto found = listedOnDisk(listed)) {
        std::error_code ec;
        fs::remove(*found, ec);
    }
}

int roundedPercent(std::size_t fragment, std::size_t whole) {
    if (whole == 0) return 100;
    return static_cast<int>(
        std::lround(100.0 * static_cast<double>(fragment) / static_cast<double>(whole)));
}

std::string fileNameOf(const std::string& listed) {
    return fs::path(listed).filename().string();
}

// A working copy of a documents table in Pered/, closed and deleted on every way out.
class WorkingCopy {
  public:
    WorkingCopy(const fs::path& pered, std::string_view dbf, std::string_view cdx)
        : dbf_(pered / dbf), cdx_(pered / cdx) {}
    ~WorkingCopy() { remove(); }
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // Copies the table, and its index when there is one, from Bases/; false when there is no
    // table. A copy that fails raises: marked orders are never dropped without a word.
    bool copyFrom(const fs::path& bases, std::string_view dbfName, std::string_view cdxName) {
        const auto dbf = findExisting(bases, dbfName);
        if (!dbf) return false;
        copyFile(*dbf, dbf_);
        if (const auto cdx = findExisting(bases, cdxName)) copyFile(*cdx, cdx_);
        table_ = std::make_unique<xbase::DbfTable>(dbf_.string());
        table_->setExclusive(true);
        table_->open();
        return true;
    }
    xbase::DbfTable& table() { return *table_; }
    const fs::path& dbf() const { return dbf_; }
    void close() {
        if (table_ && table_->isOpen()) table_->close();
    }
    void remove() noexcept {
        try {
            close();
        } catch (...) {  // noexcept: called while another failure is handled
        }
        table_.reset();
        std::error_code ec;
        fs::remove(dbf_, ec);
        fs::remove(cdx_, ec);
    }

  private:
    fs::path dbf_, cdx_;
    std::unique_ptr<xbase::DbfTable> table_;
};

RefusalRow refusalRow(const data::Dataset& t) {
    RefusalRow r;
    r.npp = static_cast<int>(t.integer("NPP"));
    r.nschpl = trimmed(t.text("NSCHPL"));
    r.kluch2 = trimmed(t.text("KLUCH2"));
    r.idkluch2 = static_cast<int>(t.integer("IDKLUCH2"));
    r.sumdok = t.money("SUMDOK");
    return r;
}

// Removes the rows of the working copy that `drop` names.
template <class Drop>
void dropRows(xbase::DbfTable& t, Drop drop) {
    std::vector<data::Bookmark> dropped;
    for (t.first(); !t.eof(); t.next()) {
        if (drop(t)) dropped.push_back(t.bookmark());
    }
    for (const auto& b : dropped) {
        if (t.gotoBookmark(b)) t.deleteRecord();
    }
    if (!dropped.empty()) t.pack();
}

// Only the marked rows stay in the working copy.
void keepMarkedRowsOnly(xbase::DbfTable& t) {
    dropRows(t, [](const data::Dataset& row) { return !core::IsMarked(row.text("POMETKA")); });
}

// The requisites of the row the test key is computed from.
TestKeyInput testKeyInput(const data::Dataset& t, const std::string& clientCode, Date workDate) {
    TestKeyInput in;
    in.clientCode = clientCode;
    in.innPl = trimmed(t.text("INNPL"));
    in.innPol = trimmed(t.text("INNPOL"));
    in.ksrPl = trimmed(t.text("KSRPL"));
    in.mfoPl = trimmed(t.text("MFOPL"));
    in.nschPl = trimmed(t.text("NSCHPL"));
    in.ksrPol = trimmed(t.text("KSRPOL"));
    in.mfoPol = trimmed(t.text("MFOPOL"));
    in.nschPol = trimmed(t.text("NSCHPOL"));
    in.amount = t.money("SUMDOK");
    in.docNumber = t.integer("NPPFOR");
    in.workDate = workDate;
    return in;
}

SentOrder sentOrder(const data::Dataset& t) {
    return {t.integer("NPPFOR"), t.integer("NPP"), t.money("SUMDOK"), t.date("DATFOR")};
}

// Raised inside the preparation when a marked row is refused: the message was shown, the
// session ends.
struct Refused {};

// ---- the updates of a file that went

class SentUpdates {
  public:
    // `workDate` is the working date of the session that sent the files (a recovered session's
    // own, not the date of the run that finishes it).
    SentUpdates(SessionContext& ctx, Date workDate, DateTime sessionTime)
        : ctx_(ctx), workDate_(workDate), sessionTime_(sessionTime) {}

    void apply(const SentFile& f) {
        const std::string name = fileNameOf(f.name);
        switch (sentFileKind(name)) {
            case SentFileKind::RubleOrders:
                packet(ctx_.tables.dok, true, f, false);
                break;
            case SentFileKind::CurrencyOrders:
                packet(ctx_.tables.curDoc, false, f, true);
                break;
            case SentFileKind::CurrencyFreeDocs:
                registerRows(ctx_.tables.curFiles, name);
                break;
            case SentFileKind::FreeDocs:
                registerRows(ctx_.tables.freeDocsToBank, name);
                break;
            case SentFileKind::ArchiveRequests:
                archiveRequests();
                break;
            case SentFileKind::Letter:
                letter(name);
                break;
            case SentFileKind::CardLists:
                cardLists();
                break;
            case SentFileKind::Identification:
            case SentFileKind::Other:
                break;
        }
    }

    // The first journal error, shown once the updates are made.
    const std::string& journalError() const { return journalError_; }

  private:
    void checkpoint(std::string_view point) {
        if (ctx_.services.checkpoint) ctx_.services.checkpoint(point);
    }

    void journal(const std::vector<std::string>& lines) {
        try {
            std::error_code ec;
            fs::create_directories(ctx_.layout.arhivDir, ec);
            AppendSessionLogOnce(journalPath(ctx_.layout), lines);
        } catch (const Error& e) {
            if (journalError_.empty()) journalError_ = e.what();
        }
    }

    // Rows of a sent payment packet: the packet's orders found again among the rows still in
    // state "1", each changed once; SPRMAIN.NPACH grows to the packet's number.
    void packet(xbase::DbfTable& t, bool sharedFallback, const SentFile& f, bool currency) {
        // A kept packet sent again on a later day keeps the date it was built with.
        const Date day = f.workDate.isNull() ? workDate_ : f.workDate;
        t.setExclusive(true);
        try {
            t.open();
        } catch (const Error&) {
            if (!sharedFallback) throw;
            t.setExclusive(false);
            t.open();
        }
        struct Closer {
            xbase::DbfTable& t;
            ~Closer() {
                try {
                    if (t.isOpen()) t.close();
                } catch (...) {  // a destructor: nothing may leave it
                }
                t.setExclusive(false);
            }
        } closer{t};
        {
            auto& spr = ctx_.tables.sprMain;
            data::OpenForScope open(spr);
            spr.first();
            // The day's counter counts the packets of its own working date only.
            if (!spr.isEmpty() && day == workDate_ && spr.integer("NPACH") < f.packetNumber) {
                spr.edit();
                spr.setInteger("NPACH", f.packetNumber);
                spr.post();
            }
        }
        checkpoint("npach");
        std::vector<SentOrder> waiting = f.orders;
        for (t.first(); !t.eof() && !waiting.empty(); t.next()) {
            if (!core::isStatus(t.text("SOOB1"), core::DocStatus::Formed)) continue;
            const auto it = std::find(waiting.begin(), waiting.end(), sentOrder(t));
            if (it == waiting.end()) continue;
            waiting.erase(it);
            t.edit();
            t.setInteger("NPACH", f.packetNumber);
            t.setDate("DATOT", day);
            core::SetDocumentState(t, core::DocStatus::Sent);
            checkpoint("row");
        }
        checkpoint("rows");
        // The journal after the rows, from what the packet carried: finished again after a
        // crash, the session writes the same lines, which go in once.
        std::vector<std::string> lines{currency ? currencySessionHeader(sessionTime_, day)
                                                : rubleSessionHeader(sessionTime_, day)};
        for (const SentOrder& o : f.orders) {
            lines.push_back(sessionDocumentLine(day, f.packetNumber, static_cast<int>(o.npp), o.sum,
                                                o.datfor, sessionTime_));
        }
        journal(lines);
        checkpoint("journaled");
        try {
            if (t.exclusive()) t.pack();
        } catch (const Error&) {
        }
    }

    void registerRows(data::Dataset& ds, const std::string& name) {
        const auto nppfor = nppforFromFileName(name);
        if (!nppfor) return;
        data::OpenForScope open(ds);
        for (ds.first(); !ds.eof(); ds.next()) {
            if (trimmed(ds.text("POMETKA")) != core::kMarkOn || ds.integer("NPPFOR") != *nppfor) {
                continue;
            }
            ds.edit();
            ds.setDate("DATOT", workDate_);
            core::SetDocumentState(ds, core::DocStatus::Sent);
            // A sent register row's mark is the empty text, not the blank an unmarked order
            // carries in its fixed-width field.
            ds.edit();
            ds.setText("POMETKA", "");
            ds.post();
        }
    }

    void archiveRequests() {
        auto& q = ctx_.tables.queryDoc;
        data::OpenForScope open(q);
        for (q.first(); !q.eof(); q.next()) {
            if (q.integer("STATUS") != 0) continue;
            q.edit();
            q.setDate("DATOT", workDate_);
            q.setInteger("STATUS", 1);
            q.post();
        }
    }

    void letter(const std::string& name) {
        if (const auto found = findExisting(ctx_.layout.docDir, name)) {
            ::chmod(found->c_str(), S_IRUSR | S_IWUSR);
            std::error_code ec;
            fs::remove(*found, ec);
        }
    }

    void cardLists() {
        const fs::path dir = ctx_.layout.cardListDir;
        if (const auto found = findExisting(dir, kCardListArchive)) {
            ::chmod(found->c_str(), S_IRUSR | S_IWUSR);
            core::RezipArchive(resolvePath(dir, kSentCardListArchive), *found, true,
                               ZipTextEncoding::Cp1251);
        }
    }

    SessionContext& ctx_;
    Date workDate_;
    DateTime sessionTime_;
    std::string journalError_;
};

// A packet that did not go may still have reached the bank unless the transport removes exactly
// what it delivered; and a kept packet stays of unknown delivery until it is known delivered.
bool deliveryUnknown(const SessionRecord& record, const SentFile& f) {
    return !record.goneMeansDelivered || !f.workDate.isNull();
}

void showJournalError(Prompt& prompt, const std::string& error) {
    if (error.empty()) return;
    prompt.warning(kSessionCaption,
                   "Не удалось записать журнал сеанса связи (документы отмечены "
                   "отправленными):\n" +
                       error);
}

// ---- the session

class Session {
  public:
    explicit Session(SessionContext& ctx) : ctx_(ctx), mainIni_(ctx.layout.mainIni) {}

    void run();

  private:
    void prepare();
    void prepareOrders(bool currency);
    // What stamping the rows of one kind gives: the records of a signed packet and what the
    // session record keeps of the packet.
    struct PreparedOrders {
        TK01Array rubles;
        TKV13Array currencies;
        SentFile sent;
    };
    std::string currencyCode();
    RefusalKeys refusalKeys() const;
    std::size_t checkMarkedRows(xbase::DbfTable& t, OrderKind kind, const RefusalKeys& rk);
    OrderMapping orderMapping(int packet, int typeKey, const std::string& kodCur) const;
    PreparedOrders stampRows(xbase::DbfTable& t, OrderKind kind, const RefusalKeys& rk,
                             const OrderMapping& m, bool keyTable, std::size_t rows);
    bool codeTable(WorkingCopy& copy, const std::filesystem::path& target);
    bool buildPacket(WorkingCopy& copy, const std::filesystem::path& target,
                     PreparedOrders& prepared, bool currency);
    void listPacket(const std::filesystem::path& target, SentFile sent, bool currency,
                    std::size_t rows);
    void builders();
    void refuse(const std::string& text) {
        ctx_.prompt.warning(kWarningCaption, text);
        throw Refused{};
    }
    // SPRMAIN.NPACH + 1, past the numbers whose names a kept packet of this kind carries
    // (session_record.h): no two packets of one name and different content.
    int packetNumber(bool currency) {
        const std::string ext = currency ? ".m90" : ".m01";
        int last = npach_;
        for (;;) {
            const auto next = nextPacketNumber(last);
            if (!next) refuse(std::string(kPacketNumbersExhaustedMessage));
            const std::string base = packetFileBase(kodb_, ctx_.workDate, *next);
            const bool taken = std::any_of(kept_.begin(), kept_.end(), [&](const SentFile& k) {
                return packetKind(k.name) == packetKind(ext) &&
                       sameFileName(fs::path(k.name).stem().string(), base);
            });
            if (!taken) return *next;
            last = *next;
        }
    }
    void sendKeptPackets();
    void leaveKeptOrdersOut(xbase::DbfTable& t, bool currency);
    // Whether the row is an order of a kept packet of that kind (it goes with that packet).
    bool inKeptPacket(const data::Dataset& t, bool currency) const {
        const SentOrder o = sentOrder(t);
        for (const SentFile& k : kept_) {
            if ((packetKind(k.name) == ".M90") != currency) continue;
            if (std::find(k.orders.begin(), k.orders.end(), o) != k.orders.end()) return true;
        }
        return false;
    }
    void results(SessionSummary& summary, const TransferOutcome& outcome, DateTime sessionTime,
                 bool transferred);
    void checkpoint(std::string_view point) {
        if (ctx_.services.checkpoint) ctx_.services.checkpoint(point);
    }
    bool registerItemsWaiting();

    SessionContext& ctx_;
    core::ConfigFile mainIni_;
    std::unique_ptr<ProgressScope> progress_;
    TCryptoRec crypto_;
    TTransportRec transport_;
    std::string kodb_, mfopl_, nschpl_;
    int npach_ = 0;
    int rubleOrders_ = 0;
    int currencyOrders_ = 0;
    // The packets prepared, by their listed names.
    std::vector<SentFile> packets_;
    // The packets of unknown delivery that this session sends again as they were.
    std::vector<SentFile> kept_;
};

bool Session::registerItemsWaiting() {
    auto markedIn = [](data::Dataset& ds) {
        data::OpenForScope open(ds);
        for (ds.first(); !ds.eof(); ds.next()) {
            if (trimmed(ds.text("POMETKA")) == core::kMarkOn) return true;
        }
        return false;
    };
    bool waiting = false;
    try {
        waiting = markedIn(ctx_.tables.curFiles) || markedIn(ctx_.tables.freeDocsToBank);
        if (!waiting) {
            auto& q = ctx_.tables.queryDoc;
            data::OpenForScope open(q);
            for (q.first(); !q.eof() && !waiting; q.next()) waiting = q.integer("STATUS") == 0;
        }
    } catch (const Error&) {
    }
    return waiting;
}

void Session::run() {
    KeyGlobals& keys = ctx_.keys;
    // A session interrupted after its transfer started is finished first, whatever the keys.
    FinishInterruptedSession(ctx_);
    if (keys.CryptoMode == core::CryptoMode::NoKeys) {
        ctx_.prompt.warning(kWarningCaption, kNoKeyModeText);
        return;
    }
    if (mainIni_.flag(core::cfg::ShowKeys)) {
        if (!ctx_.services.checkKeyDiskette || !ctx_.services.checkKeyDiskette()) return;
        if (keys.CryptoMode == core::CryptoMode::NoKeys) return;
    }
    crypto_ = keys.sendingCryptoRec();
    const auto removed = emptyOutgoingFolder(ctx_.layout.peredDir);
    if (!removed.empty()) {
        std::string list;
        for (const auto& n : removed) {
            list += '\n';
            list += n;
        }
        ctx_.prompt.info(kSessionCaption,
                         "Из каталога отправки удалены файлы прошлого сеанса, которые не были "
                         "отправлены:" +
                             list);
    }
    ctx_.exchangeErrors = false;
    ctx_.filesToSend.clear();

    const bool prepares =
        (keys.CryptoMode == core::CryptoMode::KeyTables && keys.HasCardKeyTable) ||
        (keys.CryptoMode == core::CryptoMode::Gost && !trimmed(keys.SignKeyHex).empty());
    progress_ = std::make_unique<ProgressScope>(ctx_.prompt, kPreparationCaption, "Анализ данных");
    if (prepares) {
        try {
            prepare();
        } catch (const Refused&) {
            return;
        }
    }
    progress_.reset();

    // Confirmation.
    std::unique_ptr<SessionSummary> summary = ctx_.services.createSummary();
    ctx_.exchangeErrors = false;
    summary->fillToSend(ctx_.filesToSend);
    if (keys.CryptoMode == core::CryptoMode::KeyTables && registerItemsWaiting()) {
        const int row = static_cast<int>(std::max<std::size_t>(ctx_.filesToSend.size(), 1)) + 1;
        summary->addItem(SummaryPanel::ToSend, row, SummaryColour::Red, kRegistersNotSentInMode1,
                         SummaryGlyph::Hand);
    }
    bool requestBankDirectory = false;
    const bool go = summary->askToConnect(confirmationText(rubleOrders_, currencyOrders_),
                                          mainIni_.flag(core::cfg::UseFTP), requestBankDirectory);

    TransferOutcome outcome;
    DateTime sessionTime;
    if (go) {
        auto transport = ctx_.services.createTransport
                             ? ctx_.services.createTransport(core::readTransport(mainIni_))
                             : nullptr;
        const fs::path recordFile = sessionRecordPath(ctx_.layout);
        if (!ctx_.filesToSend.empty()) {
            SessionRecord record;
            record.workDate = ctx_.workDate;
            record.sessionTime = ctx_.services.now ? ctx_.services.now() : DateTime::now();
            record.goneMeansDelivered = transport && transport->removesWhatItDelivered();
            for (const auto& name : ctx_.filesToSend) {
                SentFile f;
                f.name = name;
                for (const auto& p : packets_) {
                    if (sameFileName(p.name, name)) f = p;
                }
                record.files.push_back(std::move(f));
            }
            writeSessionRecord(recordFile, record);
            // The kept packets are in the record now, which keeps them again if they do not go.
            dropKeptPackets(ctx_.layout.dataRoot);
        }
        checkpoint("prepared");
        if (transport) {
            if (ctx_.services.minimiseMain) ctx_.services.minimiseMain(true);
            struct Restore {
                const std::function<void(bool)>& f;
                ~Restore() {
                    if (f) f(false);
                }
            } restore{ctx_.services.minimiseMain};
            TransferRequest request;
            request.requestBankDirectory = requestBankDirectory;
            request.delivered = [recordFile](const std::string& name) {
                markDelivered(recordFile, name);
            };
            outcome = transport->transfer(request);
        }
        sessionTime = ctx_.services.now ? ctx_.services.now() : DateTime::now();
        if (outcome.failed || outcome.errors) ctx_.exchangeErrors = true;
    }
    checkpoint("transferred");
    if (sessionTime.isNull())
        sessionTime = ctx_.services.now ? ctx_.services.now() : DateTime::now();
    results(*summary, outcome, sessionTime, go);
}

void Session::prepare() {
    {
        auto& spr = ctx_.tables.sprMain;
        data::OpenForScope open(spr);
        spr.first();
        mfopl_ = trimmed(spr.text("MFOPL"));
        kodb_ = trimmed(spr.text("KODB"));
        nschpl_ = trimmed(spr.text("NSCHPL"));
        npach_ = static_cast<int>(spr.integer("NPACH"));
    }
    const Date programDate =
        ctx_.services.programDate ? ctx_.services.programDate() : programFileDate();
    const fs::path msn = ctx_.layout.peredDir / identificationFileName(kodb_);
    std::error_code ec;
    fs::create_directories(ctx_.layout.peredDir, ec);
    writeFileAtomic(msn, identificationFileContent(programDate));
    ctx_.filesToSend.push_back(msn.string());
    transport_.To = mfopl_;
    transport_.From = kodb_;
    transport_.ClientVersion = ctx_.services.clientVersion;
    transport_.ClientDate = programDate;

    sendKeptPackets();
    progress_->label("Подготовка платежек");
    progress_->percent(1);
    prepareOrders(false);
    builders();
    progress_->label("Подготовка валютных платежек");
    progress_->percent(1);
    prepareOrders(true);
    progress_->percent(100);
}

// The kept packets go first, each as its file was first sent, under its first name.
void Session::sendKeptPackets() {
    for (SentFile& k : readKeptPackets(ctx_.layout.dataRoot)) {
        const auto file = keptPacketFile(ctx_.layout.dataRoot, k);
        if (!file) {
            ctx_.prompt.warning(kSessionCaption, "Не найден сохраненный файл пакета " + k.name +
                                                     ", который мог быть получен банком. "
                                                     "Документы пакета отправляются в новом "
                                                     "пакете: проверьте в банке, не получены ли "
                                                     "они дважды.");
            continue;
        }
        const fs::path onDisk = ctx_.layout.peredDir / file->filename();
        copyFile(*file, onDisk);
        const fs::path listed = ctx_.layout.peredDir / k.name;
        ctx_.filesToSend.push_back(listed.string());
        kept_.push_back(k);
        k.name = listed.string();
        (packetKind(k.name) == ".M90" ? currencyOrders_ : rubleOrders_) +=
            static_cast<int>(k.orders.size());
        packets_.push_back(std::move(k));
    }
}

void Session::builders() {
    const CoderSettings coder = readCoderSettings(ctx_.layout, ctx_.tables.sprMain);
    const OutgoingContext oc{
        ctx_.layout, ctx_.workDate,   ctx_.keys.CryptoMode, coder, ctx_.services.clientVersion,
        ctx_.prompt, ctx_.filesToSend};
    auto reset = [this] {
        TTransportRec t = transport_;
        t.To = mfopl_;
        return t;
    };
    progress_->label("Запрос архива из банка");
    progress_->percent(1);
    SendArchiveRequests(kodb_, reset(), crypto_, oc, ctx_.tables.queryDoc);
    progress_->percent(100);
    progress_->label("Документы произвольного типа в банк");
    progress_->percent(1);
    SendFreeDocs(kodb_, reset(), crypto_, oc, ctx_.tables.freeDocsToBank);
    progress_->percent(100);
    progress_->label("Произвольные валютные документы");
    progress_->percent(1);
    SendCurrencyFiles(kodb_, reset(), crypto_, oc, ctx_.tables.curFiles);
    progress_->percent(100);
    SendLetters(kodb_, reset(), crypto_, oc);
    SendCardLists(kodb_, reset(), crypto_, oc);
}

// The orders of the kept packets go with them, not in a new packet.
void Session::leaveKeptOrdersOut(xbase::DbfTable& t, bool currency) {
    if (kept_.empty()) return;
    dropRows(t, [&](const data::Dataset& row) { return inKeptPacket(row, currency); });
}

// One kind of payment orders into one packet: the marked rows of a working copy of the table are
// checked, stamped with the packet's number and the working date (and, with key tables, a test
// key), and built into the packet that is listed for sending. A refused row ends the session
// (Refused); a packet that cannot be built is reported and left out.
void Session::prepareOrders(bool currency) {
    const OrderKind kind = currency ? OrderKind::Currency : OrderKind::Ruble;
    const std::string kodCur = currency ? currencyCode() : std::string();
    WorkingCopy copy(ctx_.layout.peredDir, currency ? "CurDoc.dbf" : "dok.dbf",
                     currency ? "CurDoc.cdx" : "dok.cdx");
    if (!copy.copyFrom(ctx_.layout.basesDir, currency ? "CURDOC.DBF" : "DOK.DBF",
                       currency ? "CURDOC.CDX" : "DOK.CDX")) {
        return;
    }
    xbase::DbfTable& t = copy.table();
    keepMarkedRowsOnly(t);
    leaveKeptOrdersOut(t, currency);
    const RefusalKeys rk = refusalKeys();
    const std::size_t rows = checkMarkedRows(t, kind, rk);
    progress_->label("Создание ключей");
    progress_->percent(5);
    if (rows == 0) return;

    const int packet = packetNumber(currency);
    // Key tables sign nothing: the ruble orders go as the coded table itself.
    const bool keyTable = ctx_.keys.CryptoMode == core::CryptoMode::KeyTables && !currency;
    PreparedOrders prepared =
        stampRows(t, kind, rk, orderMapping(packet, rk.typeKey, kodCur), keyTable, rows);
    copy.close();

    const fs::path target = ctx_.layout.peredDir / (packetFileBase(kodb_, ctx_.workDate, packet) +
                                                    (currency ? ".m90" : ".m01"));
    const bool built =
        keyTable ? codeTable(copy, target) : buildPacket(copy, target, prepared, currency);
    if (!built) return;
    listPacket(target, std::move(prepared.sent), currency, rows);
}

std::string Session::currencyCode() {
    auto& cm = ctx_.tables.curMain;
    data::OpenForScope open(cm);
    cm.first();
    return cm.isEmpty() ? std::string() : trimmed(cm.text("CUR"));
}

RefusalKeys Session::refusalKeys() const {
    const KeyGlobals& keys = ctx_.keys;
    RefusalKeys rk;
    rk.cryptoMode = keys.CryptoMode;
    rk.typeKey = core::GetTypeKey(ctx_.layout.mainIni);
    rk.keyMinSum = keys.KeyMinSum;
    rk.keyMaxSum = keys.KeyMaxSum;
    rk.keyNumber = keys.KeyNumber;
    rk.clientAccount = nschpl_;
    return rk;
}

// The check pass over the rows left: the first refused row ends the session before any row is
// changed. Gives the number of rows.
std::size_t Session::checkMarkedRows(xbase::DbfTable& t, OrderKind kind, const RefusalKeys& rk) {
    std::size_t rows = 0;
    for (t.first(); !t.eof(); t.next()) {
        ++rows;
        if (auto refusal = checkPassRefusal(kind, rk, refusalRow(t))) refuse(*refusal);
    }
    return rows;
}

OrderMapping Session::orderMapping(int packet, int typeKey, const std::string& kodCur) const {
    const KeyGlobals& keys = ctx_.keys;
    OrderMapping m;
    m.mailboxCode = kodb_;
    m.packetNumber = packet;
    m.workDate = ctx_.workDate;
    m.typeKey = typeKey;
    m.keyType = keys.KeyType;
    m.keyNumber = keys.KeyNumber;
    m.keyOwner = keys.KeyOwner;
    m.kodCur = kodCur;
    return m;
}

// Each row gets the packet's number, the working date, the operator's key number where the key
// is checked and, with key tables, its test key; the rows of a signed packet are mapped into its
// records. The progress runs from 5 to 100.
Session::PreparedOrders Session::stampRows(xbase::DbfTable& t, OrderKind kind,
                                           const RefusalKeys& rk, const OrderMapping& m,
                                           bool keyTable, std::size_t rows) {
    const KeyGlobals& keys = ctx_.keys;
    PreparedOrders prepared;
    prepared.sent.packetNumber = m.packetNumber;
    std::optional<KeyTableField> keyTables;
    std::size_t done = 0;
    for (t.first(); !t.eof(); t.next()) {
        const RefusalRow row = refusalRow(t);
        t.edit();
        if (auto refusal = rowLoopRefusal(kind, rk, row)) {
            t.cancel();
            refuse(*refusal);
        }
        if (rowLoopChecksKey(kind, rk)) t.setInteger("IDKLUCH", keys.KeyNumber);
        t.setInteger("NPACH", m.packetNumber);
        t.setDate("DATOT", ctx_.workDate);
        if (keyTable) {
            if (!keyTables) keyTables = keyTablesIn(keys.KeyDir, 1);
            t.setInteger("KLUCH",
                         ComputeTestKey(testKeyInput(t, kodb_, ctx_.workDate), *keyTables));
        }
        t.post();
        if (!keyTable) {
            if (kind == OrderKind::Currency) {
                prepared.currencies.push_back(mapCurrencyOrder(t, m));
            } else {
                prepared.rubles.push_back(mapRubleOrder(t, m));
            }
        }
        prepared.sent.orders.push_back(sentOrder(t));
        ++done;
        progress_->percent(5 + roundedPercent(done, rows) * 95 / 100);
    }
    return prepared;
}

// Key tables: the stamped table passed through the external coder is the packet.
bool Session::codeTable(WorkingCopy& copy, const fs::path& target) {
    try {
        const CoderSettings coder = readCoderSettings(ctx_.layout, ctx_.tables.sprMain);
        ExternalCoder(coder, copy.dbf(), target, false);
    } catch (const Error& e) {
        ctx_.prompt.error(kPacketErrorCaption, e.what());
        return false;
    }
    copy.remove();
    return true;
}

// GOST keys: the signed and encrypted packet of the mapped records.
bool Session::buildPacket(WorkingCopy& copy, const fs::path& target, PreparedOrders& prepared,
                          bool currency) {
    copy.remove();
    TTransportRec tr = transport_;
    tr.To = mfopl_;
    tr.TargetFile = target.string();
    tr.BodyMaketType = "PacketED";
    TCryptoRec cr = crypto_;
    std::string err;
    const bool ok = currency ? BuildCurrencyPacket(tr, cr, prepared.currencies, err)
                             : BuildPaymentPacket(tr, cr, prepared.rubles, err);
    if (!ok) ctx_.prompt.error(kPacketErrorCaption, err);
    return ok;
}

void Session::listPacket(const fs::path& target, SentFile sent, bool currency, std::size_t rows) {
    const fs::path listed = zipStep(target, mainIni_.flag(core::cfg::ZIP));
    ctx_.filesToSend.push_back(listed.string());
    sent.name = listed.string();
    packets_.push_back(std::move(sent));
    (currency ? currencyOrders_ : rubleOrders_) += static_cast<int>(rows);
    progress_->percent(100);
}

void Session::results(SessionSummary& summary, const TransferOutcome& outcome, DateTime sessionTime,
                      bool transferred) {
    summary.showProgress();
    const std::vector<std::string>& files = ctx_.filesToSend;
    const std::size_t n = files.size();
    auto delivered = [&](const std::string& name) {
        return std::any_of(
            outcome.deliveredButPresent.begin(), outcome.deliveredButPresent.end(),
            [&](const std::string& d) { return sameFileName(fileNameOf(d), fileNameOf(name)); });
    };
    // The verdicts first, recorded before any file is deleted: what the record says the bank
    // took, and what the transport named as delivered although still here.
    std::vector<bool> sent(n);
    const fs::path recordFile = sessionRecordPath(ctx_.layout);
    auto record = readSessionRecord(recordFile);
    for (std::size_t i = 0; i < n; ++i) {
        sent[i] = delivered(files[i]);
        if (!record) {
            sent[i] = sent[i] || !listedFileExists(files[i]);
            continue;
        }
        for (const auto& f : record->files) {
            if (f.name == files[i]) sent[i] = sent[i] || wentToBank(*record, f);
        }
    }
    if (record) {
        for (auto& f : record->files) {
            for (std::size_t i = 0; i < n; ++i) {
                if (f.name == files[i]) f.sent = sent[i];
            }
            if (!f.sent) f.sent = false;
        }
        // The journal's session time, the same should the updates be finished after a crash.
        record->sessionTime = sessionTime;
        writeSessionRecord(recordFile, *record);
        checkpoint("verdicts");
        packets_.clear();
        for (const auto& f : record->files) {
            if (f.packetNumber != 0) packets_.push_back(f);
        }
        // A packet that did not go may have reached the bank all the same (its answer lost on
        // the way): kept as it is, to go again under its name with its bytes.
        if (transferred) {
            for (const auto& f : record->files) {
                if (!*f.sent && f.packetNumber != 0 && !packetKind(fileNameOf(f.name)).empty() &&
                    deliveryUnknown(*record, f)) {
                    keepPacket(ctx_.layout.dataRoot, f,
                               f.workDate.isNull() ? ctx_.workDate : f.workDate);
                }
            }
            checkpoint("kept");
        }
    }

    SentUpdates updates(ctx_, ctx_.workDate, sessionTime);
    int counted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string name = fileNameOf(files[i]);
        summary.setStatus("Обработка переданных файлов: " + name);
        summary.setGauge(roundedPercent(i, n));
        summary.setItemState(SummaryPanel::ToSend, row, {}, SummaryAction::None,
                             SummaryColour::Highlight, {}, {}, SummaryGlyph::InWork);
        const SentFileResult r = sentFileResult(name, !sent[i]);
        if (!sent[i]) {
            ctx_.exchangeErrors = true;
            if (r.row == SentRowState::Bad) {
                summary.setItemState(SummaryPanel::ToSend, row, {}, SummaryAction::None,
                                     SummaryColour::Red, {}, r.message, SummaryGlyph::Bad);
            }
            removeListed(files[i]);
            checkpoint("not-sent-removed");
            continue;
        }
        if (r.update) {
            SentFile f;
            f.name = files[i];
            for (const auto& p : packets_) {
                if (sameFileName(p.name, files[i])) f = p;
            }
            updates.apply(f);
        }
        if (delivered(files[i])) removeListed(files[i]);
        checkpoint("file");
        if (!r.counted) continue;
        summary.setItemState(SummaryPanel::ToSend, row, {}, SummaryAction::None,
                             SummaryColour::Green, {}, {}, SummaryGlyph::Good);
        ++counted;
        summary.setSentCounter(sentCounterText(counted, static_cast<int>(n)));
        summary.setStatus("Обработка переданных файлов:");
        summary.setGauge(roundedPercent(i + 1, n));
    }
    checkpoint("updated");
    removeSessionRecord(recordFile);
    checkpoint("recorded");
    showJournalError(ctx_.prompt, updates.journalError());

    if (ctx_.services.processReceived) ctx_.services.processReceived(summary);

    summary.setStatus("Сеанс связи с банком завершен на");
    summary.setGauge(100);
    const SessionOutcome o =
        sessionOutcome(ctx_.exchangeErrors, receptionIncomplete(ctx_.layout.priemDir));
    summary.showLabel(o == SessionOutcome::Errors                ? SummaryLabel::Errors
                      : o == SessionOutcome::IncompleteReception ? SummaryLabel::IncompleteReception
                                                                 : SummaryLabel::Success);
    summary.showFinal();
}

}  // namespace

fs::path zipStep(const fs::path& packet, bool zip) {
    if (!zip) return packet;
    const bool currency = upperExtension(packet.filename().string()) == ".M90";
    fs::path onDisk = packet;
    onDisk.replace_extension(currency ? ".Z90" : ".Z01");
    {
        ZipArchive archive(onDisk, ZipArchive::Mode::Create);
        archive.addFile(packet, packet.filename().string());
        archive.commit();
    }
    std::error_code ec;
    fs::remove(packet, ec);
    fs::path listed = packet;
    listed.replace_extension(currency ? ".z90" : ".z01");
    return listed;
}

std::vector<std::string> emptyOutgoingFolder(const fs::path& peredDir) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(peredDir, ec)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        bool ours = sentFileKind(name) != SentFileKind::Other || isAtomicWriteTempName(name);
        for (std::string_view copy : kWorkingCopies) ours = ours || sameFileName(name, copy);
        if (!ours) continue;
        std::error_code rm;
        if (fs::remove(entry.path(), rm)) removed.push_back(name);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool FinishInterruptedSession(SessionContext& ctx) {
    const fs::path recordFile = sessionRecordPath(ctx.layout);
    const auto record = readSessionRecord(recordFile);
    if (!record) return false;
    const Date workDate = record->workDate.isNull() ? ctx.workDate : record->workDate;
    const DateTime sessionTime = !record->sessionTime.isNull() ? record->sessionTime
                                 : ctx.services.now            ? ctx.services.now()
                                                               : DateTime::now();
    SentUpdates updates(ctx, workDate, sessionTime);
    // Every decision is taken before the first file is removed: removing a file must not turn
    // it into a delivered one when this is interrupted in turn.
    std::vector<bool> went;
    for (const SentFile& f : record->files) went.push_back(wentToBank(*record, f));
    for (std::size_t i = 0; i < record->files.size(); ++i) {
        const SentFile& f = record->files[i];
        if (went[i]) {
            updates.apply(f);
        } else if (f.packetNumber != 0 && !packetKind(fileNameOf(f.name)).empty() &&
                   deliveryUnknown(*record, f)) {
            // Its delivery is unknown: kept to go again as it is.
            const Date day = f.workDate.isNull() ? workDate : f.workDate;
            if (!day.isNull()) keepPacket(ctx.layout.dataRoot, f, day);
            if (ctx.services.checkpoint) ctx.services.checkpoint("kept");
        }
    }
    if (record->goneMeansDelivered) {
        // From here on a file gone means nothing: write the decisions down before removing.
        SessionRecord decided = *record;
        for (std::size_t i = 0; i < decided.files.size(); ++i) decided.files[i].sent = went[i];
        writeSessionRecord(recordFile, decided);
    }
    for (const SentFile& f : record->files) removeListed(f.name);
    removeSessionRecord(recordFile);
    showJournalError(ctx.prompt, updates.journalError());
    return true;
}

bool FinishInterruptedSessionAtStart(const core::DirectoryLayout& layout, SessionTables tables,
                                     Prompt& prompt) {
    std::error_code ec;
    if (!fs::exists(sessionRecordPath(layout), ec)) return false;
    KeyGlobals keys;
    std::vector<std::string> files;
    bool errors = false;
    SessionContext ctx{layout, tables, prompt, keys, Date::today(), files, errors, {}};
    if (!FinishInterruptedSession(ctx)) return false;
    core::clearRestartLeftovers(layout);
    return true;
}

SessionTables sessionTablesOf(core::TDM& dm) {
    return {dm.DSprMain,  dm.DDok,      dm.dCurDoc,        dm.dCurMain,
            dm.dQueryDoc, dm.dCurFiles, dm.dFreeDocsToBank};
}

void LinkBankMItemClick(SessionContext& ctx) {
    Session(ctx).run();
}

}  // namespace lv::exchange
