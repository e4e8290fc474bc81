#include "core/documents/document_state.h"

#include <cstdint>
#include <utility>

#include "core/documents/dok_fields.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

// The one character of a one-character field, blanks around it aside; nullopt for none or more.
std::optional<char> soleCharacter(std::string_view s) {
    s = trim(s);
    if (s.size() != 1) return std::nullopt;
    return s.front();
}

// A planned cleanup empties a register's row but keeps its number, by which the register is
// ordered.
bool keepsDaySequence(DocStatus s) {
    return s == DocStatus::Formed || s == DocStatus::Sent || s == DocStatus::Processed ||
           s == DocStatus::Refused || s == DocStatus::PlannedCleanup;
}

// Writes the state and its companions into the row's buffer; the fields a table lacks are
// skipped, so that any row of the document family takes it.
void applyState(data::Dataset& doc, DocStatus to) {
    doc.setText(dokf::SOOB1, statusCode(to));
    if (to != DocStatus::Formed && doc.hasField(dokf::POMETKA))
        doc.setText(dokf::POMETKA, kMarkOff);
    if (!keepsDaySequence(to) && doc.hasField(dokf::NPPFOR)) doc.setNull(dokf::NPPFOR);
    if (to != DocStatus::Refused && doc.hasField(dokf::KODOTK)) doc.setText(dokf::KODOTK, "");
}

// Runs `write` on the row in edit; a failure cancels the edit and is raised again.
template <class Write>
auto inEdit(data::Dataset& doc, Write write) {
    if (!doc.isEditing()) doc.edit();
    try {
        return write();
    } catch (...) {
        if (doc.isEditing()) doc.cancel();
        throw;
    }
}

}  // namespace

// ---------------------------------------------------------------- states

std::string statusCode(DocStatus s) {
    return std::string(1, static_cast<char>(s));
}

std::optional<DocStatus> statusOf(std::string_view soob1) {
    const std::optional<char> c = soleCharacter(soob1);
    if (!c || *c < '0' || *c > '7') return std::nullopt;
    return static_cast<DocStatus>(*c);
}

bool isStatus(std::string_view soob1, DocStatus s) {
    return statusOf(soob1) == s;
}

std::string statusCondition(DocStatus s) {
    return std::string(dokf::SOOB1) + "='" + statusCode(s) + "'";
}

bool IsMarked(std::string_view pometka) {
    return soleCharacter(pometka) == kMarkOn[0];
}

// ---------------------------------------------------------------- the day's sequence number

int NextDaySequenceNumber(int lastGiven) {
    return lastGiven >= kMaxDaySequence || lastGiven < 0 ? 1 : lastGiven + 1;
}

bool HasDaySequenceNumber(const data::Dataset& doc) {
    return doc.integer(dokf::NPPFOR) != 0;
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
    return inEdit(sprMain, [&] {
        const int last = static_cast<int>(sprMain.integer("NDOK"));
        const int next = NextDaySequenceNumber(last);
        sprMain.setInteger("NDOK", next);
        sprMain.post();
        return std::pair{last, next};
    });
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
        doc.setInteger(dokf::NPPFOR, number);
        doc.post();
        return number;
    } catch (...) {
        if (doc.isEditing()) doc.cancel();
        try {
            doc.refresh();
            const bool rowLacksNumber = inserting ? doc.recordCount() == recordsBefore
                                                  : doc.integer(dokf::NPPFOR) != number;
            if (rowLacksNumber) giveBackDaySequence(sprMain, number, last);
        } catch (const Error&) {
            // The number stays taken: a lost number, never a repeated one.
            if (sprMain.isEditing()) sprMain.cancel();
        }
        throw;
    }
}

// ---------------------------------------------------------------- changes of state

void SetDocumentState(data::Dataset& doc, DocStatus to) {
    inEdit(doc, [&] {
        applyState(doc, to);
        doc.post();
    });
}

int SetDocumentState(data::Dataset& doc, DocStatus to, DaySequence day, data::Dataset& sprMain) {
    const bool take = to == DocStatus::Formed &&
                      (day == DaySequence::TakeNew ||
                       (day == DaySequence::TakeWhenMissing && !HasDaySequenceNumber(doc)));
    if (!take) {
        SetDocumentState(doc, to);
        return 0;
    }
    inEdit(doc, [&] { applyState(doc, to); });
    return PostWithDaySequenceNumber(doc, sprMain);
}

}  // namespace lv::core
