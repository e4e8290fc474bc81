#include "rubdocs/payment_document.h"

#include <algorithm>
#include <utility>

#include "core/data_module.h"
#include "rubdocs/directory_lookup.h"
#include "rubdocs/doc_text.h"

namespace lv::rubdocs {

namespace {

std::string stateOf(std::string_view soob1) {
    return trimmed(soob1);
}

bool stateIn(std::string_view soob1, std::initializer_list<DocStatus> states) {
    const std::string s = stateOf(soob1);
    return std::any_of(states.begin(), states.end(),
                       [&](DocStatus st) { return s == statusCode(st); });
}

// The piece of `text` from the 1-based character `from`, `count` characters, trailing blanks off.
std::string piece(std::string_view text, std::size_t from, std::size_t count) {
    return trimmedRight(charSlice(text, from, count));
}

std::string padded(std::string s, std::size_t width) {
    const std::size_t n = charCount(s);
    if (n < width) s.append(width - n, ' ');
    return s;
}

// Pieces joined, each but the last padded to its width when something follows it.
std::string joinPieces(const std::vector<std::string>& pieces, std::size_t width) {
    std::size_t last = pieces.size();
    while (last > 0 && pieces[last - 1].empty()) --last;
    std::string r;
    for (std::size_t i = 0; i < last; ++i) {
        r += i + 1 < last ? padded(pieces[i], width) : pieces[i];
    }
    return trimmedRight(r);
}

}  // namespace

// ---------------------------------------------------------------- states

std::string statusCode(DocStatus s) {
    return std::string(1, static_cast<char>(s));
}

bool isStatus(std::string_view soob1, DocStatus s) {
    return stateOf(soob1) == statusCode(s);
}

std::string DocStatusText(std::string_view soob1) {
    const std::string s = stateOf(soob1);
    return core::DDokSOOB1GetText(s.empty() ? data::Value() : data::Value::text(s));
}

StatusColour DocStatusColour(std::string_view soob1) {
    const std::string text = DocStatusText(soob1);
    if (text == "Импортирован" || text == "Из архива") return StatusColour::Blue;
    if (text == "Отправлен") return StatusColour::Grey;
    if (text == "Проведён") return StatusColour::Green;
    if (text == "Отказ" || text == "Плохой") return StatusColour::Red;
    return StatusColour::Default;
}

EditorStatusLine EditorStatusLineOf(std::string_view soob1, const std::string& refusalLine) {
    const std::string s = stateOf(soob1);
    if (s == "0") return {"Импортированный документ", false};
    if (s == "2") return {"Отправлено", false};
    if (s == "3") return {"Проведено", false};
    if (s == "4") return {refusalLine, true};
    if (s == "5") return {"Из архива", false};
    if (s == "6") return {"Некорректный документ", true};
    return {};
}

std::string RefusalLine(std::string_view kodOtk, data::Dataset& otkaz) {
    const std::string code = trimmedRight(kodOtk);
    std::string line = " Отказ (" + code + "): ";
    data::OpenForScope open(otkaz);
    if (FindCodeFromFirst(otkaz, "KODOTK", code)) {
        std::string reasons;
        for (const char* f : {"Reason1", "Reason2", "Reason3", "Reason4"}) {
            const std::string r = trimmed(otkaz.text(f));
            if (r.empty()) break;
            if (!reasons.empty()) reasons += ' ';
            reasons += r;
        }
        line += reasons;
    } else {
        line += "Неизвестный тип отказа";
    }
    if (charCount(line) > 56) line = charSlice(line, 1, 53) + "...";
    return line;
}

bool CanSaveInEditor(std::string_view soob1) {
    return !stateIn(soob1, {DocStatus::Imported, DocStatus::Sent, DocStatus::Processed});
}

bool CanDelete(std::string_view soob1) {
    return !stateIn(soob1, {DocStatus::Sent, DocStatus::Processed});
}

bool CanMark(std::string_view soob1) {
    return isStatus(soob1, DocStatus::Formed);
}

bool FullCheckSetsState(std::string_view soob1) {
    return !stateIn(
        soob1, {DocStatus::Sent, DocStatus::Processed, DocStatus::Refused, DocStatus::FromArchive});
}

bool PayerFollowsClient(std::string_view soob1) {
    return !stateIn(soob1, {DocStatus::Sent, DocStatus::Processed});
}

bool IsMarked(std::string_view pometka) {
    return trimmed(pometka) == kMarkOn;
}

// ---------------------------------------------------------------- numbers

int NextDocumentNumber(int lastNumber) {
    return lastNumber >= kMaxDocNumber || lastNumber < 0 ? 1 : lastNumber + 1;
}

int ProposeDocumentNumber(data::Dataset& sprMain) {
    data::OpenForScope open(sprMain);
    sprMain.first();
    return NextDocumentNumber(static_cast<int>(sprMain.integer("NPP")));
}

int NextDaySequenceNumber(int lastGiven) {
    return lastGiven >= kMaxDaySequence || lastGiven < 0 ? 1 : lastGiven + 1;
}

namespace {

// Takes the day's next sequence number; returns the last number given and the one taken. The
// counter's row is locked and reread by edit(), so two programs never take the same number.
std::pair<int, int> takeDaySequence(data::Dataset& sprMain) {
    sprMain.first();
    if (sprMain.isEmpty()) {
        sprMain.append();
    } else {
        sprMain.edit();
    }
    try {
        const int last = static_cast<int>(sprMain.integer("NDOK"));
        const int next = NextDaySequenceNumber(last);
        sprMain.setInteger("NDOK", next);
        sprMain.post();
        return {last, next};
    } catch (...) {
        if (sprMain.isEditing()) sprMain.cancel();
        throw;
    }
}

// Sets NDOK back from `taken` to `last`, unless another number was taken meanwhile.
void giveBackDaySequence(data::Dataset& sprMain, int taken, int last) {
    sprMain.first();
    if (sprMain.isEmpty()) return;
    sprMain.edit();
    if (sprMain.integer("NDOK") != taken) {
        sprMain.cancel();
        return;
    }
    sprMain.setInteger("NDOK", last);
    sprMain.post();
}

}  // namespace

int PostWithDaySequenceNumber(data::Dataset& doc, data::Dataset& sprMain) {
    if (!doc.isEditing()) doc.edit();
    data::OpenForScope open(sprMain);
    const bool inserting = doc.state() == data::DatasetState::Insert;
    const std::int64_t recordsBefore = doc.recordCount();
    const auto [last, number] = takeDaySequence(sprMain);
    try {
        doc.setInteger("NPPFOR", number);
        doc.post();
        return number;
    } catch (...) {
        if (doc.isEditing()) doc.cancel();
        try {
            doc.refresh();
            const bool rowLacksNumber =
                inserting ? doc.recordCount() == recordsBefore : doc.integer("NPPFOR") != number;
            if (rowLacksNumber) giveBackDaySequence(sprMain, number, last);
        } catch (...) {
            // The number stays taken: a lost number, never a repeated one.
            if (sprMain.isEditing()) sprMain.cancel();
        }
        throw;
    }
}

bool HasDaySequenceNumber(const data::Dataset& doc) {
    return doc.integer("NPPFOR") != 0;
}

// ---------------------------------------------------------------- check bits

const std::vector<CheckedField>& checkedFields() {
    static const std::vector<CheckedField> fields{
        {CheckBit::Number, "NPP", "edNumber"},
        {CheckBit::Amount, "SUMDOK", "dbeSumma"},
        {CheckBit::PayeeInn, "INNPOL", "dbeInnPol"},
        {CheckBit::PayeeName, "POL1", "edPol"},
        {CheckBit::PayeeAccount, "NSCHPOL", "dbeSchetPol"},
        {CheckBit::PayeeBank, "MFOPOL", "DBEdit7"},
        {CheckBit::Purpose, "INFO1", "edNazn"},
        {CheckBit::Date, "DATFOR", "meData"},
        {CheckBit::PaymentKind, "KODPL", "cbVidPl"},
        {CheckBit::Priority, "OCHPL", "Ochered"},
        {CheckBit::Term, "SROKPL", "meSrok"},
        {CheckBit::PayerStatus, "POLE101", "DBE101"},
        {CheckBit::Okato, "POLE105", "DBE105"},
        {CheckBit::PaymentBasis, "POLE106", "DBE106"},
        {CheckBit::TaxPeriod, "POLE107", "ME107"},
        {CheckBit::TaxDocDate, "POLE109", "ME109"},
        {CheckBit::PaymentType, "POLE110", "DBE110"},
    };
    return fields;
}

std::vector<CheckedField> FailedFields(std::uint32_t bits) {
    std::vector<CheckedField> r;
    for (const CheckedField& f : checkedFields()) {
        if ((bits & bitValue(f.bit)) != 0) r.push_back(f);
    }
    return r;
}

// ---------------------------------------------------------------- payer requisites

namespace {

// The client's value of a payer field.
std::string clientValue(const data::Dataset& sprMain, std::string_view field) {
    if (field == "PLAT1") return piece(sprMain.text("PLAT1"), 1, kNameFirstPiece);
    if (field == "PLAT2") return piece(sprMain.text("PLAT1"), 36, kNameSecondPiece);
    return trimmedRight(sprMain.text(field));
}

}  // namespace

bool PayerDiffersFromClient(const data::Dataset& doc, const data::Dataset& sprMain) {
    return std::any_of(kPayerFields.begin(), kPayerFields.end(), [&](const char* f) {
        return trimmedRight(doc.text(f)) != clientValue(sprMain, f);
    });
}

void CopyPayerFromClient(data::Dataset& doc, const data::Dataset& sprMain) {
    for (const char* f : kPayerFields) doc.setText(f, clientValue(sprMain, f));
}

// ---------------------------------------------------------------- signatures

bool IsSignedByController(const data::Dataset& doc) {
    return !trimmed(doc.text("KLUCH2")).empty() && doc.integer("IDKLUCH2") != 0;
}

bool OpensOnlyForViewing(int typeKey, const data::Dataset& doc) {
    return typeKey == 1 && !trimmed(doc.text("KLUCH2")).empty() && doc.integer("IDKLUCH2") > 0;
}

std::string ControllerSignatureText(const data::Dataset& doc) {
    return IsSignedByController(doc) ? "Подписан № " + std::to_string(doc.integer("IDKLUCH2"))
                                     : "Не подписан";
}

void ClearControllerSignature(data::Dataset& doc) {
    doc.setText("KLUCH2", "0");
    doc.setInteger("IDKLUCH2", 0);
}

// ---------------------------------------------------------------- pieces

std::array<std::string, 2> SplitName(std::string_view name) {
    return {piece(name, 1, kNameFirstPiece), piece(name, 36, kNameSecondPiece)};
}

std::array<std::string, 2> SplitBankName(std::string_view name) {
    return {piece(name, 1, kBankNamePiece), piece(name, 36, kBankNamePiece)};
}

std::array<std::string, 3> SplitPurpose(std::string_view purpose) {
    return {piece(purpose, 1, kPurposePiece), piece(purpose, 64, kPurposePiece),
            piece(purpose, 127, kPurposePiece)};
}

std::string JoinName(const data::Dataset& row, std::string_view first, std::string_view second) {
    return joinPieces({row.text(first), row.text(second)}, kNameFirstPiece);
}

std::string JoinPurpose(const data::Dataset& row) {
    return joinPieces({row.text("INFO1"), row.text("INFO2"), row.text("INFO3")}, kPurposePiece);
}

// ---------------------------------------------------------------- budget fields

void NormalizeBudgetFields(data::Dataset& doc) {
    static constexpr const char* kFields[] = {"POLE104", "POLE105", "POLE106", "POLE107",
                                              "POLE108", "POLE109", "POLE110"};
    if (trimmed(doc.text("POLE101")).empty()) {
        for (const char* f : kFields) doc.setText(f, "");
        return;
    }
    for (const char* f : kFields) {
        if (std::string_view(f) != "POLE104" && trimmed(doc.text(f)).empty()) doc.setText(f, "0");
    }
}

}  // namespace lv::rubdocs
