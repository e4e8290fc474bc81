#include "exchange/reception/bank_answers.h"

#include <functional>
#include <optional>
#include <vector>

#include "core/documents/document_state.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/accounting_tables.h"
#include "exchange/reception/file_snapshot.h"
#include "exchange/reception/received_packets.h"
#include "exchange/reception/reception_rules.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;
using core::DocStatus;

namespace {

bool isSent(const data::Dataset& ds) {
    return core::isStatus(ds.text("SOOB1"), DocStatus::Sent);
}

bool isSentOrAnswered(const data::Dataset& ds) {
    const std::string state = ds.text("SOOB1");
    return core::isStatus(state, DocStatus::Sent) || core::isStatus(state, DocStatus::Processed) ||
           core::isStatus(state, DocStatus::Refused);
}

// The bookmarks of the rows that satisfy 'match', in the dataset's order.
std::vector<data::Bookmark> findRows(data::Dataset& ds,
                                     const std::function<bool(const data::Dataset&)>& match) {
    std::vector<data::Bookmark> out;
    for (ds.first(); !ds.eof(); ds.next()) {
        if (match(ds)) out.push_back(ds.bookmark());
    }
    return out;
}

// A sent row of a packet: its sending date and number.
bool inSentPacket(const data::Dataset& ds, Date sendingDate, std::int64_t packetNo) {
    return isSent(ds) && ds.integer("NPACH") == packetNo && ds.date("DATOT") == sendingDate;
}

// What one answer does: rows to refuse with their codes, rows to set to "3", and for the
// registers the appendix of a confirmation.
struct Verdicts {
    std::vector<std::pair<data::Bookmark, std::string>> refused;
    std::vector<data::Bookmark> executed;
    std::string appendix;
};

void addExecuted(Verdicts& v, std::vector<data::Bookmark> rows) {
    for (data::Bookmark b : rows) {
        bool taken = false;
        for (const auto& r : v.refused) taken = taken || r.first == b;
        if (!taken) v.executed.push_back(b);
    }
}

// The tables an answer on 'target' changes, opened for the answer and closed afterwards.
class AnswerScope {
  public:
    AnswerScope(AnswerTables& t, AnswerTarget target)
        : t_(t),
          target_(target),
          withImportOut_(target == AnswerTarget::Dok && !t.importOut.path().empty()) {}
    // Creates the accounting program's table when it is missing; only once the answer is known
    // to change something, so that a refused or empty answer leaves no new file behind.
    void createImportOutWhenMissing() {
        if (withImportOut_) createAccountingTableWhenMissing(t_.importOut.path());
    }
    data::Dataset& documents() {
        switch (target_) {
            case AnswerTarget::Dok:
                return t_.dok;
            case AnswerTarget::CurDoc:
                return t_.curDoc;
            case AnswerTarget::FreeDocsToBank:
                return t_.freeDocsToBank;
            case AnswerTarget::CurFiles:
                break;
        }
        return t_.curFiles;
    }
    bool isRegister() const {
        return target_ == AnswerTarget::FreeDocsToBank || target_ == AnswerTarget::CurFiles;
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        switch (target_) {
            case AnswerTarget::Dok:
                out = tableFiles(t_.dok.path());
                break;
            case AnswerTarget::CurDoc:
                out = tableFiles(t_.curDoc.path());
                break;
            case AnswerTarget::FreeDocsToBank:
                out.push_back(t_.freeDocsToBank.path());
                break;
            case AnswerTarget::CurFiles:
                out.push_back(t_.curFiles.path());
                break;
        }
        if (withImportOut_) {
            for (const fs::path& p : tableFiles(t_.importOut.path())) out.push_back(p);
        }
        return out;
    }
    bool withImportOut() const { return withImportOut_; }
    AnswerTables& tables() { return t_; }

  private:
    AnswerTables& t_;
    AnswerTarget target_;
    bool withImportOut_;
};

// Writes the verdicts. The documents' table is open; the files were copied aside by the caller.
void applyVerdicts(AnswerScope& scope, const Verdicts& v) {
    data::Dataset& docs = scope.documents();
    AnswerTables& t = scope.tables();
    std::optional<data::OpenForScope> importOut, otkaz;
    if (scope.withImportOut()) {
        importOut.emplace(t.importOut);
        otkaz.emplace(t.otkaz);
    }
    data::Register* reg = scope.isRegister() ? static_cast<data::Register*>(&docs) : nullptr;
    if (reg) reg->beginBatch();
    try {
        for (const auto& [row, code] : v.refused) {
            if (!docs.gotoBookmark(row)) throw Error("Документ ответа банка не найден");
            docs.edit();
            docs.setText("KODOTK", code);
            core::SetDocumentState(docs, DocStatus::Refused);
            if (importOut) WriteBackVerdict(t.importOut, docs, RefusalVerdict(t.otkaz, code), "4");
        }
        for (data::Bookmark row : v.executed) {
            if (!docs.gotoBookmark(row)) throw Error("Документ ответа банка не найден");
            if (reg && !v.appendix.empty()) {
                docs.edit();
                docs.setText("FILECONTEXT", v.appendix);
            }
            core::SetDocumentState(docs, DocStatus::Processed);
            if (importOut) WriteBackVerdict(t.importOut, docs, kExecutedVerdict, "3");
        }
    } catch (...) {
        if (reg) {
            // What the batch writes now is replaced by the copy put back afterwards.
            if (docs.isEditing()) docs.cancel();
            try {
                reg->endBatch();
            } catch (const Error&) {
            }
        }
        throw;
    }
    if (reg) reg->endBatch();
}

// Finds the rows (plan), then writes them as a whole.
bool applyAnswer(AnswerTables& tables, AnswerTarget target,
                 const std::function<Verdicts(data::Dataset&)>& plan, std::string& ErrText) {
    AnswerScope scope(tables, target);
    data::Dataset& docs = scope.documents();
    const bool wasOpen = docs.isOpen();
    // The rows are found and changed in one opening: a register numbers its rows anew each time
    // it is read, so a position found before a reopening names no row after it.
    std::optional<data::OpenForScope> open;
    open.emplace(docs);
    const Verdicts verdicts = plan(docs);
    if (verdicts.refused.empty() && verdicts.executed.empty()) return true;
    // Copies are put back only when no one else holds the tables open.
    std::optional<FileSnapshot> snapshot;
    if (!wasOpen) snapshot.emplace(scope.files());
    try {
        scope.createImportOutWhenMissing();
        applyVerdicts(scope, verdicts);
    } catch (const Error& e) {
        if (snapshot) {
            open.reset();
            if (docs.isOpen() && !wasOpen) docs.close();
            snapshot->restore();
        }
        ErrText = e.what();
        return false;
    }
    return true;
}

// ---- what an answer must agree with

// A row of a packet this client sent: still sent, or answered since. An answer is held against
// all of them, so that the same answer applied again is still recognised and changes nothing.
bool inPacket(const data::Dataset& ds, Date sendingDate, std::int64_t packetNo) {
    return isSentOrAnswered(ds) && ds.integer("NPACH") == packetNo &&
           ds.date("DATOT") == sendingDate;
}

[[noreturn]] void mismatch(const std::string& what) {
    throw Error("Ответ банка не соответствует отправленному пакету: " + what);
}

std::string dots(Date date) {
    return date.isNull() ? std::string("(нет даты)") : date.toDots();
}

// "№ 3 от 13.12.2026"
std::string packetName(std::int64_t packetNo, Date sendingDate) {
    return "№ " + std::to_string(packetNo) + " от " + dots(sendingDate);
}

const char* answerTableName(AnswerTarget target) {
    switch (target) {
        case AnswerTarget::Dok:
            return "DOK";
        case AnswerTarget::CurDoc:
            return "CURDOC";
        case AnswerTarget::FreeDocsToBank:
            return "FREEDOCSTOBANK";
        case AnswerTarget::CurFiles:
            break;
    }
    return "CURFILES";
}

// The orders carry their amounts and document dates to the bank; the registers send a file
// named by its day number only, so the bank's answer has nothing more of theirs to name.
bool holdsOrders(AnswerTarget target) {
    return target == AnswerTarget::Dok || target == AnswerTarget::CurDoc;
}

// The header lies outside the signature: when it names the body's kind at all, it must name the
// kind the body is.
void checkBodyMaketType(const TTransportRec& transport, std::string_view bodyKind,
                        std::string_view otherName = {}) {
    const std::string type = upperAscii(trimmed(transport.BodyMaketType));
    if (type.empty() || type == bodyKind || (!otherName.empty() && type == upperAscii(otherName)))
        return;
    throw Error("Заголовок файла не соответствует ответу банка: BodyMaketType \"" +
                trimmed(transport.BodyMaketType) + "\", а в файле " + std::string(bodyKind));
}

// ---- XML answers

Verdicts planRefusal(data::Dataset& docs, const TK04Packet& packet, AnswerTarget target,
                     const std::function<bool(const data::Dataset&)>& ofType) {
    const TK04Array& refused = packet.Refusals;
    if (trimmed(packet.EDQuantity) != std::to_string(refused.size())) {
        mismatch("в отказе документов " + std::to_string(refused.size()) + ", а EDQuantity \"" +
                 packet.EDQuantity + "\"");
    }
    Verdicts v;
    // A refusal listing no documents names no packet to execute.
    if (refused.empty()) return v;
    const std::int64_t packetNo = packet.EDPackNo;
    const Date sendingDate = packet.EDDate.isNull() ? refused.front().EDDate : packet.EDDate;
    const bool orders = holdsOrders(target);
    for (const TK04Rec& r : refused) {
        const std::string doc = "документ № " + std::to_string(r.EDNo);
        if (r.EDDate != sendingDate) {
            mismatch(doc + " отправлен " + dots(r.EDDate) + ", а пакет " +
                     packetName(packetNo, sendingDate));
        }
        const std::vector<data::Bookmark> rows = findRows(docs, [&](const data::Dataset& d) {
            if (!ofType(d) || !inPacket(d, sendingDate, packetNo) || d.integer("NPPFOR") != r.EDNo)
                return false;
            return !orders || (d.date("DATFOR") == r.AccDocDate && d.money("SUMDOK") == r.EDSum);
        });
        if (rows.empty()) {
            std::string named = doc;
            if (orders) {
                named += " от " + dots(r.AccDocDate) + " на сумму " + r.EDSum.format();
            }
            mismatch(named + " не найден в пакете " + packetName(packetNo, sendingDate) + " (" +
                     answerTableName(target) + ")");
        }
        docs.gotoBookmark(rows.front());
        if (!isSent(docs)) continue;  // answered before: the verdict given stays
        bool listed = false;
        for (const auto& earlier : v.refused) listed = listed || earlier.first == rows.front();
        if (!listed) v.refused.emplace_back(rows.front(), trimmed(r.ErrorCode));
    }
    // The rest of the packet.
    addExecuted(v, findRows(docs, [&](const data::Dataset& d) {
                    return ofType(d) && inSentPacket(d, sendingDate, packetNo);
                }));
    return v;
}

// An Appendix replaces the content of the rows it confirms. A row that held a document (a data
// packet that edit, copy and print open) must get one that opens too: what will not open is
// refused with the answer, before anything changes.
void requireAppendixOpens(data::Dataset& docs, const std::vector<data::Bookmark>& rows,
                          const std::string& appendix) {
    if (appendix.empty() || !docs.hasField("FILECONTEXT")) return;
    for (data::Bookmark row : rows) {
        docs.gotoBookmark(row);
        if (opensAsDataPacket(docs.text("FILECONTEXT"))) {
            requireOpenableDataPacket(appendix, "Приложение к подтверждению банка");
            return;
        }
    }
}

Verdicts planConfirmation(data::Dataset& docs, const TK03Rec& rec, AnswerTarget target,
                          const std::function<bool(const data::Dataset&)>& ofType) {
    const std::vector<data::Bookmark> rows = findRows(docs, [&](const data::Dataset& d) {
        return ofType(d) && inPacket(d, rec.EDDate, rec.EDPackNo);
    });
    if (rows.empty()) {
        mismatch("пакет " + packetName(rec.EDPackNo, rec.EDDate) + " не найден (" +
                 answerTableName(target) + ")");
    }
    Verdicts v;
    v.appendix = rec.Appendix;
    Money sum;
    for (data::Bookmark row : rows) {
        docs.gotoBookmark(row);
        if (holdsOrders(target)) sum += docs.money("SUMDOK");
        if (isSent(docs)) v.executed.push_back(row);
    }
    if (holdsOrders(target) && sum != rec.EDSum) {
        mismatch("сумма документов пакета № " + std::to_string(rec.EDPackNo) + " " + sum.format() +
                 ", а в подтверждении " + rec.EDSum.format() + " (" + answerTableName(target) +
                 ")");
    }
    requireAppendixOpens(docs, v.executed, v.appendix);
    return v;
}

// ---- where an answer goes

std::vector<std::string> maketsOf(data::Dataset& reg) {
    std::vector<std::string> out;
    data::OpenForScope open(reg);
    for (reg.first(); !reg.eof(); reg.next()) out.push_back(trimmed(reg.text("MAKET")));
    return out;
}

// The register or table the answered type belongs to; raises for a type this client never sent.
AnswerTarget routeAnswer(AnswerTables& tables, const std::string& answerToMaket) {
    if (const auto fixed = answerTarget(answerToMaket)) return *fixed;
    AnswerRouting routing;
    routing.freeDocTags = maketsOf(tables.freeDocsToBank);
    if (tables.pluginTags) {
        for (std::string& tag : tables.pluginTags()) routing.freeDocTags.push_back(std::move(tag));
    }
    routing.curFileTags = maketsOf(tables.curFiles);
    if (const auto target = answerTarget(answerToMaket, routing)) return *target;
    throw Error("Ответ банка на документ неизвестного типа \"" + trimmed(answerToMaket) +
                "\": документы этого типа в банк не отправлялись");
}

// A register's row answers to the type it was sent under; the orders' tables hold one type.
std::function<bool(const data::Dataset&)> ofAnsweredType(AnswerTarget target,
                                                         const std::string& answerToMaket) {
    if (target != AnswerTarget::FreeDocsToBank && target != AnswerTarget::CurFiles) {
        return [](const data::Dataset&) { return true; };
    }
    return [type = upperAscii(trimmed(answerToMaket))](const data::Dataset& d) {
        return upperAscii(trimmed(d.text("MAKET"))) == type;
    };
}

// ---- mode-1 answer tables

std::int64_t numberOr0(const data::Dataset& ds, std::string_view field) {
    return ds.hasField(field) ? ds.integer(field) : 0;
}

bool refusalTableDbf(AnswerTables& tables, const fs::path& file, std::string& ErrText) {
    struct Row {
        std::int64_t nppfor, npach;
        Date datfor, datot;
        std::string koddok, kodotk;
    };
    std::vector<Row> rows;
    {
        xbase::DbfTable answer(file.string(), "Answer");
        answer.setReadOnly(true);
        data::OpenForScope open(answer);
        answer.last();
        if (answer.isEmpty() || numberOr0(answer, "NPPFOR") != kRefusalEndRow) return true;
        for (answer.first(); !answer.eof(); answer.next()) {
            if (numberOr0(answer, "NPPFOR") == kRefusalEndRow) break;
            rows.push_back({answer.integer("NPPFOR"), answer.integer("NPACH"),
                            answer.date("DATFOR"),
                            answer.hasField("DATOT") ? answer.date("DATOT") : Date(),
                            trimmed(answer.text("KODDOK")), trimmed(answer.text("KODOTK"))});
        }
    }
    return applyAnswer(
        tables, AnswerTarget::Dok,
        [&](data::Dataset& docs) {
            Verdicts v;
            Date packetDate;
            for (const Row& r : rows) {
                const auto found = findRows(docs, [&](const data::Dataset& d) {
                    return isSentOrAnswered(d) && d.integer("NPPFOR") == r.nppfor &&
                           d.integer("NPACH") == r.npach && d.date("DATFOR") == r.datfor &&
                           trimmed(d.text("KODDOK")) == r.koddok;
                });
                if (found.empty()) {
                    mismatch("документ № " + std::to_string(r.nppfor) + " от " + dots(r.datfor) +
                             " не найден в пакете № " + std::to_string(r.npach) + " (DOK)");
                }
                docs.gotoBookmark(found.front());
                packetDate = docs.date("DATOT");
                if (!isSent(docs)) continue;
                bool listed = false;
                for (const auto& earlier : v.refused)
                    listed = listed || earlier.first == found.front();
                if (!listed) v.refused.emplace_back(found.front(), r.kodotk);
            }
            if (rows.empty()) return v;
            const Row& last = rows.back();
            if (packetDate.isNull()) packetDate = last.datot;
            addExecuted(v, findRows(docs, [&](const data::Dataset& d) {
                            if (!isSent(d) || d.integer("NPACH") != last.npach ||
                                trimmed(d.text("KODDOK")) != last.koddok) {
                                return false;
                            }
                            // By the sending date when it is known; the table's document date
                            // otherwise.
                            return packetDate.isNull() ? d.date("DATFOR") == last.datfor
                                                       : d.date("DATOT") == packetDate;
                        }));
            return v;
        },
        ErrText);
}

bool confirmationTableDbf(AnswerTables& tables, const fs::path& file, std::string& ErrText) {
    std::optional<ConfirmedPacket> packet;
    {
        xbase::DbfTable answer(file.string(), "Answer");
        answer.setReadOnly(true);
        data::OpenForScope open(answer);
        answer.first();
        if (answer.isEmpty() || numberOr0(answer, "NPPFOR") != kConfirmationRow) return true;
        packet = confirmedPacketOfInfo(answer.text("INFO1"));
    }
    if (!packet) return true;
    return applyAnswer(
        tables, AnswerTarget::Dok,
        [&](data::Dataset& docs) {
            Verdicts v;
            v.executed = findRows(docs, [&](const data::Dataset& d) {
                return inSentPacket(d, packet->sendingDate, packet->packetNo) &&
                       trimmed(d.text("KODDOK")) == "01";
            });
            return v;
        },
        ErrText);
}

}  // namespace

bool ProcessConfirmation(AnswerTables& tables, const TCryptoRec& keys, const fs::path& file,
                         std::string& ErrText) {
    ErrText.clear();
    try {
        if (!IsXMLFile(file)) return confirmationTableDbf(tables, file, ErrText);
        TTransportRec transport;
        transport.SourceFile = file.string();
        TK03Rec rec;
        std::string err;
        if (!ParseConfirmation(transport, keys, rec, err)) {
            ErrText = decryptError(err);
            return false;
        }
        checkBodyMaketType(transport, "EDK03");
        const AnswerTarget target = routeAnswer(tables, transport.AnswerToMaket);
        const auto ofType = ofAnsweredType(target, transport.AnswerToMaket);
        return applyAnswer(
            tables, target,
            [&](data::Dataset& docs) { return planConfirmation(docs, rec, target, ofType); },
            ErrText);
    } catch (const Error& e) {
        ErrText = e.what();
        return false;
    }
}

bool ProcessRefusal(AnswerTables& tables, const TCryptoRec& keys, const fs::path& file,
                    std::string& ErrText) {
    ErrText.clear();
    try {
        if (!IsXMLFile(file)) return refusalTableDbf(tables, file, ErrText);
        TTransportRec transport;
        transport.SourceFile = file.string();
        TK04Packet packet;
        std::string err;
        if (!ParseRefusalPacket(transport, keys, packet, err)) {
            ErrText = decryptError(err);
            return false;
        }
        checkBodyMaketType(transport, "EDK04", "PacketED");
        const AnswerTarget target = routeAnswer(tables, transport.AnswerToMaket);
        const auto ofType = ofAnsweredType(target, transport.AnswerToMaket);
        return applyAnswer(
            tables, target,
            [&](data::Dataset& docs) { return planRefusal(docs, packet, target, ofType); },
            ErrText);
    } catch (const Error& e) {
        ErrText = e.what();
        return false;
    }
}

}  // namespace lv::exchange
