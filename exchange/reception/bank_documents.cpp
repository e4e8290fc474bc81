#include "exchange/reception/bank_documents.h"

#include <elf.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/documents/dok_fields.h"
#include "core/storage/exclusive_hold.h"
#include "core/storage/table_schemas.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/accounting_tables.h"
#include "exchange/reception/file_snapshot.h"
#include "exchange/reception/received_packets.h"
#include "exchange/reception/reception_rules.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/table_writer.h"
#include "platform/xml/xml_document.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::exchange {

namespace fs = std::filesystem;
namespace dokf = core::dokf;

namespace {

// What a packet of the bank's ruble documents is: its root, its packet type and its documents.
constexpr const char* const kBankPacketRoot = "PacketED";
constexpr const char* const kBankPacketType = "01";
constexpr const char* const kBankDocumentTag = "EDK01";

// The key of a stored document: what makes two received documents the same one.
struct DocKey {
    std::int64_t nppfor = 0, npp = 0;
    Date datfor, datot;
    Money sum;
    bool operator==(const DocKey&) const = default;
};

DocKey keyOfRow(const data::Dataset& d) {
    return {d.integer(dokf::NPPFOR), d.integer(dokf::NPP), d.date(dokf::DATFOR),
            d.date(dokf::DATOT), d.money(dokf::SUMDOK)};
}

// The key of a row of the decoded table, a field it lacks counting as empty.
DocKey keyOfValues(const std::vector<std::pair<std::string, data::Value>>& v) {
    DocKey k;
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
    const std::int64_t nppfor = d.EDNo;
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
    const bool withImportIn = !t.importIn.path().empty();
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
            for (const DocKey& o : known) seen = seen || o == k;
            if (seen) continue;
            known.push_back(k);
            fresh.push_back(&r);
        }
    }
    if (fresh.empty()) return;
    std::string ownAccount, ownBic;
    if (withImportIn) {
        createAccountingTableWhenMissing(t.importIn.path());
        data::OpenForScope open(t.sprMain);
        t.sprMain.first();
        if (!t.sprMain.isEmpty()) {
            ownAccount = t.sprMain.text("NSCHPL");
            ownBic = t.sprMain.text("MFOPL");
        }
    }
    std::vector<fs::path> files = tableFiles(t.bankDok.path());
    if (withImportIn) {
        for (const fs::path& p : tableFiles(t.importIn.path())) files.push_back(p);
    }
    std::optional<FileSnapshot> snapshot;
    if (!wasOpen) snapshot.emplace(files);
    try {
        data::OpenForScope open(t.bankDok);
        std::optional<data::OpenForScope> importIn;
        if (withImportIn) importIn.emplace(t.importIn);
        for (const PendingRow* r : fresh) {
            t.bankDok.append();
            r->fill(t.bankDok);
            t.bankDok.post();
            if (withImportIn) AppendImportInRow(t.importIn, t.bankDok, ownAccount, ownBic);
        }
    } catch (...) {
        if (snapshot) snapshot->restore();
        throw;
    }
}

// The header of a transport file is not signed: the decrypted body must itself be a packet of
// the bank's ruble documents, and a header that names the body's kind must name this one. A
// refusal or a confirmation relabelled as kind 01 stores nothing.
void checkBankDocumentsBody(const std::string& bodyMaketType, const std::string& body) {
    const std::string named = trimmed(bodyMaketType);
    if (!named.empty() && !equalNoCase(named, kBankDocumentTag)) {
        throw Error("Ошибка разбора документов - тип документа в заголовке (" + named +
                    ") не совпадает с типом документов из банка (" + kBankDocumentTag + ")");
    }
    xml::ParseOptions options;
    options.maxBytes = kMaxAnswerBytes;
    xml::Document doc;
    try {
        doc = xml::Document::load(body, options);
    } catch (const Error& e) {
        throw Error("Ошибка разбора документов - " + trimmed(e.what(), Blanks::Space));
    }
    const xml::Element root = doc.root();
    const auto notAPacket = [](const std::string& what) {
        return Error("Ошибка разбора документов - файл не является пакетом документов из банка: " +
                     what);
    };
    if (root.name() != kBankPacketRoot) {
        throw notAPacket("корневой элемент " + root.name() + " вместо " + kBankPacketRoot);
    }
    const std::string packetType = trimmed(root.attributeOr("EDPacketType"));
    if (!packetType.empty() && packetType != kBankPacketType) {
        throw notAPacket("тип пакета " + packetType + " вместо " + kBankPacketType);
    }
    for (xml::Element e = root.firstChild(); e; e = e.nextSibling()) {
        if (e.name() != kBankDocumentTag) {
            throw notAPacket("в пакете документ " + e.name() + " вместо " + kBankDocumentTag);
        }
    }
}

bool bankDocumentsXml(BankDocumentTables& t, const TCryptoRec& keys, const fs::path& file,
                      std::string& ErrText) {
    TempDir work;
    TTransportRec transport;
    transport.SourceFile = file.string();
    transport.TargetFile = (work / "tmp.tmp").string();
    std::string err;
    if (!ReadTransportFile(transport, keys, err)) {
        ErrText = decryptError(err);
        return false;
    }
    checkBankDocumentsBody(transport.BodyMaketType, transport.TargetFile);
    TK01Array docs;
    if (!ParseBankDocuments(transport.TargetFile, docs, err)) {
        ErrText = "Ошибка разбора документов - " + trimmed(err, Blanks::Space);
        return false;
    }
    std::vector<PendingRow> rows;
    rows.reserve(docs.size());
    for (const TK01Rec& d : docs) rows.push_back(rowOfDocument(d, transport.To));
    storeBankRows(t, rows);
    return true;
}

bool bankDocumentsDbf(BankDocumentTables& t, const fs::path& file) {
    std::vector<PendingRow> rows;
    xbase::DbfTable source(file.string(), "BankDocs");
    source.setReadOnly(true);
    {
        data::OpenForScope open(source);
        for (source.first(); !source.eof(); source.next()) {
            if (source.hasField("NPP") && source.integer("NPP") == kBankDocumentsEndRow) continue;
            // The decoded table has the layout of the documents tables: its rows go over field
            // by field of equal name, fields the order does not hold included.
            std::vector<std::pair<std::string, data::Value>> values;
            for (const data::FieldDef& f : source.fieldDefs()) {
                values.emplace_back(upperAscii(f.name), source.value(f.name));
            }
            rows.push_back({keyOfValues(values), [values = std::move(values)](data::Dataset& row) {
                                for (const auto& [name, value] : values) {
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
    TCryptoRec crypto = keys;
    std::string err;
    if (!ReadTransportFileToString(doc.header, crypto, doc.body, err)) {
        throw Error(decryptError(err));
    }
    return doc;
}

std::int64_t docNumber(const TTransportRec& h) {
    const std::string n = trimmed(h.BodyDocNumber);
    std::int64_t v = 0;
    if (n.empty() || n.size() > 9) throw Error("Неверный номер документа из банка: " + n);
    for (char c : n) {
        if (c < '0' || c > '9') throw Error("Неверный номер документа из банка: " + n);
        v = v * 10 + (c - '0');
    }
    return v;
}

// The name a received document is kept and offered under: the one rule for names from the
// bank, so that no tab or line break reaches a row, a message or a saved file's name.
std::string storedFileName(const std::string& name, std::int64_t number) {
    return receivedFileName(name, "document_" + std::to_string(number));
}

void fillRegisterRow(data::Register& reg, const ReceivedRegisterDoc& doc, std::int64_t number,
                     Date today) {
    reg.setInteger("NPPFOR", number);
    reg.setInteger("NPACH", number);
    reg.setText("FILENAME", storedFileName(doc.header.BodyOriginalName, number));
    reg.setText("MAKET", doc.header.BodyMaketType);
    reg.setText("NOTE", doc.header.BodyNote);
    reg.setDate("DATRECV", today);
    reg.setText("SOOB1", "1");
    const std::optional<Date> created = Date::parseCompact(trim(doc.header.CreateDate));
    reg.setDate("DATFOR", created ? *created : Date());
    reg.setText("FILECONTEXT", doc.body);
}

bool locateNumber(data::Register& reg, std::int64_t number) {
    for (reg.first(); !reg.eof(); reg.next()) {
        if (reg.integer("NPPFOR") == number) return true;
    }
    return false;
}

// A name from a document that must stay a plain file name.
std::string plainFileName(const std::string& name) {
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

// ---- what a free-form document may do to the installation
//
// The header of the transport file, FILENAME and MAKET with it, is not signed: only the body is.
// So the body must be what the header says it is before anything is stored or replaced: a
// plug-in a Linux shared object, a table the very table it replaces, field for field.

// The table a "SPRAV" document replaces: one of the allow-list whose layout the program knows.
const core::TableSchema& replaceableSchema(const std::string& name) {
    const core::TableSchema* schema = core::schemaOfFile(name);
    if (!isReplaceableTable(name) || !schema || schema->storage != core::TableStorage::Dbf ||
        schema->folder != core::TableFolder::Bases) {
        throw Error("Таблица " + name + " не может быть заменена по документу из банка");
    }
    return *schema;
}

std::string fieldText(const xbase::DbfField& f) {
    std::string out = f.name + ' ' + f.type + '(' + std::to_string(f.length);
    if (f.decimals != 0) out += ',' + std::to_string(f.decimals);
    return out + ')';
}

// Where the received table differs from the layout it must have; empty when it agrees.
std::string layoutDifference(const xbase::DbfStructure& got, const xbase::DbfStructure& want) {
    for (std::size_t i = 0; i < want.fields.size(); ++i) {
        if (i >= got.fields.size()) return "нет поля " + fieldText(want.fields[i]);
        const xbase::DbfField& g = got.fields[i];
        const xbase::DbfField& w = want.fields[i];
        if (!equalNoCase(g.name, w.name) || g.type != w.type || g.length != w.length ||
            g.decimals != w.decimals) {
            return "поле " + std::to_string(i + 1) + ": " + fieldText(g) + " вместо " +
                   fieldText(w);
        }
    }
    if (got.fields.size() > want.fields.size()) {
        return "лишнее поле " + fieldText(got.fields[want.fields.size()]);
    }
    return {};
}

// The body of a "SPRAV" document written into 'work' and read through as the table it replaces:
// the same fields in the same order with the same types, widths and decimals, and every record
// readable to the end. Returns the file; raises lv::Error saying what is wrong.
fs::path checkedTableFile(const core::TableSchema& schema, const std::string& name,
                          const std::string& content, const TempDir& work) {
    const std::string refused = "Присланная банком таблица " + name + " не принята: ";
    const fs::path file = work / std::string(schema.fileName);
    writeFileAtomic(file, content);
    const xbase::DbfStructure want =
        xbase::parseFieldDefinitions(core::fieldDefinitions(schema.id));
    try {
        xbase::DbfTable table(file.string(), std::string(schema.name));
        table.setReadOnly(true);
        data::OpenForScope open(table);
        const std::string difference = layoutDifference(table.structure(), want);
        if (!difference.empty()) throw Error(difference);
        // A table cut short opens with the records it still has; the header says how many
        // the bank sent, and every one of them must be there.
        xbase::DbfHeader header;
        (void)xbase::parseHeader(content, name, header);
        const std::uint64_t whole =
            content.size() < static_cast<std::size_t>(header.headerLength)
                ? 0
                : (content.size() - static_cast<std::size_t>(header.headerLength)) /
                      static_cast<std::size_t>(header.recordLength);
        if (whole < header.recordCount) {
            throw Error("в файле " + std::to_string(whole) + " записей из " +
                        std::to_string(header.recordCount));
        }
        const int fields = static_cast<int>(table.fieldDefs().size());
        table.setShowDeleted(true);
        for (table.first(); !table.eof(); table.next()) {
            for (int i = 0; i < fields; ++i) (void)table.value(i);
        }
    } catch (const Error& e) {
        throw Error(refused + e.what());
    }
    return file;
}

// Puts the checked table in place of the one in 'basesDir': written beside it and renamed over
// it, its index rebuilt from the new records (or dropped for a table without tags), while the
// old table is held exclusively so that no one writes to it meanwhile.
void replaceTable(const fs::path& basesDir, const core::TableSchema& schema,
                  const fs::path& checked) {
    const std::optional<fs::path> existing = findExisting(basesDir, schema.fileName);
    const fs::path target = existing ? *existing : basesDir / std::string(schema.newName);
    xbase::DbfTable old(target.string(), std::string(schema.name));
    std::optional<core::ExclusiveHold> hold;
    if (existing) {
        try {
            hold.emplace(old);
        } catch (const SharingError&) {
            throw Error("Таблица " + target.filename().string() +
                        " открыта другой программой; замена отложена");
        } catch (const Error&) {
            // A damaged table is replaced all the same: the new one is whole.
        }
    }
    xbase::DbfTable source(checked.string(), std::string(schema.name));
    source.setReadOnly(true);
    data::OpenForScope open(source);
    const xbase::DbfStructure structure =
        xbase::parseFieldDefinitions(core::fieldDefinitions(schema.id));
    xbase::TableWriter writer(
        target.string(), structure,
        schema.tags.empty() ? xbase::IndexAfterWrite::Dropped : xbase::IndexAfterWrite::Rebuilt,
        schema.tags);
    writer.addAll(source);
    writer.commit();
}

// The file name of a "PLUGIN" document: a plain name of a shared library.
std::string pluginFileName(const std::string& fileName) {
    const std::string name = plainFileName(fileName);
    if (name.size() <= 3 || !name.ends_with(".so")) {
        throw Error("Недопустимое имя модуля в документе из банка - " + name);
    }
    return name;
}

// The machine a plug-in must be built for: the one this program runs on.
#if defined(__x86_64__)
constexpr unsigned kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kOwnMachine = EM_386;
#elif defined(__riscv)
constexpr unsigned kOwnMachine = EM_RISCV;
#else
#error "the ELF machine of this build is not named"
#endif

// Whether [offset, offset + size) lies within a file of 'total' bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

// Why 'bytes' is not a Linux shared object this program can load: an ELF file of this machine,
// word size and byte order, of type ET_DYN, whose program headers (with a loadable segment and
// the dynamic section) and section headers, and every segment and section they name, lie within
// the file. Empty when it is one. A library of another machine would replace a working plug-in
// with one that never loads; a header alone is no library.
std::string sharedObjectFault(const std::string& bytes) {
    using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
    using Phdr = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;
    using Shdr = std::conditional_t<sizeof(void*) == 8, Elf64_Shdr, Elf32_Shdr>;
    const std::string notLibrary = "файл не является разделяемой библиотекой Linux";
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return notLibrary;
    constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char ownData =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (static_cast<unsigned char>(bytes[EI_CLASS]) != ownClass ||
        static_cast<unsigned char>(bytes[EI_DATA]) != ownData ||
        static_cast<unsigned char>(bytes[EI_VERSION]) != EV_CURRENT) {
        return notLibrary + " этой разрядности и порядка байтов";
    }
    if (bytes.size() < sizeof(Ehdr)) return notLibrary;
    Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (h.e_type != ET_DYN || h.e_version != EV_CURRENT) return notLibrary;
    if (h.e_machine != kOwnMachine) {
        return "библиотека собрана для другой машины (код " + std::to_string(h.e_machine) +
               ", нужен " + std::to_string(kOwnMachine) + ")";
    }
    const std::string cut = "файл не содержит того, что указано в его заголовке ELF";
    const std::uint64_t total = bytes.size();
    if (h.e_ehsize != sizeof(Ehdr) || h.e_phentsize != sizeof(Phdr) || h.e_phnum == 0 ||
        !within(h.e_phoff, std::uint64_t{h.e_phnum} * sizeof(Phdr), total)) {
        return cut;
    }
    bool loadable = false;
    bool dynamic = false;
    for (std::size_t i = 0; i < h.e_phnum; ++i) {
        Phdr p;
        std::memcpy(&p, bytes.data() + h.e_phoff + i * sizeof(Phdr), sizeof p);
        if (!within(p.p_offset, p.p_filesz, total)) return cut;
        loadable = loadable || p.p_type == PT_LOAD;
        dynamic = dynamic || p.p_type == PT_DYNAMIC;
    }
    if (!loadable || !dynamic) return cut;
    if (h.e_shnum != 0) {
        if (h.e_shentsize != sizeof(Shdr) ||
            !within(h.e_shoff, std::uint64_t{h.e_shnum} * sizeof(Shdr), total)) {
            return cut;
        }
        for (std::size_t i = 0; i < h.e_shnum; ++i) {
            Shdr sh;
            std::memcpy(&sh, bytes.data() + h.e_shoff + i * sizeof(Shdr), sizeof sh);
            if (sh.sh_type != SHT_NOBITS && !within(sh.sh_offset, sh.sh_size, total)) return cut;
        }
    }
    return {};
}

void checkPlugin(const std::string& name, const std::string& content) {
    const std::string fault = sharedObjectFault(content);
    if (!fault.empty()) {
        throw Error("Присланный банком модуль " + name + " не принят: " + fault);
    }
}

// A name the register's FILENAME cannot hold whole would be cut there, and a plug-in or table
// installed later from the row would get another name than the one checked.
void requireWholeName(const std::string& name, const data::Register& reg) {
    const int field = reg.requireField("FILENAME");
    const int width = reg.fieldDefs()[static_cast<std::size_t>(field)].length;
    if (width > 0 && utf8Length(name) > static_cast<std::size_t>(width)) {
        throw Error("Недопустимое имя файла в документе из банка (длиннее " +
                    std::to_string(width) + " символов) - " +
                    std::string(utf8Prefix(name, static_cast<std::size_t>(width))) + "...");
    }
}

// Refuses a free-form document whose action the body does not bear out; checked before the
// document is stored, so that a refused one leaves the register as it was.
void checkFreeDocAction(const ReceivedRegisterDoc& doc, const data::Register& reg) {
    const std::string maket = upperUtf8(trimmed(doc.header.BodyMaketType));
    if (maket == "PLUGIN") {
        const std::string name = pluginFileName(doc.header.BodyOriginalName);
        requireWholeName(name, reg);
        checkPlugin(name, doc.body);
    } else if (maket == "SPRAV") {
        const std::string name = plainFileName(doc.header.BodyOriginalName);
        requireWholeName(name, reg);
        TempDir work;
        (void)checkedTableFile(replaceableSchema(name), name, doc.body, work);
    }
}

}  // namespace

bool isReplaceableTable(std::string_view fileName) {
    for (std::string_view t : kReplaceableTables) {
        if (equalNoCase(t, fileName)) return true;
    }
    return false;
}

bool ProcessBankDocuments(BankDocumentTables& tables, const TCryptoRec& keys, const fs::path& file,
                          std::string& ErrText) {
    ErrText.clear();
    try {
        if (IsXMLFile(file)) return bankDocumentsXml(tables, keys, file, ErrText);
        return bankDocumentsDbf(tables, file);
    } catch (const Error& e) {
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
        checkFreeDocAction(doc, reg);
        if (locateNumber(reg, number)) {
            reg.edit();
        } else {
            reg.append();
        }
        fillRegisterRow(reg, doc, number, services.today());
        reg.post();
    } catch (const Error& e) {
        Msg = e.what();
        return false;
    }
    const bool ok = ProcessFreeDocFromBank(reg, number, services, Msg);
    if (ok && !Msg.empty()) services.prompt.info("Внимание", Msg);
    return ok;
}

bool ReceiveCurrencyDocs(data::Register& reg, const TCryptoRec& keys, const fs::path& file,
                         const std::function<Date()>& today, std::string& Msg) {
    Msg.clear();
    try {
        const ReceivedRegisterDoc doc = decryptRegisterDoc(keys, file);
        const std::int64_t number = docNumber(doc.header);
        const std::string maket = upperUtf8(trimmed(doc.header.BodyMaketType));
        if (maket == kCurrencyNoticeMaket) {
            // The notice is opened when the operator processes it: one that will not open is
            // refused now, not then.
            requireOpenableDataPacket(doc.body, "Валютный документ из банка №" +
                                                    std::to_string(number) + " (" + maket + ")");
        }
        data::OpenForScope open(reg);
        if (locateNumber(reg, number)) {
            Msg = "Валютный документ из банка №" + std::to_string(number) +
                  " уже получен ранее; файл отложен в ErrorFiles";
            return false;
        }
        reg.append();
        fillRegisterRow(reg, doc, number, today());
        reg.post();
        return true;
    } catch (const Error& e) {
        Msg = e.what();
        return false;
    }
}

bool ProcessFreeDocFromBank(data::Register& reg, std::int64_t NPPFOR, FreeDocServices& services,
                            std::string& Msg) {
    Msg.clear();
    const bool wasOpen = reg.isOpen();
    try {
        data::OpenForScope open(reg);
        if (!wasOpen && !locateNumber(reg, NPPFOR)) {
            throw Error("Не найден документ  из банка произвольного типа №- " +
                        std::to_string(NPPFOR));
        }
        const std::string fileName = trimmed(reg.text("FILENAME"));
        const std::string maket = upperUtf8(trimmed(reg.text("MAKET")));
        const std::string note = trimmed(reg.text("NOTE"));
        const std::string content = reg.text("FILECONTEXT");
        std::string state;
        bool ok = true;
        if (maket == "PLUGIN") {
            const std::string name = pluginFileName(fileName);
            checkPlugin(name, content);
            const PromptButton answer =
                services.prompt.ask(PromptIcon::Question, "Внимание",
                                    "Банк прислал модуль для документов произвольного типа " +
                                        name + "\n[" + note + "]\nУстановить его?",
                                    PromptButton::Yes | PromptButton::No, PromptButton::No);
            if (answer != PromptButton::Yes) {
                Msg = "Модуль для документов произвольного типа " + name +
                      " не установлен; он хранится в списке документов из банка";
                return true;
            }
            const fs::path target = resolvePath(services.layout.pluginsDir, name);
            std::error_code ec;
            fs::create_directories(services.layout.pluginsDir, ec);
            if (fs::exists(target, ec) && !fs::remove(target, ec)) {
                throw Error("Ошибка удаления старой версии плагина - " + fileName);
            }
            writeFileAtomic(target, content);
            Msg = "Добавлен (заменен) модуль для документов произвольного типа \n[" + note + ']';
            state = "2";
        } else if (maket == "SPRAV") {
            const std::string name = plainFileName(fileName);
            const core::TableSchema& schema = replaceableSchema(name);
            TempDir work;
            replaceTable(services.layout.basesDir, schema,
                         checkedTableFile(schema, name, content, work));
            Msg = "Обработано изменение таблицы данных - " + fileName + "\n[" + note + ']';
            state = "2";
        } else {
            // The dialog proposes the base name only: a name from the bank never picks a folder.
            const std::string offered = storedFileName(fileName, NPPFOR);
            const std::optional<fs::path> chosen =
                services.saveFileDialog
                    ? services.saveFileDialog(offered,
                                              "Сохранить файл - " + fileName + " [" + note + "]?")
                    : std::nullopt;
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
        reg.edit();
        reg.setText("SOOB1", state);
        reg.post();
        return ok;
    } catch (const Error& e) {
        if (reg.isEditing()) reg.cancel();
        Msg = e.what();
        return false;
    }
}

}  // namespace lv::exchange
