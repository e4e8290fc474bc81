#include "rubdocs/exchange1c_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/documents/dok_fields.h"
#include "platform/base/byte_image_set.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/flush_behind.h"
#include "platform/base/money.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directory_defaults.h"
#include "rubdocs/key_image.h"
#include "rubdocs/payment_order.h"

namespace lv::rubdocs::ex1c {

namespace {

namespace fs = std::filesystem;
namespace dokf = core::dokf;

constexpr std::string_view kExchangeFolder = "Exchange1C";
constexpr std::string_view kDefaultExportName = "Export.txt";
constexpr std::string_view kExportFailure = "Ошибка выгрузки данных: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::int64_t kExportProgressStep = 1024;
// The sections go to the file a megabyte at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;
// How many times the file is written over when the documents change under the export.
constexpr int kExportAttempts = 3;

// A total over many rows can pass what 64 bits of kopecks hold only in theory (92,000 rows of
// the widest amount); the sum is kept wider so that it is never wrong.
__extension__ using WideKopecks = __int128;

// The writers below put their bytes at `to` into room made beforehand and move `to` past them.

// An amount in its shortest form: "1500.5", "1500", "0.05", "-12.3". At most 44 bytes.
void writeExchangeAmount(char*& to, WideKopecks kopecks) {
    if (kopecks < 0) {
        *to++ = '-';
        kopecks = -kopecks;
    }
    const WideKopecks rubles = kopecks / 100;
    const int cents = static_cast<int>(kopecks % 100);
    char digits[48];
    int n = 0;
    WideKopecks r = rubles;
    // A sum of a year's documents may need the wide division; a document's amount never does.
    for (; r > static_cast<WideKopecks>(UINT64_MAX); r /= 10) {
        digits[n++] = static_cast<char>('0' + static_cast<int>(r % 10));
    }
    auto small = static_cast<std::uint64_t>(r);
    do {
        digits[n++] = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small > 0);
    while (n > 0) *to++ = digits[--n];
    if (cents == 0) return;
    *to++ = '.';
    *to++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *to++ = static_cast<char>('0' + cents % 10);
}

// A whole number in decimal, as std::to_string writes it. At most 20 bytes.
void writeExchangeInteger(char*& to, std::int64_t v) {
    char digits[24];
    std::size_t n = sizeof digits;
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[--n] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m > 0);
    if (v < 0) digits[--n] = '-';
    std::memcpy(to, digits + n, sizeof digits - n);
    to += sizeof digits - n;
}

// The room a date takes at most.
constexpr std::size_t kDateRoom = 32;

// A date as dd.mm.yyyy, nothing for an empty date; toDots() without its formatting machinery, for
// the three dates of each of a year's documents.
void writeExchangeDate(char*& to, Date d) {
    if (d.isNull()) return;
    const auto two = [&to](int v) {
        *to++ = static_cast<char>('0' + v / 10 % 10);
        *to++ = static_cast<char>('0' + v % 10);
    };
    two(d.day());
    *to++ = '.';
    two(d.month());
    *to++ = '.';
    const int year = d.year();
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        const std::string y = d.toDots().substr(6);
        const std::size_t n = std::min(y.size(), kDateRoom - 6);
        std::memcpy(to, y.data(), n);
        to += n;
    }
}

// UTF-8 text in Windows-1251 as fromUtf8 converts it; the Cyrillic letters, nearly all of a
// section that is not ASCII, through a table of their two-byte forms. A character never takes
// more bytes in Windows-1251 than in UTF-8: utf8.size() bytes of room are enough.
void writeInCp1251(char*& to, std::string_view utf8) {
    static const std::array<char, 128> kCyrillic = [] {
        std::array<char, 128> t{};
        for (char32_t i = 0; i < 128; ++i) {
            t[i] = static_cast<char>(byteOf(0x400 + i, CodePage::Cp1251));
        }
        return t;
    }();
    const char* from = utf8.data();
    const char* const stop = from + utf8.size();
    while (from < stop) {
        const auto lead = static_cast<unsigned char>(*from);
        if (lead < 0x80) {
            *to++ = *from++;
            continue;
        }
        if ((lead == 0xD0 || lead == 0xD1) && from + 1 < stop &&
            (static_cast<unsigned char>(from[1]) & 0xC0) == 0x80) {
            *to++ = kCyrillic[static_cast<std::size_t>(
                (lead - 0xD0) * 64 + (static_cast<unsigned char>(from[1]) & 0x3F))];
            from += 2;
            continue;
        }
        const char* next = from + 1;
        while (next < stop && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        const std::string other = fromUtf8(
            std::string_view(from, static_cast<std::size_t>(next - from)), CodePage::Cp1251);
        for (char c : other) *to++ = c;
        from = next;
    }
}

// A total's text: "0.00" while it is not above zero.
std::string exchangeTotalText(WideKopecks total) {
    if (total <= 0) return "0.00";
    char text[48];
    char* end = text;
    writeExchangeAmount(end, total);
    return std::string(text, end);
}

// The client's account and a document's account name the same account when they are equal
// without the blanks around them (the account filter and the date lines agree on this).
bool sameExchangeAccount(std::string_view a, std::string_view b) {
    return trim(a) == trim(b);
}

// ВидПлатежа by KODPL: 1 by mail, 2 by telegraph, 3 electronic, 0 for anything else (the line is
// then left out).
int exchangePaymentKind(std::string_view kodpl) {
    const std::string_view kind = trim(kodpl);
    if (kind == "001") return 1;
    if (kind == "002") return 2;
    if (kind == "003") return 3;
    return 0;
}

// What decides whether a row is written, and the values of its section that are not texts. The
// decisions are taken on the texts as the table holds them, before any conversion for the file.
struct ExportRowHead {
    std::optional<std::int64_t> number;
    Date date;
    std::optional<std::int64_t> amount;  // kopecks
    Date sentOn;
    Date writtenOffOn;
    Date term;
    bool payerIsClient = false;
    bool payeeIsClient = false;
    bool refused = false;  // state "4" (refused by the bank) or "6" (found bad)
    std::string key;       // the image of the export key (exportKeyImage)
};

// The export key of a row as bytes: a mark of which of NPP, DATOT and SUMDOK are there, those
// that are, then the payer's and payee's accounts and BICs in UTF-8 (key_image.h). Two rows are
// one document exactly when their images are equal: no two different keys share an image ("1" +
// "23" and "12" + "3" are two documents).
void exportKeyImage(std::string& out, const std::optional<std::int64_t>& npp, Date datot,
                    const std::optional<std::int64_t>& kopecks,
                    std::initializer_list<std::string_view> texts) {
    const std::optional<std::int64_t> day =
        datot.isNull() ? std::nullopt : std::optional<std::int64_t>(datot.delphiDay());
    // On the stack; in a string only for texts wider than any field of DOK.
    char onStack[256];
    std::string wide;
    if (documentKeyRoom(texts) > sizeof onStack) wide.resize(documentKeyRoom(texts));
    char* const image = wide.empty() ? onStack : wide.data();
    const char* const end = putDocumentKey(image, npp, day, kopecks, texts);
    out.assign(image, static_cast<std::size_t>(end - image));
}

// The texts of a section, by where they lie among a reader's texts: a party's texts from the
// party's first one.
constexpr std::size_t kInnText = 0;
constexpr std::size_t kNameText = 1;
constexpr std::size_t kAccountText = 2;
constexpr std::size_t kBankNameText = 3;
constexpr std::size_t kBicText = 4;
constexpr std::size_t kCorrAccountText = 5;
constexpr std::size_t kCityText = 6;
constexpr std::size_t kRegionText = 7;
constexpr std::size_t kKppText = 8;
constexpr std::size_t kPartyTexts = 9;
constexpr std::size_t kDocKindText = 0;
constexpr std::size_t kPriorityText = 1;
constexpr std::size_t kPayerTexts = 2;
constexpr std::size_t kPayeeTexts = kPayerTexts + kPartyTexts;
constexpr std::size_t kPurposeText = kPayeeTexts + kPartyTexts;
constexpr std::size_t kVatLineText = kPurposeText + 1;
constexpr std::size_t kBudgetTexts = kVatLineText + 1;  // POLE101, POLE104 .. POLE110
constexpr std::size_t kSectionTexts = kBudgetTexts + 8;

// A reader of the rows of one table for the export (OrderRowReader, RecordRowReader):
//   Date date(int field): a date of the current row, as its value() gives it;
//   void readHead(ExportRowHead&): the current row's head; throws lv::Error when a value of the
//       row cannot be read;
//   std::size_t textRoom(): the room the texts of the row whose head was read last take at most
//       in Windows-1251;
//   void writeText(std::size_t slot, char*& to): one of those texts in Windows-1251;
//   bool hasRegion(std::size_t party): the party's region is not blank;
//   int paymentKind(): exchangePaymentKind of KODPL;
//   std::string_view kindCode(): KODDOK without the blanks around it.

// Any dataset: each row read whole into a PaymentOrder, its texts converted from UTF-8.
class OrderRowReader {
  public:
    OrderRowReader(const data::Dataset& table, std::string_view account)
        : table_(table), reader_(table), account_(account) {}

    Date date(int field) const { return table_.value(field).asDate(); }

    void readHead(ExportRowHead& h) {
        doc_ = reader_.read();
        h.number = doc_.number;
        h.date = doc_.date;
        h.amount = doc_.amount ? std::optional(doc_.amount->kopecks()) : std::nullopt;
        h.sentOn = doc_.sentOn;
        h.writtenOffOn = doc_.writtenOffOn;
        h.term = doc_.term;
        h.payerIsClient = sameExchangeAccount(doc_.payer.account, account_);
        h.payeeIsClient = sameExchangeAccount(doc_.payee.account, account_);
        h.refused = doc_.state == "4" || doc_.state == "6";
        exportKeyImage(h.key, doc_.number, doc_.sentOn, h.amount,
                       {doc_.payer.account, doc_.payee.account, doc_.payer.bic, doc_.payee.bic});
    }

    std::size_t textRoom() const {
        std::size_t room = 0;
        for (std::size_t slot = 0; slot < kSectionTexts; ++slot) room += text(slot).size();
        return room;
    }
    void writeText(std::size_t slot, char*& to) const { writeInCp1251(to, text(slot)); }
    bool hasRegion(std::size_t party) const {
        return !trim((party == kPayerTexts ? doc_.payer : doc_.payee).region).empty();
    }
    int paymentKind() const { return exchangePaymentKind(doc_.paymentKind); }
    std::string_view kindCode() const { return trim(doc_.docKind); }

  private:
    const std::string& text(std::size_t slot) const {
        if (slot == kDocKindText) return doc_.docKind;
        if (slot == kPriorityText) return doc_.priority;
        if (slot < kPurposeText) {
            const Party& p = slot < kPayeeTexts ? doc_.payer : doc_.payee;
            const std::string* const party[] = {&p.inn,      &p.name,   &p.account,
                                                &p.bankName, &p.bic,    &p.corrAccount,
                                                &p.city,     &p.region, &p.kpp};
            return *party[(slot - kPayerTexts) % kPartyTexts];
        }
        if (slot == kPurposeText) return doc_.purpose;
        if (slot == kVatLineText) return doc_.vatLine;
        const BudgetFields& b = doc_.budget;
        const std::string* const budget[] = {&b.payerStatus, &b.classification, &b.okato,
                                             &b.basis,       &b.period,         &b.docNumber,
                                             &b.docDate,     &b.paymentType};
        return *budget[slot - kBudgetTexts];
    }

    const data::Dataset& table_;
    PaymentOrderReader reader_;
    std::string_view account_;
    PaymentOrder doc_;
};

// A table of DBF files: the texts taken straight from the record's bytes in the DOS code page
// and recoded byte by byte, with no UTF-8 between; the same values, decisions and bytes as
// OrderRowReader gives. The other values are read as PaymentOrderReader reads them, those the
// section does not show too, so that a row that cannot be read fails here as well.
class RecordRowReader {
  public:
    // Null when the table is not a DBF table, or a text the export reads is not a character
    // field there, or PaymentOrderReader would read the table another way.
    static std::unique_ptr<RecordRowReader> forTable(const data::Dataset& table,
                                                     std::string_view account) {
        const auto* dbf = dynamic_cast<const xbase::DbfTable*>(&table);
        if (dbf == nullptr) return nullptr;
        std::unique_ptr<RecordRowReader> r(new RecordRowReader(*dbf, account));
        const auto& fields = dbf->structure().fields;
        std::vector<int> texts(r->texts_.begin(), r->texts_.end());
        for (const auto& more : r->secondPieces_)
            texts.insert(texts.end(), more.begin(), more.end());
        texts.push_back(r->paymentKind_);
        texts.push_back(r->state_);
        for (int f : texts) {
            if (f >= 0 && fields[static_cast<std::size_t>(f)].type != 'C') return nullptr;
        }
        if (r->state_ < 0 || r->checkedInts_.back() < 0 || dbf->fieldIndex(dokf::POMETKA) < 0) {
            return nullptr;
        }
        return r;
    }

    void readHead(ExportRowHead& h) {
        h.number = optionalInteger(number_);
        h.date = date(date_);
        h.amount = optionalKopecks(amount_);
        h.sentOn = date(sentOn_);
        h.writtenOffOn = date(writtenOffOn_);
        h.term = date(term_);
        for (int f : checkedInts_) {
            if (f >= 0) static_cast<void>(optionalInteger(f));
        }
        static_cast<void>(date(checkedDate_));

        record_ = table_.recordData();
        const std::string_view payerAccount = text(texts_[kPayerTexts + kAccountText]);
        const std::string_view payeeAccount = text(texts_[kPayeeTexts + kAccountText]);
        h.payerIsClient = account_ && trim(payerAccount) == *account_;
        h.payeeIsClient = account_ && trim(payeeAccount) == *account_;
        const std::string_view state = trim(text(state_));
        h.refused = state == "4" || state == "6";
        exportKeyImage(h.key, h.number, h.sentOn, h.amount,
                       {asUtf8(payerAccount, 0), asUtf8(payeeAccount, 1),
                        asUtf8(text(texts_[kPayerTexts + kBicText]), 2),
                        asUtf8(text(texts_[kPayeeTexts + kBicText]), 3)});
    }

    // A date of the current row, as its value() gives it.
    Date date(int field) const {
        const auto day = field < 0 ? std::nullopt : RecordKeyField(table_, field, -1);
        return day ? Date::fromDelphiDay(*day) : Date();
    }

    std::size_t textRoom() const { return textRoom_; }

    void writeText(std::size_t slot, char*& to) const {
        const int more = secondPieces_[slot][0];
        if (more == -2) {
            to = writeCp866AsCp1251(text(texts_[slot]), to);
            return;
        }
        // The pieces joined as core::JoinPieces joins them: every piece before the last one
        // that is not empty padded with blanks to its width (the same width for each).
        const std::array<std::string_view, 3> pieces{text(texts_[slot]), text(more),
                                                     text(secondPieces_[slot][1])};
        std::size_t last = slot == kPurposeText ? 3 : 2;
        while (last > 0 && pieces[last - 1].empty()) --last;
        const std::size_t width = slot == kPurposeText ? kPurposePiece
                                  : (slot - kPayerTexts) % kPartyTexts == kNameText
                                      ? kNameFirstPiece
                                      : kBankNamePiece;
        for (std::size_t i = 0; i < last; ++i) {
            to = writeCp866AsCp1251(pieces[i], to);
            if (i + 1 < last && pieces[i].size() < width) {
                std::memset(to, ' ', width - pieces[i].size());
                to += width - pieces[i].size();
            }
        }
    }

    bool hasRegion(std::size_t party) const {
        return !trim(text(texts_[party + kRegionText])).empty();
    }
    int paymentKind() const { return exchangePaymentKind(text(paymentKind_)); }
    std::string_view kindCode() const { return trim(text(texts_[kDocKindText])); }

  private:
    RecordRowReader(const xbase::DbfTable& table, std::string_view account) : table_(table) {
        const auto field = [&table](const char* name) { return table.fieldIndex(name); };
        number_ = field(dokf::NPP);
        date_ = field(dokf::DATFOR);
        amount_ = field(dokf::SUMDOK);
        sentOn_ = field(dokf::DATOT);
        writtenOffOn_ = field(dokf::DATUS);
        term_ = field(dokf::SROKPL);
        paymentKind_ = field(dokf::KODPL);
        state_ = field(dokf::SOOB1);
        checkedInts_ = {field(dokf::NPACH),   field(dokf::NPPWH),    field(dokf::KLUCH),
                        field(dokf::IDKLUCH), field(dokf::IDKLUCH2), field(dokf::NPPFOR1),
                        field(dokf::NPPFOR)};
        checkedDate_ = field(dokf::DATFOR1);
        texts_.fill(-1);
        secondPieces_.fill({-2, -1});  // -2: a text of one field
        texts_[kDocKindText] = field(dokf::KODDOK);
        texts_[kPriorityText] = field(dokf::OCHPL);
        for (const auto& [base, f] :
             {std::pair{kPayerTexts, &dokf::PAYER}, std::pair{kPayeeTexts, &dokf::PAYEE}}) {
            texts_[base + kInnText] = field(f->inn);
            texts_[base + kNameText] = field(f->name1);
            secondPieces_[base + kNameText] = {field(f->name2), -1};
            texts_[base + kAccountText] = field(f->account);
            texts_[base + kBankNameText] = field(f->bankName1);
            secondPieces_[base + kBankNameText] = {field(f->bankName2), -1};
            texts_[base + kBicText] = field(f->bic);
            texts_[base + kCorrAccountText] = field(f->corrAccount);
            texts_[base + kCityText] = field(f->city);
            texts_[base + kRegionText] = field(f->region);
            texts_[base + kKppText] = field(f->kpp);
        }
        texts_[kPurposeText] = field(dokf::INFO1);
        secondPieces_[kPurposeText] = {field(dokf::INFO2), field(dokf::INFO3)};
        texts_[kVatLineText] = field(dokf::INFO4);
        std::size_t slot = kBudgetTexts;
        for (const char* name : {dokf::POLE101, dokf::POLE104, dokf::POLE105, dokf::POLE106,
                                 dokf::POLE107, dokf::POLE108, dokf::POLE109, dokf::POLE110}) {
            texts_[slot++] = field(name);
        }
        // Each byte of a record gives one byte of text; the pieces' padding at most their widths.
        textRoom_ = static_cast<std::size_t>(table.structure().recordLength) +
                    2 * (kNameFirstPiece + kBankNamePiece) + 2 * kPurposePiece;
        const std::string_view trimmedAccount = trim(account);
        std::string inTable = fromUtf8(trimmedAccount, CodePage::Cp866);
        // An account the DOS code page cannot spell matches no row.
        if (toUtf8(inTable, CodePage::Cp866) == trimmedAccount) account_ = std::move(inTable);
    }

    // A character field's bytes without the blanks and NULs after them; empty for a field the
    // table lacks.
    std::string_view text(int field) const {
        if (field < 0) return {};
        const xbase::DbfField& f = table_.structure().fields[static_cast<std::size_t>(field)];
        return trimRight(std::string_view(record_ + f.offset, static_cast<std::size_t>(f.length)),
                         Blanks::SpaceNul);
    }

    // A key text as the row's value gives it, in UTF-8.
    std::string_view asUtf8(std::string_view cp866, std::size_t scratch) {
        if (allAscii(cp866)) return cp866;
        keyTexts_[scratch] = toUtf8(cp866, CodePage::Cp866);
        return keyTexts_[scratch];
    }

    std::optional<std::int64_t> optionalInteger(int field) const {
        return field < 0 ? std::nullopt : RecordKeyField(table_, field, 0);
    }
    std::optional<std::int64_t> optionalKopecks(int field) const {
        return field < 0 ? std::nullopt : RecordKeyField(table_, field, 2);
    }

    const xbase::DbfTable& table_;
    std::optional<std::string> account_;  // the client's account in the DOS code page
    const char* record_ = nullptr;
    int number_ = -1, date_ = -1, amount_ = -1, sentOn_ = -1, writtenOffOn_ = -1, term_ = -1;
    int paymentKind_ = -1, state_ = -1, checkedDate_ = -1;
    std::vector<int> checkedInts_;
    std::array<int, kSectionTexts> texts_{};
    // The further pieces of a text of several fields (-1: a piece the table lacks).
    std::array<std::array<int, 2>, kSectionTexts> secondPieces_{};
    std::size_t textRoom_ = 0;
    std::array<std::string, 4> keyTexts_;
};
// The keys of a document section's lines, with their "=" (the closing word without), in the order
// the accounting program reads them.
constexpr std::string_view kSectionKeys[] = {
    "СекцияДокумент=",
    "Номер=",
    "Дата=",
    "Сумма=",
    "КвитанцияДата=",
    "КвитанцияВремя=",
    "КвитанцияСодержание=",
    "ПлательщикСчет=",
    "ДатаСписано=",
    "ПлательщикИНН=",
    "ПлательщикКПП=",
    "Плательщик1=",
    "ПлательщикБанк1=",
    "ПлательщикБанк2=",
    "ПлательщикБИК=",
    "ПлательщикКорсчет=",
    "ПолучательСчет=",
    "ДатаПоступило=",
    "ПолучательИНН=",
    "ПолучательКПП=",
    "Получатель1=",
    "ПолучательБанк1=",
    "ПолучательБанк2=",
    "ПолучательБИК=",
    "ПолучательКорсчет=",
    "ВидПлатежа=",
    "ВидОплаты=",
    "СтатусСоставителя=",
    "ПоказательКБК=",
    "ОКАТО=",
    "ПоказательОснования=",
    "ПоказательПериода=",
    "ПоказательНомера=",
    "ПоказательДаты=",
    "ПоказательТипа=",
    "СрокПлатежа=",
    "Очередность=",
    "НазначениеПлатежа=",
    "НазначениеПлатежа1=",
    "НазначениеПлатежа2=",
    "СрокАкцепта=",
    "ВидАккредитива=",
    "УсловиеОплаты1=",
    "УсловиеОплаты2=",
    "УсловиеОплаты3=",
    "ПлатежПоПредст=",
    "ДополнУсловия=",
    "НомерСчетаПоставщика=",
    "ДатаОтсылкиДок=",
    "КонецДокумента",
};
constexpr std::size_t kSectionLines = std::size(kSectionKeys);
static_assert(kSectionLines == 50);

// The lines whose value is always empty: the receipt's three, and those from СрокАкцепта to the
// closing word.
constexpr bool alwaysEmptyLine(std::size_t line) {
    return (line >= 4 && line <= 6) || line >= 40;
}

// The constant bytes of a section in Windows-1251, converted once. leads[i], for a line with a
// value, is what goes before the value: the end of the line before, the lines always empty
// since, and the line's key; leads[kSectionLines] ends the section.
struct SectionWords {
    std::array<std::string, kSectionLines + 1> leads;
    std::array<std::string, 4> paymentKinds;
    std::size_t room = 0;  // all of them together

    static const SectionWords& get() {
        static const SectionWords words = [] {
            SectionWords w;
            std::string run;
            for (std::size_t i = 0; i < kSectionLines; ++i) {
                if (i > 0) run += kLineEnd;
                run += fromUtf8(kSectionKeys[i], CodePage::Cp1251);
                if (!alwaysEmptyLine(i)) w.leads[i] = std::exchange(run, {});
            }
            w.leads[kSectionLines] = run + std::string(kLineEnd);
            for (const std::string& l : w.leads) w.room += l.size();
            w.paymentKinds = {std::string(), fromUtf8("Почтой", CodePage::Cp1251),
                              fromUtf8("Телеграфом", CodePage::Cp1251),
                              fromUtf8("Электронно", CodePage::Cp1251)};
            for (const std::string& k : w.paymentKinds) w.room += k.size();
            return w;
        }();
        return words;
    }
};

bool inExportPeriod(Date d, Date start, Date end) {
    return !d.isNull() && d >= start && d <= end;
}

// What the export failed on while writing the file: a table (the message to show) rather than
// the file.
struct ExportTableFailure {
    std::string text;
};
// A write into the export file failed.
struct ExportFileFailure {};
// The totals the header was written with are not those of the documents written after it: the
// tables changed between the two passes.
struct ExportTotalsChanged {};

// The tables of one export, each with the message that names it when a row of it cannot be read.
struct WalkedTable {
    data::Dataset* table;
    std::string_view failure;
    bool credit;
    bool passRefused;  // a debit document refused or found bad is passed over
};

// One export under way. The file is written in two passes over the tables: the first finds the
// count and the totals the header holds before the documents, the second writes the sections
// straight into the file after the header and checks that it comes to the same totals.
class ExchangeFileWriter {
  public:
    ExchangeFileWriter(const ExportRequest& request, const Progress& progress,
                       std::vector<WalkedTable> tables, std::int64_t rows)
        : request_(request),
          account_(trim(request.account)),
          progress_(progress),
          tables_(std::move(tables)),
          rows_(rows),
          words_(SectionWords::get()) {}

    // The first pass: the count and the totals, nothing written. Throws lv::Error.
    void count() {
        walkAll();
        headerCredit_ = credit_;
        headerDebit_ = debit_;
    }

    int documents() const { return count_; }

    // Writes the whole file, in Windows-1251, into `out` (open for writing, empty): the header
    // with the totals of the pass before, then the second pass's sections. Throws
    // ExportTableFailure, ExportFileFailure, or ExportTotalsChanged with the totals now found
    // kept for the next attempt.
    void writeFile(TempFile& out) {
        FlushBehind flushBehind(out.fd());
        out_ = &out;
        flushBehind_ = &flushBehind;
        written_ = 0;
        size_ = 0;
        const auto done = [this] {
            out_ = nullptr;
            flushBehind_ = nullptr;
        };
        try {
            putBytes(fromUtf8(headerText(), CodePage::Cp1251));
            try {
                walkAll();
            } catch (const Error& e) {
                throw ExportTableFailure{e.what()};
            }
            putBytes(fromUtf8("КонецФайла", CodePage::Cp1251));
            putBytes(kLineEnd);
            flush();
        } catch (...) {
            done();
            throw;
        }
        done();
        if (flushBehind.finish() != 0) throw ExportFileFailure{};
        if (credit_ != headerCredit_ || debit_ != headerDebit_) {
            headerCredit_ = credit_;
            headerDebit_ = debit_;
            throw ExportTotalsChanged{};
        }
    }

  private:
    void walkAll() {
        keys_.clear(static_cast<std::size_t>(std::max<std::int64_t>(rows_, 0)), 96);
        count_ = 0;
        credit_ = 0;
        debit_ = 0;
        for (const WalkedTable& t : tables_) {
            data::Dataset& table = *t.table;
            const int dateField = table.requireField(t.credit ? "DATOT" : "DATFOR");
            if (const auto record = RecordRowReader::forTable(table, account_)) {
                walk(*record, t, dateField);
            } else {
                OrderRowReader order(table, account_);
                walk(order, t, dateField);
            }
        }
    }

    // Credit documents: the bank's operation date in the period, the payee being the client.
    // Debit documents: the document date in the period; with `passRefused` a document refused
    // or found bad is passed over once its key is remembered.
    template <class Reader>
    void walk(Reader& reader, const WalkedTable& t, int dateField) {
        data::Dataset& table = *t.table;
        for (table.first(); !table.eof(); table.next()) {
            tick();
            if (!inExportPeriod(reader.date(dateField), request_.start, request_.end)) {
                continue;
            }
            try {
                reader.readHead(head_);
                if (t.credit && !head_.payeeIsClient) continue;
                if (!keys_.insert(head_.key)) continue;
                if (t.passRefused && head_.refused) continue;
                if (out_ != nullptr) WriteDocument(head_, reader);
                ++count_;
                (t.credit ? credit_ : debit_) += head_.amount.value_or(0);
            } catch (const Error&) {
                throw Error(std::string(t.failure));
            }
        }
    }

    // Each row is walked twice, once for the totals and once for its section: the progress
    // hears half the rows walked.
    void tick() {
        ++walked_;
        if (progress_ && walked_ % kExportProgressStep == 0) {
            progress_(std::min(walked_ / 2, rows_), rows_);
        }
    }

    // The header in UTF-8, with the totals of the first pass.
    std::string headerText() const {
        std::string head;
        const auto line = [&head](std::string_view key, std::string_view value) {
            head.append(key).append(value).append(kLineEnd);
        };
        const std::string start = request_.start.toDots();
        const std::string end = request_.end.toDots();
        const DateTime& now = request_.now;
        line("1CClientBankExchange", {});
        line("ВерсияФормата=1.01", {});
        line("Кодировка=Windows", {});
        line("Отправитель=", trim(request_.senderTitle));
        line("Получатель=1С:Предприятие", {});
        line("ДатаСоздания=", now.date().toDots());
        line("ВремяСоздания=", now.format().substr(11));
        line("ДатаНачала=", start);
        line("ДатаКонца=", end);
        line("РасчСчет=", request_.account);
        line("СекцияРасчСчет", {});
        line("ДатаНачала=", start);
        line("ДатаКонца=", end);
        line("РасчСчет=", request_.account);
        line("НачальныйОстаток=", request_.openingBalance);
        line("ВсегоПоступило=", exchangeTotalText(headerCredit_));
        line("ВсегоСписано=", exchangeTotalText(headerDebit_));
        line("КонечныйОстаток=0.00", {});
        line("КонецРасчСчет", {});
        return head;
    }

    // Room for `n` more bytes at the end of the buffer: what it holds goes to the file first
    // when it has not that room.
    char* makeRoom(std::size_t n) {
        if (size_ + n > capacity_) {
            flush();
            if (n > capacity_) {
                capacity_ = std::max(n, kWriteChunk + kWriteChunk / 4);
                buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
            }
        }
        return buffer_.get() + size_;
    }
    // The bytes up to `end` are now part of the buffer; a megabyte of them goes to the file.
    void used(const char* end) {
        size_ = static_cast<std::size_t>(end - buffer_.get());
        if (size_ >= kWriteChunk) flush();
    }
    void putBytes(std::string_view bytes) {
        char* to = makeRoom(bytes.size());
        std::memcpy(to, bytes.data(), bytes.size());
        used(to + bytes.size());
    }

    // The buffer into the file; every few megabytes the file is flushed to the disk behind the
    // writer, so that the flush before the rename finds little left to do.
    void flush() {
        if (size_ == 0) return;
        try {
            out_->write(std::string_view(buffer_.get(), size_));
        } catch (const Error&) {
            throw ExportFileFailure{};
        }
        written_ += size_;
        size_ = 0;
        flushBehind_->written(written_);
    }

    // The document kind's name in Windows-1251; the last one is kept, for most documents are of
    // one kind.
    std::string_view kindName(std::string_view code) {
        if (!kindKnown_ || code != kindCode_) {
            kindCode_ = code;
            kindName_ = fromUtf8(DocKindName(code), CodePage::Cp1251);
            kindKnown_ = true;
        }
        return kindName_;
    }

    // One document section, in Windows-1251, written into room made for the most it can take.
    template <class Reader>
    void WriteDocument(const ExportRowHead& h, const Reader& r) {
        const SectionWords& w = words_;
        const std::string_view kind = kindName(r.kindCode());
        constexpr std::size_t kNumbersRoom = 3 * kDateRoom + 24 + 48 + 2 * 2;
        char* to = makeRoom(w.room + kind.size() + 2 * r.textRoom() + kNumbersRoom);
        const auto bytes = [&to](std::string_view s) {
            std::memcpy(to, s.data(), s.size());
            to += s.size();
        };
        const auto lead = [&](std::size_t line) { bytes(w.leads[line]); };
        const auto text = [&](std::size_t slot) { r.writeText(slot, to); };
        const auto party = [&](std::size_t base, std::size_t firstLine) {
            lead(firstLine);
            text(base + kInnText);
            lead(firstLine + 1);
            text(base + kKppText);
            lead(firstLine + 2);
            text(base + kNameText);
            lead(firstLine + 3);
            text(base + kBankNameText);
            lead(firstLine + 4);
            text(base + kCityText);
            if (r.hasRegion(base)) {
                bytes(", ");
                text(base + kRegionText);
            }
            lead(firstLine + 5);
            text(base + kBicText);
            lead(firstLine + 6);
            text(base + kCorrAccountText);
        };

        lead(0);  // СекцияДокумент
        bytes(kind);
        lead(1);  // Номер
        if (h.number) writeExchangeInteger(to, *h.number);
        lead(2);  // Дата
        writeExchangeDate(to, h.date);
        lead(3);  // Сумма
        if (h.amount) writeExchangeAmount(to, *h.amount);
        lead(7);  // ПлательщикСчет, after the receipt's empty lines
        text(kPayerTexts + kAccountText);
        lead(8);  // ДатаСписано
        if (h.payerIsClient)
            writeExchangeDate(to, h.writtenOffOn.isNull() ? h.date : h.writtenOffOn);
        party(kPayerTexts, 9);
        lead(16);  // ПолучательСчет
        text(kPayeeTexts + kAccountText);
        lead(17);  // ДатаПоступило
        if (h.payeeIsClient) writeExchangeDate(to, h.writtenOffOn);
        party(kPayeeTexts, 18);
        if (const int paymentKind = r.paymentKind(); paymentKind != 0) {
            lead(25);  // ВидПлатежа, only with a payment kind
            bytes(w.paymentKinds[static_cast<std::size_t>(paymentKind)]);
        }
        lead(26);  // ВидОплаты
        text(kDocKindText);
        for (std::size_t i = 0; i < 8; ++i) {
            lead(27 + i);  // СтатусСоставителя .. ПоказательТипа
            text(kBudgetTexts + i);
        }
        lead(35);  // СрокПлатежа
        if (request_.needSrokPlt) writeExchangeDate(to, h.term);
        lead(36);  // Очередность
        text(kPriorityText);
        lead(37);  // НазначениеПлатежа: the purpose, a blank, the VAT line
        const char* const purpose = to;
        text(kPurposeText);
        const std::string_view purposeBytes(purpose, static_cast<std::size_t>(to - purpose));
        *to++ = ' ';
        const char* const vat = to;
        text(kVatLineText);
        const std::string_view vatBytes(vat, static_cast<std::size_t>(to - vat));
        lead(38);  // НазначениеПлатежа1
        bytes(purposeBytes);
        lead(39);  // НазначениеПлатежа2
        bytes(vatBytes);
        lead(kSectionLines);  // the empty lines and КонецДокумента
        used(to);
    }

    const ExportRequest& request_;
    std::string_view account_;
    const Progress& progress_;
    std::vector<WalkedTable> tables_;
    std::int64_t rows_;
    const SectionWords& words_;
    std::int64_t walked_ = 0;
    ByteImageSet keys_;  // the export keys met so far
    ExportRowHead head_;
    bool kindKnown_ = false;
    std::string kindCode_;
    std::string kindName_;
    TempFile* out_ = nullptr;             // while the sections are written
    FlushBehind* flushBehind_ = nullptr;  // the same
    std::uint64_t written_ = 0;
    std::unique_ptr<char[]> buffer_;  // what is not yet in the file
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    int count_ = 0;
    WideKopecks credit_ = 0;
    WideKopecks debit_ = 0;
    WideKopecks headerCredit_ = 0;
    WideKopecks headerDebit_ = 0;
};

// The previous export, kept open across the rename that replaces it so that the file system
// frees it at the close, off the user's wait, and not in the rename: -1 where there is none, or
// where the rename frees nothing (another name links the file) or it is not a plain file.
int openReplacedExport(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) return fd;
    ::close(fd);
    return -1;
}

// Writes the exchange file under a private name beside the old one, flushes it and renames it
// over the old one: a failure at any step leaves the old export as it was, and the temporary
// file is removed.
template <class Fill>
void replaceExportFile(const fs::path& file, Fill&& fill) {
    const fs::path dir = file.parent_path();
    const mode_t mode = replacementFileMode(file);
    TempFile temp(dir, '.' + file.filename().string() + '.', ".tmp");
    if (::fchmod(temp.fd(), mode) != 0) {
        throw Error("Ошибка записи в файл " + temp.path().string() + ": " +
                    std::generic_category().message(errno));
    }
    fill(temp);
    temp.sync();
    temp.close();
    const int replaced = openReplacedExport(file);
    if (fileOps().rename(temp.path().c_str(), file.c_str()) != 0) {
        const int err = errno;
        if (replaced >= 0) ::close(replaced);
        throw Error("Ошибка переименования файла " + temp.path().string() + ": " +
                    std::generic_category().message(err));
    }
    temp.keep();
    closeInBackground(replaced);
    syncFolder(dir);
}

[[noreturn]] void failExport(std::string_view cause) {
    throw Error(std::string(kExportFailure) + std::string(cause));
}

}  // namespace

fs::path ExportFilePath(const fs::path& typed, const fs::path& programDir) {
    std::string name = typed.string();
    std::erase(name, '"');
    if (name.empty()) name = kDefaultExportName;
    fs::path file(name);
    if (!file.has_filename()) file /= kDefaultExportName;
    if (!file.has_parent_path()) {
        file = resolvePath(programDir, std::string(kExchangeFolder) + '/' + file.string());
    }
    return file;
}

ExportResult ExportExchangeFile(const ExportRequest& request, ExportTables& tables,
                                const Progress& progress) {
    ExportResult result;
    result.file = ExportFilePath(request.file, request.programDir);
    const std::string noAccess = "Нет доступа к файлу " + result.file.string();
    try {
        createFolders(result.file.parent_path());
    } catch (const Error&) {
        failExport(noAccess);
    }
    if (!request.credit && !request.debit) return result;

    std::vector<WalkedTable> walked;
    if (request.credit) {
        walked.push_back({&tables.abdok, "Не могу выгрузить ABDOK", true, false});
        walked.push_back({&tables.bankdok, "Не могу выгрузить BANKDOK", true, false});
    }
    if (request.debit) {
        walked.push_back({&tables.dok, "Не могу выгрузить DOK.DBF", false, true});
        walked.push_back({&tables.adok, "Не могу выгрузить ADOK.DBF", false, false});
    }
    std::vector<std::unique_ptr<data::OpenForScope>> open;
    std::optional<ExchangeFileWriter> writer;
    std::int64_t rows = 0;
    try {
        for (const WalkedTable& t : walked) {
            open.push_back(std::make_unique<data::OpenForScope>(*t.table));
            rows += t.table->recordCount();
        }
        writer.emplace(request, progress, walked, rows);
        writer->count();
    } catch (const Error& e) {
        failExport(e.what());
    }

    for (int attempt = 1;; ++attempt) {
        try {
            replaceExportFile(result.file, [&writer](TempFile& out) { writer->writeFile(out); });
            break;
        } catch (const ExportTableFailure& e) {
            failExport(e.text);
        } catch (const ExportTotalsChanged&) {
            if (attempt == kExportAttempts) failExport("Документы изменились во время выгрузки");
        } catch (const ExportFileFailure&) {
            failExport(noAccess);
        } catch (const Error&) {
            failExport(noAccess);
        }
    }
    if (progress) progress(rows, rows);
    result.count = writer->documents();
    return result;
}

std::string ExportResultText(int count) {
    return "Выгружено  " + std::to_string(count) + "  платёжных документов";
}

}  // namespace lv::rubdocs::ex1c
