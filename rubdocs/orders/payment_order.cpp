#include "rubdocs/orders/payment_order.h"

#include <vector>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/text/field_pieces.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

// A long text kept in fixed-width fields: their names and widths, in order.
struct Pieces {
    std::array<const char*, 3> names;
    std::array<std::size_t, 3> widths;
    std::size_t count;
};

constexpr std::array<std::size_t, 3> kNameWidths{kNameFirstPiece, kNameSecondPiece};
constexpr std::array<std::size_t, 3> kBankNameWidths{kBankNamePiece, kBankNamePiece};
constexpr Pieces purposePieces{
    {dokf::INFO1, dokf::INFO2, dokf::INFO3}, {kPurposePiece, kPurposePiece, kPurposePiece}, 3};

// The fields of one side of a payment, its long texts as pieces.
struct PartyLayout {
    const char* inn;
    Pieces name;
    const char* account;
    Pieces bankName;
    const char* bic;
    const char* corrAccount;
    const char* city;
    const char* region;
    const char* kpp;
};

constexpr PartyLayout partyLayout(const dokf::PartyFields& f) {
    return {f.inn,     {{f.name1, f.name2}, kNameWidths, 2},
            f.account, {{f.bankName1, f.bankName2}, kBankNameWidths, 2},
            f.bic,     f.corrAccount,
            f.city,    f.region,
            f.kpp};
}

// The client's requisites (SPRMAIN) and the bank directory (BANK) name their fields as the payer
// of a document does; SPRMAIN holds the whole name in PLAT1.
constexpr PartyLayout payerLayout = partyLayout(dokf::PAYER);
constexpr PartyLayout payeeLayout = partyLayout(dokf::PAYEE);

// The pieces of `text`, each without its trailing blanks. The pieces are cut as charSlice cuts:
// by the characters of the DOS code page, the text converted once for all of them.
std::vector<std::string> splitPieces(std::string_view text, const Pieces& p) {
    const std::string bytes = fromUtf8(text, CodePage::Cp866);
    const std::string_view all(bytes);
    std::vector<std::string> r;
    r.reserve(p.count);
    std::size_t from = 0;
    for (std::size_t i = 0; i < p.count; ++i) {
        const std::string_view piece =
            from < all.size() ? trimRight(all.substr(from, p.widths[i])) : std::string_view();
        r.push_back(toUtf8(piece, CodePage::Cp866));
        from += p.widths[i];
    }
    return r;
}

std::string join(const std::vector<std::string>& pieces, const Pieces& p) {
    return core::JoinPieces(pieces, std::span<const std::size_t>(p.widths.data(), p.count));
}

template <std::size_t N>
std::array<std::string, N> splitInto(std::string_view text, const Pieces& p) {
    const std::vector<std::string> v = splitPieces(text, p);
    std::array<std::string, N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = v[i];
    return r;
}

template <class Party, class Visit>
void eachPartyField(Party& p, const PartyLayout& f, Visit& visit) {
    visit(f.inn, p.inn);
    visit(f.name, p.name);
    visit(f.account, p.account);
    visit(f.bankName, p.bankName);
    visit(f.bic, p.bic);
    visit(f.corrAccount, p.corrAccount);
    visit(f.city, p.city);
    visit(f.region, p.region);
    visit(f.kpp, p.kpp);
}

// Every written field of the order with its name (or its pieces), in one list that reading and
// writing share.
template <class Order, class Visit>
void eachField(Order& o, Visit&& visit) {
    visit(dokf::NPP, o.number);
    visit(dokf::DATFOR, o.date);
    visit(dokf::SUMDOK, o.amount);
    visit(dokf::DATOT, o.sentOn);
    visit(dokf::DATUS, o.writtenOffOn);
    visit(dokf::KODDOK, o.docKind);
    visit(dokf::KODPL, o.paymentKind);
    visit(dokf::OCHPL, o.priority);
    visit(dokf::SROKPL, o.term);

    eachPartyField(o.payer, payerLayout, visit);
    eachPartyField(o.payee, payeeLayout, visit);

    visit(purposePieces, o.purpose);
    visit(dokf::INFO4, o.vatLine);

    visit(dokf::POLE101, o.budget.payerStatus);
    visit(dokf::POLE104, o.budget.classification);
    visit(dokf::POLE105, o.budget.okato);
    visit(dokf::POLE106, o.budget.basis);
    visit(dokf::POLE107, o.budget.period);
    visit(dokf::POLE108, o.budget.docNumber);
    visit(dokf::POLE109, o.budget.docDate);
    visit(dokf::POLE110, o.budget.paymentType);

    visit(dokf::NPACH, o.packet);
    visit(dokf::NPPWH, o.checkBits);
    visit(dokf::KODOTK, o.refusalCode);
    visit(dokf::KLUCH, o.testKey);
    visit(dokf::IDKLUCH, o.operatorKey);
    visit(dokf::KLUCH2, o.controllerSignature);
    visit(dokf::IDKLUCH2, o.controllerKey);

    visit(dokf::KODB, o.mailbox);
    visit(dokf::DATFOR1, o.datFor1);
    visit(dokf::NPPFOR1, o.nppFor1);
}

// How each kind of member is read from a field's value and written back.
std::string fromValue(const data::Value& v, std::string*) {
    return v.asText();
}
Date fromValue(const data::Value& v, Date*) {
    return v.asDate();
}
std::int64_t fromValue(const data::Value& v, std::int64_t*) {
    return v.asInteger();
}
std::uint32_t fromValue(const data::Value& v, std::uint32_t*) {
    return static_cast<std::uint32_t>(v.asInteger());
}
std::optional<std::int64_t> fromValue(const data::Value& v, std::optional<std::int64_t>*) {
    if (v.isNull()) return std::nullopt;
    return v.asInteger();
}
std::optional<Money> fromValue(const data::Value& v, std::optional<Money>*) {
    if (v.isNull()) return std::nullopt;
    return v.asMoney();
}

data::Value toValue(Date d) {
    return data::Value::date(d);
}
data::Value toValue(std::int64_t i) {
    return data::Value::integer(i);
}
data::Value toValue(std::uint32_t i) {
    return data::Value::integer(i);
}
data::Value toValue(const std::optional<std::int64_t>& i) {
    return i ? data::Value::integer(*i) : data::Value();
}
data::Value toValue(const std::optional<Money>& m) {
    return m ? data::Value::money(*m) : data::Value();
}

template <class T>
T readField(const data::Dataset& row, int field) {
    return fromValue(row.value(field), static_cast<T*>(nullptr));
}

std::string readPieces(const data::Dataset& row, const Pieces& p) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < p.count; ++i) {
        const int f = row.fieldIndex(p.names[i]);
        pieces.push_back(f < 0 ? std::string() : row.value(f).asText());
    }
    return join(pieces, p);
}

struct Reader {
    const data::Dataset& row;

    template <class T>
    void operator()(const char* name, T& member) const {
        const int f = row.fieldIndex(name);
        if (f >= 0) member = readField<T>(row, f);
    }
    void operator()(const Pieces& p, std::string& member) const { member = readPieces(row, p); }
};

}  // namespace

PaymentOrder readPaymentOrder(const data::Dataset& row) {
    PaymentOrder o;
    eachField(o, Reader{row});
    o.state = trimmed(row.text(dokf::SOOB1));
    o.marked = core::IsMarked(row.text(dokf::POMETKA));
    o.daySequence = row.integer(dokf::NPPFOR);
    return o;
}

namespace {

// The field numbers of a table in the order eachField visits them (a text of pieces takes one
// per piece), -1 for a field the table lacks.
struct FieldNumberRecorder {
    const data::Dataset& row;
    std::vector<int>& numbers;

    template <class T>
    void operator()(const char* name, T&) const {
        numbers.push_back(row.fieldIndex(name));
    }
    void operator()(const Pieces& p, std::string&) const {
        for (std::size_t i = 0; i < p.count; ++i) numbers.push_back(row.fieldIndex(p.names[i]));
    }
};

// Reads as Reader does, with the field numbers taken from a FieldNumberRecorder's list.
struct NumberedReader {
    const data::Dataset& row;
    const int* next;

    template <class T>
    void operator()(const char*, T& member) {
        const int f = *next++;
        if (f >= 0) member = readField<T>(row, f);
    }
    void operator()(const Pieces& p, std::string& member) {
        std::vector<std::string> pieces;
        pieces.reserve(p.count);
        for (std::size_t i = 0; i < p.count; ++i) {
            const int f = *next++;
            pieces.push_back(f < 0 ? std::string() : row.value(f).asText());
        }
        member = join(pieces, p);
    }
};

}  // namespace

PaymentOrderReader::PaymentOrderReader(const data::Dataset& row) : row_(row) {
    PaymentOrder o;
    eachField(o, FieldNumberRecorder{row, numbers_});
    state_ = row.fieldIndex(dokf::SOOB1);
    marked_ = row.fieldIndex(dokf::POMETKA);
    daySequence_ = row.fieldIndex(dokf::NPPFOR);
}

PaymentOrder PaymentOrderReader::read() const {
    if (state_ < 0 || marked_ < 0 || daySequence_ < 0) return readPaymentOrder(row_);
    PaymentOrder o;
    eachField(o, NumberedReader{row_, numbers_.data()});
    o.state = trimmed(row_.value(state_).asText());
    o.marked = core::IsMarked(row_.value(marked_).asText());
    o.daySequence = row_.value(daySequence_).asInteger();
    return o;
}

namespace {

// Writes as writePaymentOrder promises, with the field numbers taken from a FieldNumberRecorder's
// list.
struct NumberedWriter {
    data::Dataset& row;
    // row as a dBASE table, whose text fields hold a byte a character; null for other datasets
    xbase::DbfTable* table;
    const int* next;

    // A blank field reads as null whatever its type: its value is known without decoding it. A
    // new row holds nothing else, and a stored one mostly blanks.
    bool blankInRecord(int f) const {
        if (!table || !table->isEditing()) return false;
        const xbase::DbfField& d = table->structure().fields[static_cast<std::size_t>(f)];
        return xbase::allBlank(table->recordData() + d.offset, static_cast<std::size_t>(d.length));
    }
    template <class T>
    static const T& blankValue() {
        static const T blank = fromValue(data::Value(), static_cast<T*>(nullptr));
        return blank;
    }
    template <class T>
    bool holds(int f, const T& member) const {
        return blankInRecord(f) ? blankValue<T>() == member : readField<T>(row, f) == member;
    }

    void put(int f, const std::string& text) {
        if (table) {
            table->setFieldText(f, text);
        } else {
            row.setValue(f, data::Value::text(text));
        }
    }
    // Numbers and dates: few in a row, and most of them blank.
    template <class T>
    void put(int f, const T& member) {
        row.setValue(f, toValue(member));
    }

    template <class T>
    void operator()(const char*, const T& member) {
        const int f = *next++;
        if (f >= 0 && !holds(f, member)) put(f, member);
    }
    void operator()(const Pieces& p, const std::string& member) {
        const int* const fields = next;
        next += p.count;
        bool blank = true;
        for (std::size_t i = 0; i < p.count && blank; ++i) {
            blank = fields[i] < 0 || blankInRecord(fields[i]);
        }
        if (blank) {
            if (member.empty()) return;  // the pieces join to nothing
        } else {
            std::array<std::string, 3> now;
            for (std::size_t i = 0; i < p.count; ++i) {
                if (fields[i] >= 0) now[i] = row.value(fields[i]).asText();
            }
            if (core::JoinPieces(std::span<const std::string>(now.data(), p.count),
                                 std::span<const std::size_t>(p.widths.data(), p.count)) ==
                member) {
                return;
            }
        }
        if (!table) {
            const std::vector<std::string> pieces = splitPieces(member, p);
            for (std::size_t i = 0; i < p.count; ++i) {
                if (fields[i] >= 0) row.setValue(fields[i], data::Value::text(pieces[i]));
            }
            return;
        }
        // The pieces are cut where splitPieces cuts them but left as written: a dBASE table
        // stores either as the same bytes (a byte a character, blanks after the text).
        const std::string_view all(member);
        std::size_t at = 0;
        for (std::size_t i = 0; i < p.count; ++i) {
            const std::size_t end = charsAfter(all, at, p.widths[i]);
            if (fields[i] >= 0) table->setFieldText(fields[i], all.substr(at, end - at));
            at = end;
        }
    }
};

}  // namespace

PaymentOrderWriter::PaymentOrderWriter(data::Dataset& row)
    : row_(row), table_(dynamic_cast<xbase::DbfTable*>(&row)) {
    PaymentOrder o;
    eachField(o, FieldNumberRecorder{row, numbers_});
}

void PaymentOrderWriter::write(const PaymentOrder& order) {
    eachField(order, NumberedWriter{row_, table_, numbers_.data()});
}

void writePaymentOrder(const PaymentOrder& order, data::Dataset& row) {
    PaymentOrderWriter(row).write(order);
}

// ---------------------------------------------------------------- pieces

std::array<std::string, 2> SplitName(std::string_view name) {
    return splitInto<2>(name, payerLayout.name);
}

std::array<std::string, 2> SplitBankName(std::string_view name) {
    return splitInto<2>(name, payerLayout.bankName);
}

std::array<std::string, 3> SplitPurpose(std::string_view purpose) {
    return splitInto<3>(purpose, purposePieces);
}

// ---------------------------------------------------------------- payer requisites

Party ClientRequisites(const data::Dataset& sprMain) {
    Party p;
    Reader read{sprMain};
    eachPartyField(p, payerLayout, read);
    p.kpp.clear();
    return p;
}

void TakeBankRequisites(const data::Dataset& bank, Party& party) {
    Party b;
    Reader read{bank};
    eachPartyField(b, payerLayout, read);
    party.bankName = b.bankName;
    party.corrAccount = b.corrAccount;
    party.city = b.city;
    party.region = b.region;
}

// ---------------------------------------------------------------- signatures

bool IsSignedByController(const PaymentOrder& order) {
    return !trimmed(order.controllerSignature).empty() && order.controllerKey != 0;
}

bool OpensOnlyForViewing(int typeKey, const PaymentOrder& order) {
    return typeKey == 1 && !trimmed(order.controllerSignature).empty() && order.controllerKey > 0;
}

std::string ControllerSignatureText(const PaymentOrder& order) {
    return IsSignedByController(order) ? "Подписан № " + std::to_string(order.controllerKey)
                                       : "Не подписан";
}

void ClearControllerSignature(PaymentOrder& order) {
    order.controllerSignature = '0';
    order.controllerKey = 0;
}

// ---------------------------------------------------------------- budget fields

void NormalizeBudgetFields(BudgetFields& b) {
    std::string* const fields[] = {&b.classification, &b.okato,   &b.basis,      &b.period,
                                   &b.docNumber,      &b.docDate, &b.paymentType};
    if (trimmed(b.payerStatus).empty()) {
        for (std::string* f : fields) f->clear();
        return;
    }
    for (std::string* f : fields) {
        if (f != &b.classification && trimmed(*f).empty()) *f = '0';
    }
}

}  // namespace lv::rubdocs
