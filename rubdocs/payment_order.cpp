#include "rubdocs/payment_order.h"

#include <vector>

#include "core/document_state.h"
#include "core/dok_fields.h"
#include "rubdocs/doc_text.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

// A long text kept in fixed-width fields: their names and widths, in order.
struct Pieces {
    std::array<const char*, 3> names;
    std::array<std::size_t, 3> widths;
    std::size_t count;
};

constexpr Pieces payerName{{dokf::PLAT1, dokf::PLAT2}, {kNameFirstPiece, kNameSecondPiece}, 2};
constexpr Pieces payeeName{{dokf::POL1, dokf::POL2}, {kNameFirstPiece, kNameSecondPiece}, 2};
constexpr Pieces payerBank{{dokf::BANKPL, dokf::BANKPL1}, {kBankNamePiece, kBankNamePiece}, 2};
constexpr Pieces payeeBank{{dokf::BANKPOL, dokf::BANKPOL1}, {kBankNamePiece, kBankNamePiece}, 2};
constexpr Pieces purposePieces{
    {dokf::INFO1, dokf::INFO2, dokf::INFO3}, {kPurposePiece, kPurposePiece, kPurposePiece}, 3};

// The pieces of `text`, each without its trailing blanks.
std::vector<std::string> split(std::string_view text, const Pieces& p) {
    std::vector<std::string> r;
    std::size_t from = 1;
    for (std::size_t i = 0; i < p.count; ++i) {
        r.push_back(trimmedRight(charSlice(text, from, p.widths[i])));
        from += p.widths[i];
    }
    return r;
}

// The pieces joined back: a piece followed by others keeps its full width, so that a blank at a
// cut survives; the trailing blanks of the whole are removed.
std::string join(const std::vector<std::string>& pieces, const Pieces& p) {
    std::size_t last = pieces.size();
    while (last > 0 && pieces[last - 1].empty()) --last;
    std::string r;
    for (std::size_t i = 0; i < last; ++i) {
        r += pieces[i];
        if (i + 1 < last) {
            const std::size_t n = charCount(pieces[i]);
            if (n < p.widths[i]) r.append(p.widths[i] - n, ' ');
        }
    }
    return trimmedRight(r);
}

template <std::size_t N>
std::array<std::string, N> splitInto(std::string_view text, const Pieces& p) {
    const std::vector<std::string> v = split(text, p);
    std::array<std::string, N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = v[i];
    return r;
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

    visit(dokf::INNPL, o.payer.inn);
    visit(payerName, o.payer.name);
    visit(dokf::NSCHPL, o.payer.account);
    visit(payerBank, o.payer.bankName);
    visit(dokf::MFOPL, o.payer.bic);
    visit(dokf::KSRPL, o.payer.corrAccount);
    visit(dokf::GORPL, o.payer.city);
    visit(dokf::REGIONPL, o.payer.region);
    visit(dokf::KPPPL, o.payer.kpp);

    visit(dokf::INNPOL, o.payee.inn);
    visit(payeeName, o.payee.name);
    visit(dokf::NSCHPOL, o.payee.account);
    visit(payeeBank, o.payee.bankName);
    visit(dokf::MFOPOL, o.payee.bic);
    visit(dokf::KSRPOL, o.payee.corrAccount);
    visit(dokf::GORPOL, o.payee.city);
    visit(dokf::REGIONPOL, o.payee.region);
    visit(dokf::KPPPOL, o.payee.kpp);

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

data::Value toValue(const std::string& s) {
    return data::Value::text(s);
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

struct Writer {
    data::Dataset& row;

    template <class T>
    void operator()(const char* name, const T& member) const {
        const int f = row.fieldIndex(name);
        if (f >= 0 && readField<T>(row, f) != member) row.setValue(f, toValue(member));
    }
    void operator()(const Pieces& p, const std::string& member) const {
        if (readPieces(row, p) == member) return;
        const std::vector<std::string> pieces = split(member, p);
        for (std::size_t i = 0; i < p.count; ++i) {
            const int f = row.fieldIndex(p.names[i]);
            if (f >= 0) row.setValue(f, data::Value::text(pieces[i]));
        }
    }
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

void writePaymentOrder(const PaymentOrder& order, data::Dataset& row) {
    eachField(order, Writer{row});
}

// ---------------------------------------------------------------- pieces

std::array<std::string, 2> SplitName(std::string_view name) {
    return splitInto<2>(name, payerName);
}

std::array<std::string, 2> SplitBankName(std::string_view name) {
    return splitInto<2>(name, payerBank);
}

std::array<std::string, 3> SplitPurpose(std::string_view purpose) {
    return splitInto<3>(purpose, purposePieces);
}

// ---------------------------------------------------------------- payer requisites

Party ClientRequisites(const data::Dataset& sprMain) {
    // SPRMAIN names its fields as the payer's of a document, the name whole in PLAT1.
    Party p;
    p.inn = sprMain.text(dokf::INNPL);
    p.name = join(split(sprMain.text(dokf::PLAT1), payerName), payerName);
    p.account = sprMain.text(dokf::NSCHPL);
    p.bankName = readPieces(sprMain, payerBank);
    p.bic = sprMain.text(dokf::MFOPL);
    p.corrAccount = sprMain.text(dokf::KSRPL);
    p.city = sprMain.text(dokf::GORPL);
    p.region = sprMain.text(dokf::REGIONPL);
    return p;
}

void TakeBankRequisites(const data::Dataset& bank, Party& party) {
    // The bank directory names its fields as the payer's bank of a document.
    party.bankName = readPieces(bank, payerBank);
    party.corrAccount = bank.text(dokf::KSRPL);
    party.city = bank.text(dokf::GORPL);
    party.region = bank.text(dokf::REGIONPL);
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
    order.controllerSignature = "0";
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
        if (f != &b.classification && trimmed(*f).empty()) *f = "0";
    }
}

}  // namespace lv::rubdocs
