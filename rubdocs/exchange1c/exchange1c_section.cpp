#include "rubdocs/exchange1c/exchange1c_section.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/text.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/exchange1c/exchange1c_keys.h"
#include "rubdocs/exchange1c/exchange1c_lines.h"

namespace lv::rubdocs::ex1c {

namespace {

constexpr const char* kNoVat = "НДС не предусмотрен.";

// Purpose characters kept: 189 in INFO1 to INFO3, then 21 at the start of INFO4.
constexpr std::size_t kPurposeMainChars = 3 * kPurposePiece;
constexpr std::size_t kPurposeInInfo4 = 21;
constexpr std::size_t kVatPhraseChars = 500;

// An amount as whole kopecks: "1500.50", "1500,5", "1500"; zeros past the kopecks are allowed
// ("1500.500"), any other digit there is not a sum of money.
std::optional<Money> exchangeAmount(std::string_view text) {
    std::string s = trimmed(text, Blanks::Whitespace);
    const std::size_t point = s.find_first_of(".,");
    if (point != std::string::npos) {
        while (s.size() > point + 3 && s.back() == '0') s.pop_back();
    }
    return Money::parse(s);
}

// The keys a load reads (a target each), in the order their values are taken: the first value
// refused names its key.
constexpr SectionKey kTargets[] = {
    SectionKey::Number,       SectionKey::Date,        SectionKey::Amount,
    SectionKey::PayerAccount, SectionKey::PayerInn,    SectionKey::PayerKpp,
    SectionKey::PayerName,    SectionKey::PayerBank,   SectionKey::PayerCity,
    SectionKey::PayerBic,     SectionKey::PayerCorr,   SectionKey::PayeeAccount,
    SectionKey::PayeeInn,     SectionKey::PayeeKpp,    SectionKey::PayeeName,
    SectionKey::PayeeBank,    SectionKey::PayeeCity,   SectionKey::PayeeBic,
    SectionKey::PayeeCorr,    SectionKey::DocKind,     SectionKey::PaymentKind,
    SectionKey::Priority,     SectionKey::PayerStatus, SectionKey::Classification,
    SectionKey::Okato,        SectionKey::Basis,       SectionKey::Period,
    SectionKey::DocNumber,    SectionKey::DocDate,     SectionKey::PaymentType,
    SectionKey::Purpose,
};
constexpr std::size_t kTargetCount = std::size(kTargets);

// The targets by their keys, in UTF-8.
const std::unordered_map<std::string_view, std::size_t>& exchangeKeyTargets() {
    static const std::unordered_map<std::string_view, std::size_t> targets = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t t = 0; t < kTargetCount; ++t) m.emplace(keyWord(kTargets[t]), t);
        return m;
    }();
    return targets;
}

// A payment kind's word as its code; any other text as given.
std::string paymentKindCode(const std::string& value) {
    const int kind = paymentKindOfWord(trim(value, Blanks::Whitespace));
    if (kind == 0) return value;
    return std::string(kPaymentKindCodes[static_cast<std::size_t>(kind - 1)]);
}

void applyExchangeValue(SectionKey target, std::string value, const std::string& account,
                        ParsedExchangeDoc& doc) {
    PaymentOrder& o = doc.order;
    switch (target) {
        case SectionKey::Number: {
            const std::string_view v = trim(value, Blanks::Whitespace);
            if (v.empty()) {
                o.number.reset();
            } else if (const auto n = digitsValue(v)) {
                o.number = *n;
            } else {
                doc.error = true;
            }
            return;
        }
        case SectionKey::Date: {
            const std::string_view v = trim(value, Blanks::Whitespace);
            if (isBlankDateText(v)) {
                o.date = Date();
            } else if (const auto d = Date::parseDots(v)) {
                o.date = *d;
            } else {
                doc.error = true;
            }
            return;
        }
        case SectionKey::Amount: {
            if (trim(value, Blanks::Whitespace).empty()) {
                o.amount.reset();
            } else if (const auto m = exchangeAmount(value)) {
                o.amount = *m;
            } else {
                doc.error = true;
            }
            return;
        }
        case SectionKey::PayerAccount:
            if (account.empty() || value == account) {
                o.payer.account = std::move(value);
            } else {
                doc.mismatch = true;
            }
            return;
        case SectionKey::PayerInn:
            o.payer.inn = std::move(value);
            return;
        case SectionKey::PayerKpp:
            o.payer.kpp = std::move(value);
            return;
        case SectionKey::PayerName:
            o.payer.name = std::move(value);
            return;
        case SectionKey::PayerBank:
            o.payer.bankName = std::move(value);
            return;
        case SectionKey::PayerCity:
            o.payer.city = std::move(value);
            return;
        case SectionKey::PayerBic:
            o.payer.bic = std::move(value);
            return;
        case SectionKey::PayerCorr:
            o.payer.corrAccount = std::move(value);
            return;
        case SectionKey::PayeeAccount:
            o.payee.account = std::move(value);
            return;
        case SectionKey::PayeeInn:
            o.payee.inn = std::move(value);
            return;
        case SectionKey::PayeeKpp:
            o.payee.kpp = std::move(value);
            return;
        case SectionKey::PayeeName:
            o.payee.name = std::move(value);
            return;
        case SectionKey::PayeeBank:
            o.payee.bankName = std::move(value);
            return;
        case SectionKey::PayeeCity:
            o.payee.city = std::move(value);
            return;
        case SectionKey::PayeeBic:
            o.payee.bic = std::move(value);
            return;
        case SectionKey::PayeeCorr:
            o.payee.corrAccount = std::move(value);
            return;
        case SectionKey::DocKind:
            o.docKind = std::move(value);
            return;
        case SectionKey::PaymentKind:
            o.paymentKind = paymentKindCode(value);
            return;
        case SectionKey::Priority:
            o.priority = std::move(value);
            return;
        case SectionKey::PayerStatus:
            doc.budget = !trim(value, Blanks::Whitespace).empty();
            o.budget.payerStatus = std::move(value);
            return;
        case SectionKey::Classification:
            o.budget.classification = std::move(value);
            return;
        case SectionKey::Okato:
            o.budget.okato = std::move(value);
            return;
        case SectionKey::Basis:
            o.budget.basis = std::move(value);
            return;
        case SectionKey::Period:
            o.budget.period = std::move(value);
            return;
        case SectionKey::DocNumber:
            o.budget.docNumber = std::move(value);
            return;
        case SectionKey::DocDate:
            o.budget.docDate = std::move(value);
            return;
        case SectionKey::PaymentType:
            o.budget.paymentType = std::move(value);
            return;
        case SectionKey::Purpose:
            doc.purposeText = std::move(value);
            return;
        default:
            return;
    }
}

// The keys of the targets in upper case, for a key written in another letter case.
const std::unordered_map<std::string, std::size_t>& exchangeUpperKeyTargets() {
    static const std::unordered_map<std::string, std::size_t> targets = [] {
        std::unordered_map<std::string, std::size_t> m;
        for (const auto& [key, target] : exchangeKeyTargets()) m.emplace(upperUtf8(key), target);
        return m;
    }();
    return targets;
}

// The targets by their keys written in the code page `cp`, or in UTF-8 when there is none.
const std::unordered_map<std::string_view, std::size_t>& exchangeKeyTargetsIn(
    std::optional<CodePage> cp) {
    if (!cp) return exchangeKeyTargets();
    using Targets = std::unordered_map<std::string_view, std::size_t>;
    struct Encoded {
        std::vector<std::string> keys;  // the keys' bytes, which the map's views stand in
        Targets targets;
        explicit Encoded(CodePage page) {
            keys.reserve(exchangeKeyTargets().size());
            for (const auto& [key, target] : exchangeKeyTargets()) {
                targets.emplace(keys.emplace_back(fromUtf8(key, page)), target);
            }
        }
    };
    static const Encoded cp866(CodePage::Cp866);
    static const Encoded cp1251(CodePage::Cp1251);
    return *cp == CodePage::Cp866 ? cp866.targets : cp1251.targets;
}

// A value holding a control character (a NUL, a CR or LF of another line end, ...): the file
// was damaged or made to mislead, and such a value is not stored.
bool hasControlByte(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// The lines are UTF-8, or the bytes of the code page `cp`: then only the values that fill a
// target are decoded. `others` knows the keys in the same code page. `firstLine` is the number
// of the first line in the file (0 when not known), for what a refused value says.
ParsedExchangeDoc parseExchangeDoc(std::span<const std::string_view> lines,
                                   std::optional<CodePage> cp, OtherKeys& others,
                                   const std::string& account, std::size_t firstLine) {
    // A key's value is that of the first line bearing the key, its letter case ignored: a key
    // repeated within a section keeps its first value. A target is filled when a line bears its
    // key exactly. A key that is neither a target's nor one in another letter case fills nothing
    // and is passed over.
    std::array<std::optional<std::string_view>, kTargetCount> firstValues;
    std::array<std::size_t, kTargetCount> lineOf{};
    std::array<bool, kTargetCount> named{};
    const auto& targets = exchangeKeyTargetsIn(cp);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto key = exchangeLineKey(line);
        if (!key) continue;
        std::size_t t = kTargetCount;
        if (const auto exact = targets.find(*key); exact != targets.end()) {
            t = exact->second;
            named[t] = true;
        } else {
            t = others.target(*key);
        }
        if (t < kTargetCount && !firstValues[t]) {
            firstValues[t] = line.substr(key->size() + 1);
            lineOf[t] = i;
        }
    }
    ParsedExchangeDoc doc;
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        if (!named[t]) continue;
        const std::string_view value = *firstValues[t];
        if (hasControlByte(value)) [[unlikely]] {
            doc.error = true;
            if (doc.errorNote.empty()) {
                doc.errorNote =
                    (firstLine != 0 ? "строка " + std::to_string(firstLine + lineOf[t]) + ": "
                                    : std::string()) +
                    "управляющий символ в значении " + std::string(keyWord(kTargets[t]));
            }
            continue;
        }
        applyExchangeValue(kTargets[t], cp ? toUtf8(value, *cp) : std::string(value), account, doc);
    }
    return doc;
}

bool blankText(const std::string& s) {
    return trim(s, Blanks::Whitespace).empty();
}

// Nothing that tells one document from another: no account, INN or BIC on either side, and
// neither an amount nor a number above zero.
bool isEmptyExchangeDoc(const PaymentOrder& o) {
    return blankText(o.payer.account) && blankText(o.payee.account) && blankText(o.payer.inn) &&
           blankText(o.payee.inn) && blankText(o.payer.bic) && blankText(o.payee.bic) &&
           !(o.amount && o.amount->kopecks() > 0) && !(o.number && *o.number > 0);
}

}  // namespace

std::size_t OtherKeys::target(std::string_view key) {
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    const auto& upper = exchangeUpperKeyTargets();
    const std::string upperKey = upperUtf8(cp_ ? toUtf8(key, *cp_) : std::string(key));
    const auto other = upper.find(upperKey);
    const std::size_t t = other == upper.end() ? kTargetCount : other->second;
    // A file of ever new keys is not remembered without end.
    if (known_.size() < kMaxKnown) known_.emplace(keys_.emplace_back(key), t);
    return t;
}

void prepareSection(std::span<const std::string_view> lines, std::size_t firstLine,
                    std::optional<CodePage> cp, OtherKeys& others, const std::string& account,
                    PreparedSection& out) {
    out.doc = parseExchangeDoc(lines, cp, others, account, firstLine);
    ParsedExchangeDoc& doc = out.doc;
    if (isEmptyExchangeDoc(doc.order)) doc.error = true;
    if (doc.error || doc.mismatch) return;
    const VatSplit split = SplitVatPhrase(doc.purposeText, doc.budget);
    doc.order.purpose = charSlice(split.main, 1, kPurposeMainChars);
    doc.order.vatLine = charSlice(split.main, kPurposeMainChars + 1, kPurposeInInfo4) + split.vat;
}

namespace {

// Where `phrase` first stands in `text`, found only at the places of `word` (ascending), which
// the phrase holds; npos when nowhere.
std::size_t firstPhraseAt(std::string_view text, std::span<const std::size_t> wordPlaces,
                          std::string_view word, std::string_view phrase) {
    const std::size_t offset = phrase.find(word);
    for (const std::size_t at : wordPlaces) {
        if (at >= offset && text.substr(at - offset, phrase.size()) == phrase) return at - offset;
    }
    return std::string_view::npos;
}

// The places of `word` in `text`, ascending, up to `room.size()` of them; false when there are
// more.
bool wordPlaces(std::string_view text, std::string_view word, std::span<std::size_t> room,
                std::size_t& count) {
    // memmem skips through the text: a find by the word's first byte would stop at every
    // Cyrillic letter, which all start with one of two bytes.
    count = 0;
    for (std::size_t from = 0; from < text.size();) {
        const void* found =
            memmem(text.data() + from, text.size() - from, word.data(), word.size());
        if (found == nullptr) break;
        if (count == room.size()) return false;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        room[count++] = at;
        from = at + 1;
    }
    return true;
}

// The first phrase of the list that stands in `text`, in the list's order, and where it first
// stands; each holds `word`. The word is looked for once, the phrases only around it.
std::optional<std::size_t> firstOfPhrases(std::string_view text, std::string_view word,
                                          std::initializer_list<std::string_view> phrases) {
    std::array<std::size_t, 16> room{};
    std::size_t count = 0;
    if (!wordPlaces(text, word, room, count)) {
        for (std::string_view phrase : phrases) {  // a text full of the word: each as it is
            if (const std::size_t at = text.find(phrase); at != std::string_view::npos) return at;
        }
        return std::nullopt;
    }
    if (count == 0) return std::nullopt;
    const std::span<const std::size_t> places(room.data(), count);
    for (std::string_view phrase : phrases) {
        if (const std::size_t at = firstPhraseAt(text, places, word, phrase);
            at != std::string_view::npos) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

VatSplit SplitVatPhrase(std::string_view purpose, bool budget) {
    // upperUtf8 keeps every character's length in bytes: a place found in the upper-case text is
    // the same place in the text as written.
    const std::string upper = upperUtf8(purpose);
    const std::string noVat = budget ? std::string() : std::string(kNoVat);
    if (const auto at = firstOfPhrases(upper, "НАЛОГА", {"БЕЗ НАЛОГА", "БЕЗ  НАЛОГА"})) {
        return {std::string(purpose.substr(0, *at)), noVat};
    }
    if (const auto at = firstOfPhrases(
            upper, "НДС",
            {"В Т.Ч. НДС", "В  Т.Ч. НДС", "В Т. Ч. НДС", "В Т.Ч.  НДС", "В  Т. Ч. НДС",
             "В  Т. Ч.  НДС", "НДС НЕ ПРЕДУСМОТРЕН.", "НДС НЕ ПРЕДУСМОТРЕН", "НДС("})) {
        return {std::string(purpose.substr(0, *at)),
                charSlice(purpose.substr(*at), 1, kVatPhraseChars)};
    }
    return {std::string(purpose), noVat};
}

}  // namespace lv::rubdocs::ex1c
