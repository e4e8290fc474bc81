/*
 * Stores documents received from the bank into its tables. ProcessBankDocuments takes a packet
 * either as an encrypted XML transport file, decrypted and parsed into payment orders, or as a DBF
 * table whose fields are copied by name. Both paths turn each document into a PendingRow made of a
 * DocKey and a fill function. storeBankRows then appends only rows whose key is neither in BANKDOK
 * nor earlier in the same packet, each with its ImportIn row. ReceiveFreeDocs and
 * ReceiveCurrencyDocs decrypt a single document into a register row keyed by its number, and
 * ProcessFreeDocFromBank acts on a free-form row according to its MAKET and records the outcome in
 * SOOB1.
 */
#include "exchange/bank_documents.h"

#include <optional>
#include <vector>

#include "core/dok_fields.h"
#include "exchange/accounting_tables.h"
#include "exchange/answer_parsers.h"
#include "exchange/file_snapshot.h"
#include "exchange/reception_rules.h"
#include "exchange/transport_file.h"
#include "exchange/xml_common.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/table_writer.h"
#include "rubdocs/payment_order.h"

namespace lv::exchange {

namespace fs = std::filesystem;
namespace dokf = core::dokf;

namespace {

// The key of a stored document: what makes two received documents the same one.
struct DocKey {
    // Two documents count as the same one only when all five values match, so a different sum or
    // date makes a new row even when the numbers are equal.
    std::int64_t nppfor = 0, npp = 0;
    Date datfor, datot;
    Money sum;
    bool operator==(const DocKey&) const = default;
};

// Reads the key from the current row of an open dataset, using the same five fields that
// keyOfValues and rowOfDocument fill.
DocKey keyOfRow(const data::Dataset& d) {
    return {d.integer(dokf::NPPFOR), d.integer(dokf::NPP), d.date(dokf::DATFOR),
            d.date(dokf::DATOT), d.money(dokf::SUMDOK)};
}

// The key of a row of the decoded table, a field it lacks counting as empty.
DocKey keyOfValues(const std::vector<std::pair<std::string, data::Value>>& v) {
    DocKey k;
    // Names are compared exactly, so callers must pass them upper-cased. A name met twice keeps
    // its last value, and a key field absent from the row stays at its default.
    for (const auto& [name, value] : v) {
        if (name == dokf::NPPFOR) k.nppfor = value.asInteger();
        if (name == dokf::NPP) k.npp = value.asInteger();
        if (name == dokf::DATFOR) k.datfor = value.asDate();
        if (name == dokf::DATOT) k.datot = value.asDate();
        if (name == dokf::SUMDOK) k.sum = value.asMoney();
    }
    return k;
}

// One row to be added to BANKDOK: its key, and what fills the appended row.
struct PendingRow {
    DocKey key;
    // Called once, on the row just appended to BANKDOK and before it is posted. It owns copies of
    // everything it writes, so it can run after the source it was made from is gone.
    std::function<void(data::Dataset&)> fill;
};

// A document of the bank's packet as a payment order: names, bank names and the purpose whole,
// cut into the row's pieces by the order's writer.
rubdocs::PaymentOrder orderOfDocument(const TK01Rec& d, const std::string& kodb) {
    rubdocs::PaymentOrder o;
    o.mailbox = kodb;
    o.paymentKind = d.PaytKind;
    o.docKind = d.TransKind;
    o.priority = d.Priority;
    o.sentOn = d.EDDate;
    o.writtenOffOn = d.ChargeOffDate;
    o.term = d.PayDate;
    o.date = d.AccDocDate;
    o.amount = d.EDSum;
    o.number = d.AccDocNo;
    o.payer = {d.PayerINN,      d.PayerName,       d.PayerAcc,
               d.NamePayerBank, d.BICPayerBank,    d.CorrAccPayerBank,
               d.CityPayerBank, d.RegionPayerBank, d.PayerKPP};
    o.payee = {d.PayeeINN,      d.PayeeName,       d.PayeeAcc,
               d.NamePayeeBank, d.BICPayeeBank,    d.CorrAccPayeeBank,
               d.CityPayeeBank, d.RegionPayeeBank, d.PayeeKPP};
    o.purpose = d.Purpose;
    o.vatLine = d.PurposeNDS;
    o.budget = {d.NalogDrawerStatus, d.NalogCBC,   d.NalogOKATO,   d.NalogPaytReason,
                d.NalogTaxPeriod,    d.NalogDocNo, d.NalogDocDate, d.NalogTaxPaytKind};
    return o;
}

PendingRow rowOfDocument(const TK01Rec& d, const std::string& kodb) {
    rubdocs::PaymentOrder o = orderOfDocument(d, kodb);
    // EDNo goes both into the key's nppfor and, through the fill below, into NPPFOR, so a later
    // reception finds this row through keyOfRow.
    const std::int64_t nppfor = d.EDNo;
    // Matches keyOfRow field by field: NPP from AccDocNo, DATFOR from AccDocDate, DATOT from
    // EDDate and SUMDOK from EDSum; duplicate detection holds only while these agree with what
    // ends up stored.
    DocKey key{nppfor, d.AccDocNo, d.AccDocDate, d.EDDate, d.EDSum};
    return {key, [o = std::move(o), nppfor](data::Dataset& row) {
                writePaymentOrder(o, row);
                // The order never writes the day's number; in a row from the bank it is the
                // bank's number of the document.
                if (row.hasField(dokf::NPPFOR))
                    row.setValue(dokf::NPPFOR, data::Value::integer(nppfor));
            }};
}

// Stores the rows that BANKDOK does not hold yet, with their ImportIn rows, as a whole.
void storeBankRows(BankDocumentTables& t, const std::vector<PendingRow>& rows) {
    // An empty ImportIn path means no ImportIn rows are written and SPRMAIN is not read.
    const bool withImportIn = !t.importIn.path().empty();
    // Taken before any opening below, because only a table that was closed on entry gets its files
    // snapshotted for restoring.
    const bool wasOpen = t.bankDok.isOpen();
    std::vector<const PendingRow*> fresh;
    {
        data::OpenForScope open(t.bankDok);
        std::vector<DocKey> known;
        // From the first row: a document stored before stands anywhere in the table.
        for (t.bankDok.first(); !t.bankDok.eof(); t.bankDok.next()) {
            known.push_back(keyOfRow(t.bankDok));
        }
        for (const PendingRow& r : rows) {
            const DocKey& k = r.key;
            bool seen = false;
            // Linear scan over every known key, so a row is compared against the stored rows and
            // against rows accepted before it in this batch.
            for (const DocKey& o : known) seen = seen || o == k;
            if (seen) continue;
            // Adding the accepted key makes a second copy of a document within the same packet a
            // duplicate too: of two equal keys, only the first is stored.
            known.push_back(k);
            fresh.push_back(&r);
        }
    }
    // With nothing new, neither table is touched or created.
    if (fresh.empty()) return;
    std::string ownAccount, ownBic;
    if (withImportIn) {
        createAccountingTableWhenMissing(t.importIn.path());
        data::OpenForScope open(t.sprMain);
        // The own account and BIC come from the first SPRMAIN row; an empty SPRMAIN leaves both
        // empty for the ImportIn rows.
        t.sprMain.first();
        if (!t.sprMain.isEmpty()) {
            ownAccount = t.sprMain.text("NSCHPL");
            ownBic = t.sprMain.text("MFOPL");
        }
    }
    // The files of both tables are captured together, so a failure midway puts BANKDOK and
    // ImportIn back to the same earlier state.
    std::vector<fs::path> files = tableFiles(t.bankDok.path());
    if (withImportIn) {
        for (const fs::path& p : tableFiles(t.importIn.path())) files.push_back(p);
    }
    std::optional<FileSnapshot> snapshot;
    // A table already open on entry is left to the caller, so no snapshot is taken for it.
    if (!wasOpen) snapshot.emplace(files);
    try {
        data::OpenForScope open(t.bankDok);
        std::optional<data::OpenForScope> importIn;
        if (withImportIn) importIn.emplace(t.importIn);
        for (const PendingRow* r : fresh) {
            // Each BANKDOK row is filled and posted before AppendImportInRow is given it, so every
            // ImportIn row follows the BANKDOK row just stored.
            t.bankDok.append();
            r->fill(t.bankDok);
            t.bankDok.post();
            if (withImportIn) AppendImportInRow(t.importIn, t.bankDok, ownAccount, ownBic);
        }
    } catch (...) {
        // Any exception, whether from fill, post or the ImportIn row, restores the files and is
        // rethrown; ProcessBankDocuments turns it into ErrText.
        if (snapshot) snapshot->restore();
        throw;
    }
}

bool bankDocumentsXml(BankDocumentTables& t, const TCryptoRec& keys, const fs::path& file,
                      std::string& ErrText) {
    // The decrypted packet is written to tmp.tmp inside this call's own temporary directory.
    TempDir work;
    TTransportRec transport;
    transport.SourceFile = file.string();
    transport.TargetFile = (work / "tmp.tmp").string();
    std::string err;
    if (!ReadTransportFile(transport, keys, err)) {
        ErrText = decryptError(err);
        return false;
    }
    TK01Array docs;
    if (!ParseBankDocuments(transport.TargetFile, docs, err)) {
        ErrText = "Ошибка разбора документов - " + trimmed(err, Blanks::Space);
        return false;
    }
    std::vector<PendingRow> rows;
    rows.reserve(docs.size());
    // transport.To, which ReadTransportFile fills in, becomes each order's mailbox.
    for (const TK01Rec& d : docs) rows.push_back(rowOfDocument(d, transport.To));
    storeBankRows(t, rows);
    return true;
}

bool bankDocumentsDbf(BankDocumentTables& t, const fs::path& file) {
    std::vector<PendingRow> rows;
    xbase::DbfTable source(file.string(), "BankDocs");
    // The source is only read; storeBankRows writes to BANKDOK alone.
    source.setReadOnly(true);
    {
        data::OpenForScope open(source);
        for (source.first(); !source.eof(); source.next()) {
            // A row whose NPP equals kBankDocumentsEndRow is not stored as a document; in a table
            // without an NPP field, no row is skipped.
            if (source.hasField("NPP") && source.integer("NPP") == kBankDocumentsEndRow) continue;
            // The decoded table has the layout of the documents tables: its rows go over field
            // by field of equal name, fields the order does not hold included.
            std::vector<std::pair<std::string, data::Value>> values;
            for (const data::FieldDef& f : source.fieldDefs()) {
                // Names are upper-cased here because keyOfValues and the fill below compare them
                // as given.
                values.emplace_back(upperAscii(f.name), source.value(f.name));
            }
            rows.push_back({keyOfValues(values), [values = std::move(values)](data::Dataset& row) {
                                for (const auto& [name, value] : values) {
                                    // Fields BANKDOK lacks are dropped silently, and fields the
                                    // source lacks keep the appended row's defaults.
                                    if (row.hasField(name)) row.setValue(name, value);
                                }
                            }});
        }
    }
    storeBankRows(t, rows);
    return true;
}

// The header and body of a received free-form or currency-control document.
struct ReceivedRegisterDoc {
    TTransportRec header;
    std::string body;
};

ReceivedRegisterDoc decryptRegisterDoc(const TCryptoRec& keys, const fs::path& file) {
    ReceivedRegisterDoc doc;
    doc.header.SourceFile = file.string();
    // The call is given a copy of the keys, not the caller's own.
    TCryptoRec crypto = keys;
    std::string err;
    if (!ReadTransportFileToString(doc.header, crypto, doc.body, err)) {
        // A failure is thrown rather than returned; both callers catch it and report it in Msg.
        throw Error(decryptError(err));
    }
    return doc;
}

std::int64_t docNumber(const TTransportRec& h) {
    // Only 1 to 9 decimal digits after trimming are accepted, so the value stays below
    // 1,000,000,000; a sign, an inner blank or a letter is refused. For "0042" the loop gives 0,
    // 0, 4 and then 42.
    const std::string n = trimmed(h.BodyDocNumber);
    std::int64_t v = 0;
    if (n.empty() || n.size() > 9) throw Error("Неверный номер документа из банка: " + n);
    for (char c : n) {
        if (c < '0' || c > '9') throw Error("Неверный номер документа из банка: " + n);
        v = v * 10 + (c - '0');
    }
    return v;
}

void fillRegisterRow(data::Register& reg, const ReceivedRegisterDoc& doc, std::int64_t number,
                     Date today) {
    // NPPFOR and NPACH both hold the bank's number, and locateNumber finds the row by NPPFOR.
    reg.setInteger("NPPFOR", number);
    reg.setInteger("NPACH", number);
    reg.setText("FILENAME", doc.header.BodyOriginalName);
    reg.setText("MAKET", doc.header.BodyMaketType);
    reg.setText("NOTE", doc.header.BodyNote);
    reg.setDate("DATRECV", today);
    // SOOB1 "1" marks a freshly stored row; ProcessFreeDocFromBank later sets "2", "3" or "4".
    reg.setText("SOOB1", "1");
    // An empty or unreadable creation date leaves DATFOR as an empty Date rather than failing the
    // reception.
    const std::optional<Date> created = Date::parseCompact(trim(doc.header.CreateDate));
    reg.setDate("DATFOR", created ? *created : Date());
    reg.setText("FILECONTEXT", doc.body);
}

// Scans from the first row. On a match the register stays on that row for edit; otherwise it ends
// at eof.
bool locateNumber(data::Register& reg, std::int64_t number) {
    for (reg.first(); !reg.eof(); reg.next()) {
        if (reg.integer("NPPFOR") == number) return true;
    }
    return false;
}

// A name from a document that must stay a plain file name.
std::string plainFileName(const std::string& name) {
    // After trimming, the name must equal its own base name, so a name with a directory part, or
    // with no base at all, is refused. Bytes below 0x20 are refused too; UTF-8 letter bytes are
    // 0x80 and above and pass.
    const std::string trimmedName = trimmed(name);
    const std::optional<std::string> base = baseNameOnly(trimmedName);
    if (!base || *base != trimmedName) {
        throw Error("Недопустимое имя файла в документе из банка - " + trimmedName);
    }
    for (unsigned char c : *base) {
        if (c < 0x20) throw Error("Недопустимое имя файла в документе из банка - " + trimmedName);
    }
    return *base;
}

}  // namespace

// Case-insensitive lookup in kReplaceableTables; only the names listed there may be replaced by a
// SPRAV document.
bool isReplaceableTable(std::string_view fileName) {
    for (std::string_view t : kReplaceableTables) {
        if (equalNoCase(t, fileName)) return true;
    }
    return false;
}

bool ProcessBankDocuments(BankDocumentTables& tables, const TCryptoRec& keys, const fs::path& file,
                          std::string& ErrText) {
    // Cleared first so that a true result always comes with an empty ErrText.
    ErrText.clear();
    try {
        // IsXMLFile chooses the path; any other file is read as a DBF table.
        if (IsXMLFile(file)) return bankDocumentsXml(tables, keys, file, ErrText);
        return bankDocumentsDbf(tables, file);
    } catch (const std::exception& e) {
        ErrText = e.what();
        return false;
    }
}

bool ReceiveFreeDocs(data::Register& reg, const TCryptoRec& keys, const fs::path& file,
                     FreeDocServices& services, std::string& Msg) {
    Msg.clear();
    std::int64_t number = 0;
    try {
        const ReceivedRegisterDoc doc = decryptRegisterDoc(keys, file);
        number = docNumber(doc.header);
        data::OpenForScope open(reg);
        // A number already in the register is received again over the same row, which is refilled
        // and processed anew; currency documents refuse a repeat instead.
        if (locateNumber(reg, number)) {
            reg.edit();
        } else {
            reg.append();
        }
        fillRegisterRow(reg, doc, number, services.today());
        reg.post();
    } catch (const std::exception& e) {
        Msg = e.what();
        return false;
    }
    // Runs outside the try, so its failures come back in Msg from the call itself rather than
    // through the catch above.
    const bool ok = ProcessFreeDocFromBank(reg, number, services, Msg);
    // Only a successful processing shows its message here; on failure, Msg is left for the caller
    // to report.
    if (ok && !Msg.empty()) services.prompt.info("Внимание", Msg);
    return ok;
}

bool ReceiveCurrencyDocs(data::Register& reg, const TCryptoRec& keys, const fs::path& file,
                         const std::function<Date()>& today, std::string& Msg) {
    Msg.clear();
    try {
        const ReceivedRegisterDoc doc = decryptRegisterDoc(keys, file);
        const std::int64_t number = docNumber(doc.header);
        data::OpenForScope open(reg);
        // A currency document's number is accepted only once; a second reception is refused and
        // nothing is written.
        if (locateNumber(reg, number)) {
            Msg = "Валютный документ из банка №" + std::to_string(number) +
                  " уже получен ранее; файл отложен в ErrorFiles";
            return false;
        }
        reg.append();
        fillRegisterRow(reg, doc, number, today());
        reg.post();
        return true;
    } catch (const std::exception& e) {
        Msg = e.what();
        return false;
    }
}

bool ProcessFreeDocFromBank(data::Register& reg, std::int64_t NPPFOR, FreeDocServices& services,
                            std::string& Msg) {
    Msg.clear();
    // A register open on entry is assumed to be on the document's row already; only a register
    // closed on entry is searched for NPPFOR.
    const bool wasOpen = reg.isOpen();
    try {
        data::OpenForScope open(reg);
        if (!wasOpen && !locateNumber(reg, NPPFOR)) {
            throw Error("Не найден документ  из банка произвольного типа №- " +
                        std::to_string(NPPFOR));
        }
        const std::string fileName = trimmed(reg.text("FILENAME"));
        // Upper-cased so that MAKET matches PLUGIN or SPRAV in any case.
        const std::string maket = upperUtf8(trimmed(reg.text("MAKET")));
        const std::string note = trimmed(reg.text("NOTE"));
        const std::string content = reg.text("FILECONTEXT");
        std::string state;
        bool ok = true;
        if (maket == "PLUGIN") {
            const std::string name = plainFileName(fileName);
            const PromptButton answer =
                services.prompt.ask(PromptIcon::Question, "Внимание",
                                    "Банк прислал модуль для документов произвольного типа " +
                                        name + "\n[" + note + "]\nУстановить его?",
                                    PromptButton::Yes | PromptButton::No, PromptButton::No);
            if (answer != PromptButton::Yes) {
                Msg = "Модуль для документов произвольного типа " + name +
                      " не установлен; он хранится в списке документов из банка";
                // Declining leaves the row unchanged: SOOB1 is not updated, and the result is
                // still true.
                return true;
            }
            const fs::path target = resolvePath(services.layout.pluginsDir, name);
            std::error_code ec;
            fs::create_directories(services.layout.pluginsDir, ec);
            // An old file that cannot be removed stops the install with an error before anything
            // is written.
            if (fs::exists(target, ec) && !fs::remove(target, ec)) {
                throw Error("Ошибка удаления старой версии плагина - " + fileName);
            }
            writeFileAtomic(target, content);
            Msg = "Добавлен (заменен) модуль для документов произвольного типа \n[" + note + ']';
            state = "2";
        } else if (maket == "SPRAV") {
            const std::string name = plainFileName(fileName);
            // Only tables listed by isReplaceableTable may be overwritten from a bank document.
            if (!isReplaceableTable(name)) {
                throw Error("Таблица " + name + " не может быть заменена по документу из банка");
            }
            const fs::path target = resolvePath(services.layout.basesDir, name);
            // The new table replaces the old one in one rename; its old index would describe
            // other records, so it goes and is built again when the table is next opened.
            writeFileAtomic(target, content);
            const fs::path index = xbase::indexFileFor(target.string());
            std::error_code ec;
            fs::remove(index, ec);
            Msg = "Обработано изменение таблицы данных - " + fileName + "\n[" + note + ']';
            state = "2";
        } else {
            // Without a save dialog, the document counts as refused, the same as a cancelled
            // dialog.
            const std::optional<fs::path> chosen =
                services.saveFileDialog
                    ? services.saveFileDialog(fileName,
                                              "Сохранить файл - " + fileName + " [" + note + "]?")
                    : std::nullopt;
            // SOOB1 then records the outcome: "3" for saved, or "4" for refused, which also makes
            // the result false.
            if (chosen) {
                writeFileAtomic(*chosen, content);
                Msg = "Документ с файлом - " + fileName + " сохранен на диске";
                state = "3";
            } else {
                Msg = "Получен отказ при попытке сохранить документ с файлом - " + fileName +
                      " на диске";
                state = "4";
                ok = false;
            }
        }
        // The state is written only after the file work succeeded, so any throw before this point
        // leaves SOOB1 as it was.
        reg.edit();
        reg.setText("SOOB1", state);
        reg.post();
        return ok;
    } catch (const std::exception& e) {
        // Cancels the edit begun above when setText or post fails, so the register is not left in
        // edit mode.
        if (reg.isEditing()) reg.cancel();
        Msg = e.what();
        return false;
    }
}

}  // namespace lv::exchange
