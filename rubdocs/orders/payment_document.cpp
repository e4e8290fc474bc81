/*
 * Turns the state code SOOB1 of a payment order row into the text, colour and editor line the
 * windows show, and into what that state allows. It also proposes document numbers and maps the
 * failed-check bits of NPPWH to their fields and controls. Every state test goes through
 * core::statusOf, so an empty or unrecognised code matches no state. RefusalLine and
 * ProposeDocumentNumber open their dataset only for the call. The check-bit table is built once
 * and shared by every FailedFields call.
 */
#include "rubdocs/orders/payment_document.h"

#include <algorithm>
#include <optional>

#include "core/documents/dok_fields.h"
#include "core/storage/data_module.h"
#include "platform/base/text.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

// False when statusOf recognises no state, as for an empty field or a code such as "9". Each "not
// in" predicate below therefore answers true for such a row.
bool stateIn(std::string_view soob1, std::initializer_list<DocStatus> states) {
    const std::optional<DocStatus> s = core::statusOf(soob1);
    return s && std::find(states.begin(), states.end(), *s) != states.end();
}

}  // namespace

// ---------------------------------------------------------------- states

std::string DocStatusText(std::string_view soob1) {
    // Blanks around the code are dropped, and an all-blank field is passed as a null value rather
    // than as empty text.
    const std::string s = trimmed(soob1);
    return core::DDokSOOB1GetText(s.empty() ? data::Value() : data::Value::text(s));
}

StatusColour DocStatusColour(std::string_view soob1) {
    // Colours follow the text, not the code: an unknown code such as "X" reads as "Импортирован"
    // and so is painted blue.
    const std::string text = DocStatusText(soob1);
    if (text == "Импортирован" || text == "Из архива") return StatusColour::Blue;
    if (text == "Отправлен") return StatusColour::Grey;
    if (text == "Проведён") return StatusColour::Green;
    if (text == "Отказ" || text == "Плохой") return StatusColour::Red;
    return StatusColour::Default;
}

EditorStatusLine EditorStatusLineOf(std::string_view soob1, const std::string& refusalLine) {
    // An unrecognised or empty state counts as formed, so it gets the empty, non-red line.
    switch (core::statusOf(soob1).value_or(DocStatus::Formed)) {
        case DocStatus::Imported:
            return {"Импортированный документ", false};
        case DocStatus::Sent:
            return {"Отправлено", false};
        case DocStatus::Processed:
            return {"Проведено", false};
        case DocStatus::Refused:
            return {refusalLine, true};
        case DocStatus::FromArchive:
            return {"Из архива", false};
        case DocStatus::Bad:
            return {"Некорректный документ", true};
        case DocStatus::Formed:
        case DocStatus::PlannedCleanup:
            break;
    }
    return {};
}

std::string RefusalLine(std::string_view kodOtk, data::Dataset& otkaz) {
    // Only trailing blanks go, and the code is shown as given: "a01" stays lower case in the line,
    // while the lookup still finds the row "A01".
    const std::string code = trimmedRight(kodOtk);
    std::string line = " Отказ (" + code + "): ";
    data::OpenForScope open(otkaz);
    if (FindCodeFromFirst(otkaz, "KODOTK", code)) {
        std::string reasons;
        // Reasons after the first empty one are never read: "Неверный", "счет", "", "не
        // показывается" gives "Неверный счет".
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
    // Counted in characters, not bytes: a 70-character line keeps its first 53 characters and ends
    // with "...", 56 in all.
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

// ---------------------------------------------------------------- numbers

int NextDocumentNumber(int lastNumber) {
    // Negative and overflowing numbers both restart at 1: 41 gives 42, 999998 gives 999999, and
    // 999999 gives 1.
    return lastNumber >= kMaxDocNumber || lastNumber < 0 ? 1 : lastNumber + 1;
}

int ProposeDocumentNumber(data::Dataset& sprMain) {
    data::OpenForScope open(sprMain);
    sprMain.first();
    // Only the first SPRMAIN row is read, and its NPP is narrowed to int before the step.
    return NextDocumentNumber(static_cast<int>(sprMain.integer("NPP")));
}

// ---------------------------------------------------------------- check bits

const std::vector<CheckedField>& checkedFields() {
    // Bits 11 and 16 have no entry, so the table holds 17 rows, listed in ascending bit order.
    static const std::vector<CheckedField> fields{
        {CheckBit::Number, dokf::NPP, "edNumber"},
        {CheckBit::Amount, dokf::SUMDOK, "dbeSumma"},
        {CheckBit::PayeeInn, dokf::PAYEE.inn, "dbeInnPol"},
        {CheckBit::PayeeName, dokf::PAYEE.name1, "edPol"},
        {CheckBit::PayeeAccount, dokf::PAYEE.account, "dbeSchetPol"},
        {CheckBit::PayeeBank, dokf::PAYEE.bic, "DBEdit7"},
        {CheckBit::Purpose, dokf::INFO1, "edNazn"},
        {CheckBit::Date, dokf::DATFOR, "meData"},
        {CheckBit::PaymentKind, dokf::KODPL, "cbVidPl"},
        {CheckBit::Priority, dokf::OCHPL, "Ochered"},
        {CheckBit::Term, dokf::SROKPL, "meSrok"},
        {CheckBit::PayerStatus, dokf::POLE101, "DBE101"},
        {CheckBit::Okato, dokf::POLE105, "DBE105"},
        {CheckBit::PaymentBasis, dokf::POLE106, "DBE106"},
        {CheckBit::TaxPeriod, dokf::POLE107, "ME107"},
        {CheckBit::TaxDocDate, dokf::POLE109, "ME109"},
        {CheckBit::PaymentType, dokf::POLE110, "DBE110"},
    };
    return fields;
}

std::vector<CheckedField> FailedFields(std::uint32_t bits) {
    std::vector<CheckedField> r;
    // Walks the table rather than the bits, so the result keeps bit order, and set bits without an
    // entry drop out.
    for (const CheckedField& f : checkedFields()) {
        if ((bits & bitValue(f.bit)) != 0) r.push_back(f);
    }
    return r;
}

}  // namespace lv::rubdocs
