#include "rubdocs/exchange1c_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "platform/base/byte_image_set.h"
#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/money.h"
#include "platform/base/picked_file.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/mapped_view.h"
#include "rubdocs/doc_text.h"
#include "rubdocs/key_image.h"
#include "rubdocs/payment_order.h"

namespace lv::rubdocs::ex1c {

namespace dokf = core::dokf;

namespace {

constexpr std::string_view kSectionOpen = "СекцияДокумент";
constexpr std::string_view kSectionClose = "КонецДокумента";
constexpr std::string_view kEncodingKey = "Кодировка";
constexpr const char* kNoVat = "НДС не предусмотрен.";

// The bytes of the file read between two calls of the progress function.
constexpr std::size_t kLoadProgressBytes = 16 * 1024;
// The documents written to the table under one hold of its header lock: a group's rows and their
// index keys are written together (each leaf of the index once per group, so a file of usual size
// touches each leaf once), and others wait for one group at most, some 25 MB of rows or a few
// tenths of a second.
constexpr std::size_t kLoadGroupRows = 16384;

// Errors named by line in the result; the others are only counted.
constexpr std::size_t kNamedErrors = 10;

// Purpose characters kept: 189 in INFO1 to INFO3, then 21 at the start of INFO4.
constexpr std::size_t kPurposeMainChars = 3 * kPurposePiece;
constexpr std::size_t kPurposeInInfo4 = 21;
constexpr std::size_t kVatPhraseChars = 500;

// ---------------------------------------------------------------- lines and encoding

// The text before the first "=", or nullopt for a line without one.
std::optional<std::string_view> exchangeLineKey(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return line.substr(0, eq);
}

// The line of `bytes` starting at `at`, without its end, and `at` moved past that end. CR LF, LF
// and a lone CR each end a line, as the writers of the format on every system put them; a last
// line without an end counts too. False at the end of the bytes.
bool nextExchangeLine(std::string_view bytes, std::size_t& at, std::string_view& line) {
    if (at >= bytes.size()) return false;
    const char* const from = bytes.data() + at;
    const std::size_t left = bytes.size() - at;
    const void* lf = std::memchr(from, '\n', left);
    std::size_t stop =
        lf == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(lf) - from);
    std::size_t skip = lf == nullptr ? 0 : 1;
    // A CR before the LF ends the line there: as the CR of a CR LF, or alone.
    if (const void* cr = std::memchr(from, '\r', stop); cr != nullptr) {
        const auto at_cr = static_cast<std::size_t>(static_cast<const char*>(cr) - from);
        skip = at_cr + 1 == stop && lf != nullptr ? 2 : 1;
        stop = at_cr;
    }
    line = std::string_view(from, stop);
    at += stop + skip;
    return true;
}

// The lines of `bytes` into `out` (emptied first), each without its line end.
void rawExchangeLines(std::string_view bytes, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t at = 0;
    std::string_view line;
    while (nextExchangeLine(bytes, at, line)) out.push_back(line);
}

// The header says "Кодировка=DOS", written in the DOS or in the Windows code page.
bool headerSaysDos(std::string_view bytes) {
    const std::array<CodePage, 2> pages{CodePage::Cp866, CodePage::Cp1251};
    std::array<std::string, 2> encodingKeys, sectionKeys;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        encodingKeys[i] = fromUtf8(kEncodingKey, pages[i]);
        sectionKeys[i] = fromUtf8(kSectionOpen, pages[i]);
    }
    // Only the lines before the first document section are looked at.
    std::size_t at = 0;
    std::string_view line;
    while (nextExchangeLine(bytes, at, line)) {
        const auto key = exchangeLineKey(line);
        if (!key) continue;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (*key == sectionKeys[i]) return false;
            if (*key == encodingKeys[i] &&
                equalNoCase(trim(line.substr(key->size() + 1), Blanks::Whitespace), "DOS")) {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- values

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

// What a key of a document section fills.
enum class Target {
    Number,
    Date,
    Amount,
    PayerAccount,
    PayerInn,
    PayerKpp,
    PayerName,
    PayerBank,
    PayerCity,
    PayerBic,
    PayerCorr,
    PayeeAccount,
    PayeeInn,
    PayeeKpp,
    PayeeName,
    PayeeBank,
    PayeeCity,
    PayeeBic,
    PayeeCorr,
    DocKind,
    PaymentKind,
    Priority,
    PayerStatus,
    Classification,
    Okato,
    Basis,
    Period,
    DocNumber,
    DocDate,
    PaymentType,
    Purpose,
};

const std::unordered_map<std::string_view, Target>& exchangeKeyTargets() {
    static const std::unordered_map<std::string_view, Target> targets = {
        {"Номер", Target::Number},
        {"Дата", Target::Date},
        {"Сумма", Target::Amount},
        {"ПлательщикСчет", Target::PayerAccount},
        {"ПлательщикИНН", Target::PayerInn},
        {"ПлательщикКПП", Target::PayerKpp},
        {"Плательщик1", Target::PayerName},
        {"ПлательщикБанк1", Target::PayerBank},
        {"ПлательщикБанк2", Target::PayerCity},
        {"ПлательщикБИК", Target::PayerBic},
        {"ПлательщикКорсчет", Target::PayerCorr},
        {"ПолучательСчет", Target::PayeeAccount},
        {"ПолучательИНН", Target::PayeeInn},
        {"ПолучательКПП", Target::PayeeKpp},
        {"Получатель1", Target::PayeeName},
        {"ПолучательБанк1", Target::PayeeBank},
        {"ПолучательБанк2", Target::PayeeCity},
        {"ПолучательБИК", Target::PayeeBic},
        {"ПолучательКорсчет", Target::PayeeCorr},
        {"ВидОплаты", Target::DocKind},
        {"ВидПлатежа", Target::PaymentKind},
        {"Очередность", Target::Priority},
        {"СтатусСоставителя", Target::PayerStatus},
        {"ПоказательКБК", Target::Classification},
        {"ОКАТО", Target::Okato},
        {"ПоказательОснования", Target::Basis},
        {"ПоказательПериода", Target::Period},
        {"ПоказательНомера", Target::DocNumber},
        {"ПоказательДаты", Target::DocDate},
        {"ПоказательТипа", Target::PaymentType},
        {"НазначениеПлатежа", Target::Purpose},
    };
    return targets;
}

// "Почтой", "Телеграфом", "Электронно" as the payment kind's code; any other text as given.
std::string paymentKindCode(const std::string& value) {
    const std::string_view v = trim(value, Blanks::Whitespace);
    if (v == "Почтой") return "001";
    if (v == "Телеграфом") return "002";
    if (v == "Электронно") return "003";
    return value;
}

// One document section read into a payment order, before anything is written.
struct ParsedExchangeDoc {
    PaymentOrder order;
    std::string purposeText;
    bool budget = false;
    bool mismatch = false;
    bool error = false;
    std::string errorNote;  // an error the result names, with its line
};

void applyExchangeValue(Target target, std::string value, const std::string& account,
                        ParsedExchangeDoc& doc) {
    PaymentOrder& o = doc.order;
    switch (target) {
        case Target::Number: {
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
        case Target::Date: {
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
        case Target::Amount: {
            if (trim(value, Blanks::Whitespace).empty()) {
                o.amount.reset();
            } else if (const auto m = exchangeAmount(value)) {
                o.amount = *m;
            } else {
                doc.error = true;
            }
            return;
        }
        case Target::PayerAccount:
            if (account.empty() || value == account) {
                o.payer.account = std::move(value);
            } else {
                doc.mismatch = true;
            }
            return;
        case Target::PayerInn:
            o.payer.inn = std::move(value);
            return;
        case Target::PayerKpp:
            o.payer.kpp = std::move(value);
            return;
        case Target::PayerName:
            o.payer.name = std::move(value);
            return;
        case Target::PayerBank:
            o.payer.bankName = std::move(value);
            return;
        case Target::PayerCity:
            o.payer.city = std::move(value);
            return;
        case Target::PayerBic:
            o.payer.bic = std::move(value);
            return;
        case Target::PayerCorr:
            o.payer.corrAccount = std::move(value);
            return;
        case Target::PayeeAccount:
            o.payee.account = std::move(value);
            return;
        case Target::PayeeInn:
            o.payee.inn = std::move(value);
            return;
        case Target::PayeeKpp:
            o.payee.kpp = std::move(value);
            return;
        case Target::PayeeName:
            o.payee.name = std::move(value);
            return;
        case Target::PayeeBank:
            o.payee.bankName = std::move(value);
            return;
        case Target::PayeeCity:
            o.payee.city = std::move(value);
            return;
        case Target::PayeeBic:
            o.payee.bic = std::move(value);
            return;
        case Target::PayeeCorr:
            o.payee.corrAccount = std::move(value);
            return;
        case Target::DocKind:
            o.docKind = std::move(value);
            return;
        case Target::PaymentKind:
            o.paymentKind = paymentKindCode(value);
            return;
        case Target::Priority:
            o.priority = std::move(value);
            return;
        case Target::PayerStatus:
            doc.budget = !trim(value, Blanks::Whitespace).empty();
            o.budget.payerStatus = std::move(value);
            return;
        case Target::Classification:
            o.budget.classification = std::move(value);
            return;
        case Target::Okato:
            o.budget.okato = std::move(value);
            return;
        case Target::Basis:
            o.budget.basis = std::move(value);
            return;
        case Target::Period:
            o.budget.period = std::move(value);
            return;
        case Target::DocNumber:
            o.budget.docNumber = std::move(value);
            return;
        case Target::DocDate:
            o.budget.docDate = std::move(value);
            return;
        case Target::PaymentType:
            o.budget.paymentType = std::move(value);
            return;
        case Target::Purpose:
            doc.purposeText = std::move(value);
            return;
    }
}

constexpr std::size_t kTargetCount = static_cast<std::size_t>(Target::Purpose) + 1;

// The keys of the targets in upper case, for a key written in another letter case.
const std::unordered_map<std::string, Target>& exchangeUpperKeyTargets() {
    static const std::unordered_map<std::string, Target> targets = [] {
        std::unordered_map<std::string, Target> m;
        for (const auto& [key, target] : exchangeKeyTargets()) m.emplace(upperUtf8(key), target);
        return m;
    }();
    return targets;
}

// The targets by their keys written in the code page `cp`, or in UTF-8 when there is none.
const std::unordered_map<std::string_view, Target>& exchangeKeyTargetsIn(
    std::optional<CodePage> cp) {
    if (!cp) return exchangeKeyTargets();
    using Targets = std::unordered_map<std::string_view, Target>;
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

// The targets of the keys that are none as written, in another letter case or not at all, by
// the keys' bytes in one code page (or UTF-8): a file repeats the same few of them in every
// section, and each is decoded and put in upper case once.
class OtherKeys {
  public:
    explicit OtherKeys(std::optional<CodePage> cp) : cp_(cp) {}

    // The target's number, kTargetCount for a key of none.
    std::size_t target(std::string_view key) {
        if (const auto known = known_.find(key); known != known_.end()) return known->second;
        const auto& upper = exchangeUpperKeyTargets();
        const std::string upperKey = upperUtf8(cp_ ? toUtf8(key, *cp_) : std::string(key));
        const auto other = upper.find(upperKey);
        const std::size_t t =
            other == upper.end() ? kTargetCount : static_cast<std::size_t>(other->second);
        // A file of ever new keys is not remembered without end.
        if (known_.size() < kMaxKnown) known_.emplace(keys_.emplace_back(key), t);
        return t;
    }

  private:
    static constexpr std::size_t kMaxKnown = 256;
    std::optional<CodePage> cp_;
    std::deque<std::string> keys_;  // the bytes known_'s views stand in
    std::unordered_map<std::string_view, std::size_t> known_;
};

// The key of a target as the format writes it.
std::string_view targetKey(Target t) {
    for (const auto& [key, target] : exchangeKeyTargets()) {
        if (target == t) return key;
    }
    return {};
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
template <class Line>
ParsedExchangeDoc parseExchangeDoc(std::span<const Line> lines, std::optional<CodePage> cp,
                                   OtherKeys& others, const std::string& account,
                                   std::size_t firstLine) {
    // A key's value is that of the first line bearing the key, its letter case ignored: a key
    // repeated within a section keeps its first value. A target is filled when a line bears its
    // key exactly. A key that is neither a target's nor one in another letter case fills nothing
    // and is passed over.
    std::array<std::optional<std::string_view>, kTargetCount> firstValues;
    std::array<std::size_t, kTargetCount> lineOf{};
    std::array<bool, kTargetCount> named{};
    const auto& targets = exchangeKeyTargetsIn(cp);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line(lines[i]);
        const auto key = exchangeLineKey(line);
        if (!key) continue;
        std::size_t t = kTargetCount;
        if (const auto exact = targets.find(*key); exact != targets.end()) {
            t = static_cast<std::size_t>(exact->second);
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
                    "управляющий символ в значении " +
                    std::string(targetKey(static_cast<Target>(t)));
            }
            continue;
        }
        applyExchangeValue(static_cast<Target>(t), cp ? toUtf8(value, *cp) : std::string(value),
                           account, doc);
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

// ---------------------------------------------------------------- keys

// A text field of the key without its trailing blanks (a table pads its texts).
std::string keyText(const data::Value& v) {
    if (const auto* text = v.textIf()) return std::string(trimRight(*text));
    std::string s = v.asText();
    s.erase(trimRight(s).size());
    return s;
}

struct DokKeyFields {
    int number, date, payerAccount, payeeAccount, payerBic, payeeBic, amount;

    explicit DokKeyFields(const data::Dataset& dok)
        : number(dok.requireField(dokf::NPP)),
          date(dok.requireField(dokf::DATFOR)),
          payerAccount(dok.requireField(dokf::PAYER.account)),
          payeeAccount(dok.requireField(dokf::PAYEE.account)),
          payerBic(dok.requireField(dokf::PAYER.bic)),
          payeeBic(dok.requireField(dokf::PAYEE.bic)),
          amount(dok.requireField(dokf::SUMDOK)) {}

    DokKey read(const data::Dataset& dok) const {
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
        if (const data::Value v = dok.value(amount); !v.isNull()) {
            k.kopecks = v.asMoney().kopecks();
        }
        return k;
    }
};

void hashInto(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// ---------------------------------------------------------------- the table

std::string dokFileName(const data::Dataset& dok) {
    if (const auto* t = dynamic_cast<const xbase::DbfTable*>(&dok)) {
        if (!t->filePath().empty()) return t->filePath();
        if (!t->path().empty()) return t->path();
    }
    return dok.name();
}

[[noreturn]] void throwDokFailure(const data::Dataset& dok) {
    throw Error("Нет доступа к файлу базы данных " + dokFileName(dok));
}

// Takes back a row whose write failed: the insert is cancelled, and a record the table could
// not take back itself (it stands on it, past the records there were before) is deleted.
void dropFailedRow(data::Dataset& dok, std::int64_t recordsBefore) {
    if (dok.isEditing()) dok.cancel();
    if (dok.recNo() > recordsBefore) dok.deleteRecord();
}

}  // namespace

// ---------------------------------------------------------------- lines and sections

namespace {

// The code page of the file's text (see ExchangeFileLines).
CodePage exchangeFileCodePage(std::string_view bytes) {
    return headerSaysDos(bytes) ? CodePage::Cp866 : CodePage::Cp1251;
}

// The file's text in UTF-8, decoded whole: both code pages keep CR and LF as they are, so the
// text is split after.
std::string exchangeFileText(std::string_view bytes) {
    return toUtf8(bytes, exchangeFileCodePage(bytes));
}

}  // namespace

std::vector<std::string> ExchangeFileLines(std::string_view bytes) {
    const std::string text = exchangeFileText(bytes);
    std::vector<std::string_view> split;
    rawExchangeLines(text, split);
    return std::vector<std::string>(split.begin(), split.end());
}

namespace {

template <class Line>
std::vector<DocumentSection> sectionsOf(std::span<const Line> lines) {
    std::vector<DocumentSection> sections;
    std::size_t i = 0;
    while (i < lines.size()) {
        const auto key = exchangeLineKey(std::string_view(lines[i]));
        ++i;
        if (!key || *key != kSectionOpen) continue;
        DocumentSection s{i, i};
        while (i < lines.size() && std::string_view(lines[i]) != kSectionClose) ++i;
        s.end = i;
        sections.push_back(s);
        if (i < lines.size()) ++i;  // past the closing line
    }
    return sections;
}

}  // namespace

std::vector<DocumentSection> DocumentSections(std::span<const std::string> lines) {
    return sectionsOf(lines);
}

// ---------------------------------------------------------------- keys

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

bool IsDuplicateInDok(const DokKeys& keys, const data::Dataset& dok) {
    return keys.contains(KeyOfRow(dok));
}

// ---------------------------------------------------------------- one document

namespace {

// The keys of a load as the typed tuples of DokKey: for any dataset.
class TypedLoadKeys {
  public:
    explicit TypedLoadKeys(DokKeys& keys) : keys_(keys) {}
    // The current row (the record being inserted) has the key of a row already kept.
    bool holdsCurrent(const data::Dataset& dok) {
        pending_ = KeyOfRow(dok);
        return keys_.contains(pending_);
    }
    // Keeps the key holdsCurrent read last.
    void keepPending() { keys_.insert(std::move(pending_)); }

  private:
    DokKeys& keys_;
    DokKey pending_;
};

// The keys of a load in DOK held compactly: each key is an image of the row's key fields (the
// four texts as the record's bytes without trailing blanks, which the table's code page maps one
// to one onto the texts, each after its length, digits two a byte; the number, the date and the
// amount as read, each in as few bytes as it needs), kept in a ByteImageSet: two keys are one
// only when every field is.
class CompactLoadKeys {
    // The longest text field of a key (it then takes a short form), and the longest image: the
    // flags, three numbers, four texts.
    static constexpr int kMaxKeyText = static_cast<int>(kShortKeyText);
    static constexpr std::size_t kMaxImage = 1 + 3 * kKeyNumberRoom + 4 * (1 + kMaxKeyText);

  public:
    // Null when the table's key fields do not suit the compact form (a foreign type or width).
    static std::unique_ptr<CompactLoadKeys> forTable(xbase::DbfTable& table) {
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

    // Reads the key of every visible row of the table, in one pass. The images of a few rows are
    // made ahead of their inserts, their slots asked from memory meanwhile: in a large table
    // nearly every probe misses the cache, and this way the misses overlap.
    void readAll() {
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
    bool holdsCurrent(const data::Dataset&) {
        imageCurrent(pending_);
        return keys_.contains(pending_);
    }
    void keepPending() { keys_.insert(pending_); }

  private:
    CompactLoadKeys(xbase::DbfTable& table, const DokKeyFields& f) : table_(table), fields_(f) {
        const auto& defs = table.structure().fields;
        for (int i : {f.payerAccount, f.payeeAccount, f.payerBic, f.payeeBic}) {
            texts_.push_back(&defs[static_cast<std::size_t>(i)]);
        }
    }

    // The image of the current row's key (or of the record being inserted) into `out`.
    void imageCurrent(std::string& out) const {
        char image[kMaxImage];
        const char* record = table_.recordData();
        const auto text = [&](std::size_t k) {
            const xbase::DbfField& f = *texts_[k];
            return trimRight(
                std::string_view(record + f.offset, static_cast<std::size_t>(f.length)),
                Blanks::SpaceNul);
        };
        const char* const end = putDocumentKey(image, RecordKeyField(table_, fields_.number, 0),
                                               RecordKeyField(table_, fields_.date, -1),
                                               RecordKeyField(table_, fields_.amount, 2),
                                               {text(0), text(1), text(2), text(3)});
        out.assign(image, static_cast<std::size_t>(end - image));
    }

    xbase::DbfTable& table_;
    DokKeyFields fields_;
    std::vector<const xbase::DbfField*> texts_;
    ByteImageSet keys_;
    std::string pending_;
};

// A section read and made ready to be stored: what parsing found, or the document with its
// purpose split as the row keeps it.
struct PreparedSection {
    ParsedExchangeDoc doc;
    std::string errorNote;            // an error the result names (see ParsedExchangeDoc)
    std::optional<LoadResult> early;  // Error or AccountMismatch: nothing to store
    std::size_t endAt = 0;            // where in the file the section ends, for the progress
};

template <class Line>
void prepareSection(std::span<const Line> lines, std::size_t firstLine, std::optional<CodePage> cp,
                    OtherKeys& others, const std::string& account, PreparedSection& out) {
    out.early.reset();
    out.doc = parseExchangeDoc(lines, cp, others, account, firstLine);
    ParsedExchangeDoc& doc = out.doc;
    if (isEmptyExchangeDoc(doc.order)) doc.error = true;
    out.errorNote = doc.errorNote;
    if (doc.error) {
        out.early = LoadResult::Error;
        return;
    }
    if (doc.mismatch) {
        out.early = LoadResult::AccountMismatch;
        return;
    }
    const VatSplit split = SplitVatPhrase(doc.purposeText, doc.budget);
    doc.order.purpose = charSlice(split.main, 1, kPurposeMainChars);
    doc.order.vatLine = charSlice(split.main, kPurposeMainChars + 1, kPurposeInInfo4) + split.vat;
}

// `writeFailure`, when given, receives why the row could not be written (the table refused the
// write), and the result is then Error.
template <class Keys>
LoadResult storeSection(const PreparedSection& section, data::Dataset& dok,
                        PaymentOrderWriter& writer, Keys& keys,
                        std::string* writeFailure = nullptr) {
    if (section.early) return *section.early;
    // The duplicate test runs on the row as the table holds it (texts cut to their widths), before
    // it is written: a duplicate never becomes a row.
    const std::int64_t recordsBefore = dok.recordCount();
    try {
        dok.append();
        writer.write(section.doc.order);
        if (keys.holdsCurrent(dok)) {
            dok.cancel();
            return LoadResult::Duplicate;
        }
    } catch (const Error&) {
        dropFailedRow(dok, recordsBefore);
        return LoadResult::Error;
    }
    try {
        core::SetDocumentState(dok, core::DocStatus::Imported);
    } catch (const Error& e) {
        if (writeFailure != nullptr) *writeFailure = e.what();
        dropFailedRow(dok, recordsBefore);
        return LoadResult::Error;
    }
    keys.keepPending();
    return LoadResult::Stored;
}

// The lines of a file's bytes one at a time, as rawExchangeLines splits them, numbered from 1.
class RawLines {
  public:
    explicit RawLines(std::string_view bytes) : bytes_(bytes) {}
    // Where the next line starts (the size of the bytes after the last).
    std::size_t at() const { return at_; }
    // The number of the line next() gave last.
    std::size_t number() const { return number_; }
    bool next(std::string_view& line) {
        if (!nextExchangeLine(bytes_, at_, line)) return false;
        ++number_;
        return true;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

// The document sections of a file's bytes (in code page `cp`), found, read and made ready to be
// stored, in the file's order. The sections are found and read in the bytes as they are (the
// page maps every byte to a character of its own, so a line is the marker, or a key is a
// target's, exactly when its bytes are the marker's or the key's), and only the values that
// fill a target are decoded.
//
// That work is done on a thread of its own, a batch of sections ahead of the caller: meanwhile
// the caller reads the keys of the table's rows and stores the sections before, and the load
// takes about the longer of the two, not their sum. Where no thread can be made, each batch is
// made when it is asked for.
class SectionFeed {
  public:
    SectionFeed(std::string_view bytes, CodePage cp, const std::string& account)
        : bytes_(bytes),
          cp_(cp),
          account_(account),
          open_(fromUtf8(kSectionOpen, cp)),
          close_(fromUtf8(kSectionClose, cp)),
          others_(cp),
          raw_(bytes) {}
    ~SectionFeed() { stop(); }
    SectionFeed(const SectionFeed&) = delete;
    SectionFeed& operator=(const SectionFeed&) = delete;

    void start() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Made here, batch by batch, as next() asks.
        }
    }

    // The next section, valid until the next call; null after the last. Throws what reading
    // the sections threw.
    const PreparedSection* next() {
        if (at_ < current_.size()) return &current_[at_++];
        current_.clear();
        at_ = 0;
        if (!thread_.joinable()) {
            if (!finished_) finished_ = !makeBatch(current_);
        } else {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
            if (!ready_.empty()) {
                current_ = std::move(ready_.front());
                ready_.pop_front();
                changed_.notify_all();
            } else if (error_) {
                std::rethrow_exception(error_);
            }
        }
        return at_ < current_.size() ? &current_[at_++] : nullptr;
    }

  private:
    static constexpr std::size_t kBatch = 64;  // sections handed over at once
    // Made and not yet taken, at most: 8,192 sections, a few kilobytes each, which is about what
    // is read while the keys of a table of 100,000 rows are. A larger file waits for the rows.
    static constexpr std::size_t kAheadBatches = 128;

    // Reads up to kBatch more sections into `batch`; false when it found none, the bytes being
    // at their end.
    bool makeBatch(std::vector<PreparedSection>& batch) {
        std::string_view line;
        while (batch.size() < kBatch) {
            if (!raw_.next(line)) return !batch.empty();
            const auto key = exchangeLineKey(line);
            if (!key || *key != open_) continue;
            const std::size_t openLine = raw_.number();
            const std::size_t begin = raw_.at();
            std::size_t end = begin;
            while (raw_.next(line) && line != close_) end = raw_.at();
            rawExchangeLines(bytes_.substr(begin, end - begin), lines_);
            PreparedSection& section = batch.emplace_back();
            prepareSection(std::span<const std::string_view>(lines_), openLine + 1, cp_, others_,
                           account_, section);
            section.endAt = raw_.at();
        }
        return true;
    }

    void run() {
        try {
            for (bool more = true; more;) {
                std::vector<PreparedSection> batch;
                batch.reserve(kBatch);
                more = makeBatch(batch);
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return ready_.size() < kAheadBatches || stop_; });
                if (stop_) return;
                if (!batch.empty()) ready_.push_back(std::move(batch));
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The reading's own, touched only by the thread that reads (or by next() without one).
    std::string_view bytes_;
    CodePage cp_;
    const std::string& account_;
    const std::string open_;
    const std::string close_;
    OtherKeys others_;
    RawLines raw_;
    std::vector<std::string_view> lines_;  // of one section, the room kept for the next

    // The caller's.
    std::vector<PreparedSection> current_;
    std::size_t at_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<PreparedSection>> ready_;  // guarded by mutex_
    bool finished_ = false;                           // guarded by mutex_ with a thread
    bool stop_ = false;                               // guarded by mutex_
    std::exception_ptr error_;                        // guarded by mutex_
    std::thread thread_;
};

// The counts of a load as they stood after each row of the group being written: the rows of a
// group reach the disk when it is written (a megabyte at a time, and at its end), and a write that
// fails leaves only those before it. The load then reports what it had counted up to the last row
// on disk, so that the count is the rows in DOK and a second load of the file takes up the
// documents after it (the rows before are found again as duplicates).
class GroupCounts {
  public:
    void begin(const LoadReport& counts, std::int64_t records) {
        before_ = counts;
        records_ = records;
        afterStored_.clear();
    }
    void stored(const LoadReport& counts) { afterStored_.push_back(counts); }
    // The counts that match the table holding `records` records now.
    LoadReport onDisk(std::int64_t records) const {
        const std::int64_t written = std::clamp<std::int64_t>(
            records - records_, 0, static_cast<std::int64_t>(afterStored_.size()));
        return written == 0 ? before_ : afterStored_[static_cast<std::size_t>(written - 1)];
    }

  private:
    LoadReport before_;
    std::int64_t records_ = 0;
    std::vector<LoadReport> afterStored_;
};

// Errors the result names, a few of them: the rest only counted.
void noteError(const std::string& note, LoadReport& counts) {
    if (counts.errorNotes.size() < kNamedErrors) counts.errorNotes.push_back(note);
}

void countResult(LoadResult r, LoadCounts& counts) {
    switch (r) {
        case LoadResult::Stored:
            ++counts.stored;
            break;
        case LoadResult::AccountMismatch:
            ++counts.accountMismatch;
            break;
        case LoadResult::Duplicate:
            ++counts.duplicates;
            break;
        case LoadResult::Error:
            ++counts.errors;
            break;
    }
}

// Stores every section of the feed into dok, counting what became of each. A row the table
// refuses to write ends the load (a full disk refuses the next one as well): the counts are then
// those of the rows on disk, with the reason in stopReason.
template <class Keys>
void loadSections(SectionFeed& feed, std::int64_t total, data::Dataset& dok, Keys& keys,
                  const Progress& progress, LoadReport& counts) {
    // The rows go to the table in groups, each written at once under the table's header
    // lock; the lock is let go between groups, so others wait for one group at most.
    auto* const table = dynamic_cast<xbase::DbfTable*>(&dok);
    std::size_t inGroup = 0;
    std::size_t reported = 0;
    PaymentOrderWriter writer(dok);
    GroupCounts group;
    std::string failure;
    const auto endGroup = [&] {
        inGroup = 0;
        try {
            table->endAppendBatch();
        } catch (const Error& e) {
            if (failure.empty()) failure = e.what();
        }
    };
    while (const PreparedSection* section = feed.next()) {
        if (!table || inGroup == 0) {
            if (table) table->beginLockedAppendBatch();
            group.begin(counts, dok.recordCount());
        }
        const LoadResult r = storeSection(*section, dok, writer, keys, &failure);
        if (!failure.empty()) break;
        countResult(r, counts);
        if (r == LoadResult::Error && !section->errorNote.empty())
            noteError(section->errorNote, counts);
        if (r == LoadResult::Stored) group.stored(counts);
        if (table && ++inGroup == kLoadGroupRows) {
            endGroup();
            if (!failure.empty()) break;
        }
        if (progress && section->endAt >= reported + kLoadProgressBytes) {
            reported = section->endAt;
            progress(static_cast<std::int64_t>(reported), total);
        }
    }
    if (table && inGroup > 0) endGroup();
    if (failure.empty()) return;
    counts = group.onDisk(dok.recordCount());
    counts.stopReason = failure;
}

}  // namespace

LoadResult LoadDocument(std::span<const std::string> lines, const std::string& account,
                        data::Dataset& dok, DokKeys& keys) {
    TypedLoadKeys typed(keys);
    PaymentOrderWriter writer(dok);
    OtherKeys others(std::nullopt);
    PreparedSection section;
    prepareSection(lines, 0, std::nullopt, others, account, section);
    return storeSection(section, dok, writer, typed);
}

// ---------------------------------------------------------------- the VAT phrase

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

// ---------------------------------------------------------------- the file

namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;  // Linux 5.14
#endif

// The largest exchange file taken: it is held in memory whole while it loads.
const PickedFileRules kEx1CFileRules{std::uint64_t{1} << 30, "файла обмена", false};

// The bytes of the exchange file. Where views of it are coherent they are its pages as the
// system keeps them, mapped: a file of tens of megabytes is then not copied into fresh memory
// page by page, which costs more than the rest of its reading. Otherwise (or where it cannot be
// mapped) it is read whole. A file cut short meanwhile reads as zero bytes past its new end,
// never as a fault.
class ExchangeFileBytes {
  public:
    explicit ExchangeFileBytes(const std::string& path) {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            xbase::viewsCoherent(fd.get()) &&
            view_.map(fd.get(), static_cast<std::size_t>(st.st_size))) {
            // Its pages are mapped in one call rather than by a fault each, which costs far more
            // on some machines (virtual ones above all). Kernels before 5.14 refuse the advice,
            // and the pages come by faults then.
            ::madvise(const_cast<char*>(view_.data()), view_.length(), kPopulateRead);
            bytes_ = std::string_view(view_.data(), view_.length());
            return;
        }
        read_ = readPickedFile(path, kEx1CFileRules);
        bytes_ = read_;
    }
    std::string_view bytes() const { return bytes_; }

  private:
    xbase::MappedView view_;
    std::string read_;
    std::string_view bytes_;
};

}  // namespace

LoadReport LoadExchangeFile(const std::filesystem::path& file, const std::string& account,
                            data::Dataset& dok, const Progress& progress) {
    std::unique_ptr<ExchangeFileBytes> source;
    bool checked = false;
    try {
        std::string path = file.string();
        if (!std::filesystem::exists(file)) {
            if (const std::string found = xbase::findFileNoCase(path); !found.empty()) {
                path = found;
            }
        }
        // A pipe, a device, a folder or a file too large is refused before it is read, with
        // the reason; only a file that cannot be opened at all is "no access".
        if (std::filesystem::exists(path)) checkPickedFile(path, kEx1CFileRules);
        checked = true;
        source = std::make_unique<ExchangeFileBytes>(path);
    } catch (const PickedFileError&) {
        if (!checked) throw;
        throw Error("Нет доступа к файлу " + file.string());
    } catch (const Error&) {
        throw Error("Нет доступа к файлу " + file.string());
    } catch (const std::filesystem::filesystem_error&) {
        throw Error("Нет доступа к файлу " + file.string());
    }
    const std::string_view bytes = source->bytes();
    const CodePage cp = exchangeFileCodePage(bytes);
    const auto total = static_cast<std::int64_t>(bytes.size());
    if (progress) progress(0, total);

    LoadReport counts;
    try {
        data::OpenForScope open(dok);
        // The rows are read in their natural order, the fastest; the order the caller chose
        // comes back afterwards.
        const std::string order = dok.indexName();
        if (!order.empty()) dok.setIndexName("");
        // The sections are read ahead while the keys of DOK's rows are read, once, compactly
        // where the table allows it.
        SectionFeed feed(bytes, cp, account);
        feed.start();
        auto* const table = dynamic_cast<xbase::DbfTable*>(&dok);
        if (auto compact = table ? CompactLoadKeys::forTable(*table) : nullptr) {
            compact->readAll();
            loadSections(feed, total, dok, *compact, progress, counts);
        } else {
            DokKeys keys = KeysOfTable(dok);
            TypedLoadKeys typed(keys);
            loadSections(feed, total, dok, typed, progress, counts);
        }
        if (!order.empty()) {
            try {
                dok.setIndexName(order);
            } catch (const Error&) {
                // After a write that failed the index may not be had until it is rebuilt; what
                // was loaded is said all the same.
                if (counts.stopReason.empty()) throw;
            }
        }
    } catch (const Error&) {
        throwDokFailure(dok);
    }
    if (progress) progress(total, total);
    return counts;
}

std::string LoadResultText(const LoadCounts& counts) {
    const auto line = [](const char* what, int n) {
        return std::string(what) + "  " + std::to_string(n) + "  платёжных документов.";
    };
    std::string text = line("Успешно подгружено", counts.stored) + "\n\n" +
                       line("Отклонено из-за не совпадения счёта", counts.accountMismatch) +
                       "\n\n" + line("Отклонено из-за наличия дубликатов", counts.duplicates) +
                       "\n\n" + line("Не подгружено из-за ошибок", counts.errors);
    return text;
}

std::string LoadResultText(const LoadReport& counts) {
    std::string text = LoadResultText(static_cast<const LoadCounts&>(counts));
    if (!counts.errorNotes.empty()) {
        text += std::string("\n\n") + kRefusedValuesText;
        for (const std::string& note : counts.errorNotes) text += "\n" + note;
    }
    if (!counts.stopReason.empty()) {
        text += std::string("\n\n") + kLoadStoppedText + counts.stopReason + "\n" + kLoadRestText;
    }
    return text;
}

}  // namespace lv::rubdocs::ex1c
