#include "rubdocs/exchange1c/exchange1c_dok_keys.h"

#include <algorithm>
#include <array>

#include "core/documents/dok_fields.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/exchange1c/key_image.h"

namespace lv::rubdocs::ex1c {

namespace dokf = core::dokf;

namespace {

// A text field of the key without its trailing blanks (a table pads its texts).
std::string keyText(const data::Value& v) {
    if (const auto* text = v.textIf()) return std::string(trimRight(*text));
    std::string s = v.asText();
    s.erase(trimRight(s).size());
    return s;
}

void hashInto(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The longest text field of a compact key (it then takes a short form), and the longest image:
// the flags, three numbers, four texts.
constexpr int kMaxKeyText = static_cast<int>(kShortKeyText);
constexpr std::size_t kMaxImage = 1 + 3 * kKeyNumberRoom + 4 * (1 + kMaxKeyText);

}  // namespace

DokKeyFields::DokKeyFields(const data::Dataset& dok)
    : number(dok.requireField(dokf::NPP)),
      date(dok.requireField(dokf::DATFOR)),
      payerAccount(dok.requireField(dokf::PAYER.account)),
      payeeAccount(dok.requireField(dokf::PAYEE.account)),
      payerBic(dok.requireField(dokf::PAYER.bic)),
      payeeBic(dok.requireField(dokf::PAYEE.bic)),
      amount(dok.requireField(dokf::SUMDOK)) {}

DokKey DokKeyFields::read(const data::Dataset& dok) const {
    DokKey k;
    if (const data::Value v = dok.value(number); !v.isNull()) k.number = v.asInteger();
    if (const Date d = dok.value(date).asDate(); !d.isNull()) {
        k.hasDate = true;
        k.dateDay = d.delphiDay();
    }
    k.payerAccount = keyText(dok.value(payerAccount));
    k.payeeAccount = keyText(dok.value(payeeAccount));
    k.payerBic = keyText(dok.value(payerBic));
    k.payeeBic = keyText(dok.value(payeeBic));
    if (const data::Value v = dok.value(amount); !v.isNull()) k.kopecks = v.asMoney().kopecks();
    return k;
}

std::size_t DokKeyHash::operator()(const DokKey& k) const {
    std::size_t seed = 0;
    hashInto(seed, std::hash<std::int64_t>{}(k.number.value_or(-1)));
    hashInto(seed, k.number.has_value());
    hashInto(seed, std::hash<std::int64_t>{}(k.dateDay));
    hashInto(seed, k.hasDate);
    hashInto(seed, std::hash<std::string>{}(k.payerAccount));
    hashInto(seed, std::hash<std::string>{}(k.payeeAccount));
    hashInto(seed, std::hash<std::string>{}(k.payerBic));
    hashInto(seed, std::hash<std::string>{}(k.payeeBic));
    hashInto(seed, std::hash<std::int64_t>{}(k.kopecks.value_or(-1)));
    hashInto(seed, k.kopecks.has_value());
    return seed;
}

DokKey KeyOfRow(const data::Dataset& dok) {
    return DokKeyFields(dok).read(dok);
}

DokKeys KeysOfTable(data::Dataset& dok) {
    const DokKeyFields fields(dok);
    DokKeys keys;
    keys.reserve(static_cast<std::size_t>(std::max<std::int64_t>(dok.recordCount(), 0)) + 1024);
    for (dok.first(); !dok.eof(); dok.next()) keys.insert(fields.read(dok));
    return keys;
}

bool TypedLoadKeys::holdsCurrent(const data::Dataset& dok) {
    pending_ = KeyOfRow(dok);
    return keys_.contains(pending_);
}

std::unique_ptr<CompactLoadKeys> CompactLoadKeys::forTable(xbase::DbfTable& table) {
    const DokKeyFields f(table);
    const auto& fields = table.structure().fields;
    const auto textField = [&](int i) {
        const xbase::DbfField& d = fields[static_cast<std::size_t>(i)];
        return d.type == 'C' && d.length > 0 && d.length <= kMaxKeyText;
    };
    if (!textField(f.payerAccount) || !textField(f.payeeAccount) || !textField(f.payerBic) ||
        !textField(f.payeeBic)) {
        return nullptr;
    }
    return std::unique_ptr<CompactLoadKeys>(new CompactLoadKeys(table, f));
}

CompactLoadKeys::CompactLoadKeys(xbase::DbfTable& table, const DokKeyFields& f)
    : table_(table), fields_(f) {
    const auto& defs = table.structure().fields;
    for (int i : {f.payerAccount, f.payeeAccount, f.payerBic, f.payeeBic}) {
        texts_.push_back(&defs[static_cast<std::size_t>(i)]);
    }
}

void CompactLoadKeys::readAll() {
    // The images of a few rows are made ahead of their inserts, their slots asked from memory
    // meanwhile: in a large table nearly every probe misses the cache, and this way the misses
    // overlap.
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(table_.recordCount(), 0));
    keys_.clear(rows + 1024, 48);
    constexpr std::size_t kAhead = 8;
    std::array<std::string, kAhead> images;
    std::array<std::uint64_t, kAhead> hashes{};
    std::size_t made = 0;
    for (table_.first(); !table_.eof(); table_.next()) {
        const std::size_t at = made % kAhead;
        if (made >= kAhead) keys_.insert(images[at], hashes[at]);
        imageCurrent(images[at]);
        hashes[at] = keys_.prepare(images[at]);
        ++made;
    }
    for (std::size_t k = made > kAhead ? made - kAhead : 0; k < made; ++k) {
        keys_.insert(images[k % kAhead], hashes[k % kAhead]);
    }
}

bool CompactLoadKeys::holdsCurrent(const data::Dataset&) {
    imageCurrent(pending_);
    return keys_.contains(pending_);
}

void CompactLoadKeys::imageCurrent(std::string& out) const {
    char image[kMaxImage];
    const char* record = table_.recordData();
    const auto text = [&](std::size_t k) {
        const xbase::DbfField& f = *texts_[k];
        return trimRight(std::string_view(record + f.offset, static_cast<std::size_t>(f.length)),
                         Blanks::SpaceNul);
    };
    const char* const end = putDocumentKey(
        image, RecordKeyField(table_, fields_.number, 0), RecordKeyField(table_, fields_.date, -1),
        RecordKeyField(table_, fields_.amount, 2), {text(0), text(1), text(2), text(3)});
    out.assign(image, static_cast<std::size_t>(end - image));
}

}  // namespace lv::rubdocs::ex1c
