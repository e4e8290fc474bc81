#pragma once
// The state of a ruble payment document (SOOB1) and the fields that go with it: the sending
// mark POMETKA, the day's sequence number NPPFOR and the refusal code KODOTK. A document's state
// changes only through SetDocumentState, which keeps these companions consistent with the state:
//
//   - only a formed document ("1") may be marked: every other state clears the mark, so that a
//     document the session must not send never carries it;
//   - the day's sequence number belongs to documents that are formed, sent, processed or
//     refused (the bank's answers find a document by it); a document that is imported, taken
//     back from an archive or bad has none, and a formed one gets it taken with the row's write
//     (a register's row cleared by the planned cleanup keeps its number, the register's order);
//   - the refusal code belongs to a refused document only.
//
// The day's number: SPRMAIN.NDOK holds the last number given out today (0 after a new working
// day); the next is one more, and after 120 it starts again at 1.

#include <optional>
#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::core {

enum class DocStatus : char {
    Imported = '0',        // from a DBF table or a 1C file
    Formed = '1',          // saved or checked, may be marked and sent
    Sent = '2',            // left with an exchange session
    Processed = '3',       // confirmed by the bank
    Refused = '4',         // refused by the bank (KODOTK holds the reason)
    FromArchive = '5',     // taken back from an archive or the own-documents book
    Bad = '6',             // failed the full check, or a fresh copy
    PlannedCleanup = '7',  // registers only
};
// The one-character value written to SOOB1.
std::string statusCode(DocStatus s);
// The state a SOOB1 text names (blanks around it ignored); nullopt for an empty or unknown value.
std::optional<DocStatus> statusOf(std::string_view soob1);
// The field's text is exactly that state's code.
bool isStatus(std::string_view soob1, DocStatus s);
// The xBase condition that selects the rows in a state: "SOOB1='3'".
std::string statusCondition(DocStatus s);

// ---- the sending mark POMETKA

inline constexpr const char* kMarkOn = "1";
inline constexpr const char* kMarkOff = " ";
bool IsMarked(std::string_view pometka);

// ---- the day's sequence number NPPFOR

inline constexpr int kMaxDaySequence = 120;
// The day's next sequence number after SPRMAIN.NDOK: one more, 1 again after 120.
int NextDaySequenceNumber(int lastGiven);
// A sequence number counts as assigned when NPPFOR is neither empty nor 0.
bool HasDaySequenceNumber(const data::Dataset& doc);
// Writes the row being edited or inserted in `doc` with the day's next sequence number in
// NPPFOR and returns the number. The number is taken (SPRMAIN.NDOK written) together with the
// row: when the row cannot be written, NDOK is given back and the error raised.
//
// Order: NDOK is posted first, the row second. A crash between the two loses the number (NDOK
// advanced, no row carries it); the other order could leave a row with the number while NDOK
// still stands before it, and the next document would get the same NPPFOR. For the same reason
// the number is given back only when the row is known not to carry it: a row re-read without
// it, or an insert that added no record, and only while NDOK still holds it (another program
// may have taken the next one meanwhile). Otherwise the number stays taken and is lost.
int PostWithDaySequenceNumber(data::Dataset& doc, data::Dataset& sprMain);

// ---- changes of state

// How a change to "1" treats the day's sequence number.
enum class DaySequence {
    Keep,             // as it stands
    TakeNew,          // a new number at every change (the full check)
    TakeWhenMissing,  // a new number only when NPPFOR is empty or 0 (the editor's save)
};

// Gives the current row of `doc` the state `to` with its companions (see the unit's comment) and
// writes it: the row is put in edit when it is not being edited or inserted, and whatever else
// the caller put in its buffer is written with it, in one post. A change to "1" keeps NPPFOR.
// When the row cannot be written its edit is cancelled and the error raised.
void SetDocumentState(data::Dataset& doc, DocStatus to);
// The same, a change to "1" treating NPPFOR as `day` says; a number is taken with the row's
// write (PostWithDaySequenceNumber) from the counter in `sprMain`, which is opened for the call
// when closed. Returns the number taken, 0 when none was.
int SetDocumentState(data::Dataset& doc, DocStatus to, DaySequence day, data::Dataset& sprMain);

}  // namespace lv::core
